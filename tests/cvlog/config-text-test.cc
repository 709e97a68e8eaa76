/*
 * Tests how the logging manager's text configuration maps bracketed sections to loggers and key
 * lines to their attributes, through ConfigFromText, Config, ReloadConfig and the bare
 * ParseConfigText. Each test builds its own LogManager, so no logger state passes from one test to
 * the next. File-based tests write the text into a temporary folder before calling Config, and
 * ReloadConfig only re-reads the path that Config stored. Console warnings are checked by
 * capturing standard output around the call that prints them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cvlog-fixtures.h"
#include "util/cvlog/config-text.h"
#include "util/cvlog/log-manager.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Binary mode keeps the CR LF line ends the tests write, and trunc replaces any earlier text. The
// temporary stream closes at the end of the statement, so the file is complete before Config or
// ReloadConfig reads it.
void WriteText(const cvlog_test::fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The header and the values carry trailing spaces, yet the name must come out as "log", so keys
// and values are trimmed. Every attribute the text leaves out must keep its default: debug level,
// console and file output on, no month folders, a 100 limit.
TEST(ConfigText, TheLaunchersTextConfiguresTheMainLogger) {
  cvlog::LogManager manager("cvl_qx");
  ASSERT_TRUE(manager.ConfigFromText("[Main] \npath = ./cvl/logs/ \nname=log \nfileline = 0 \n"));
  const cvlog::LoggerEntry& main = manager.Entry(0);
  EXPECT_EQ(manager.LookupLogger("Main"), 0);
  EXPECT_EQ(main.name, "log");
  EXPECT_EQ(main.path, "./cvl/logs/");
  EXPECT_FALSE(main.fileline);
  EXPECT_EQ(main.level, cvlog::LOG_DEBUG);
  EXPECT_TRUE(main.display);
  EXPECT_TRUE(main.outfile);
  EXPECT_FALSE(main.monthdir);
  EXPECT_EQ(main.limitsize, 100u);
  EXPECT_TRUE(main.enable);
  EXPECT_EQ(manager.ActiveLoggerCount(), 1);
}

TEST(ConfigText, MainInAnyCaseOrPaddingIsLoggerZero) {
  // Upper case, lower case, spaces inside the brackets, a leading UTF-8 byte-order mark and
  // doubled brackets must all select logger 0. None of them may create a second logger.
  for (const char* header : {"[MAIN]", "[main]", "[ Main ]", "\xEF\xBB\xBF[Main]", "[[main]]"}) {
    SCOPED_TRACE(header);
    cvlog::LogManager manager("p");
    manager.ConfigFromText((std::string(header) + "\nname=configured\n").c_str());
    EXPECT_EQ(manager.Entry(0).name, "configured");
    EXPECT_EQ(manager.ActiveLoggerCount(), 1);
  }
  cvlog::LogManager manager("p");
  // One extra letter makes a different section. It becomes the next free id, 1, and takes its
  // section name as its logger name.
  manager.ConfigFromText("[Mainx]\n");
  EXPECT_EQ(manager.LookupLogger("Mainx"), 1);
  EXPECT_EQ(manager.Entry(1).name, "Mainx");
}

TEST(ConfigText, AttributeValues) {
  struct Case {
    const char* lines;
    int level;
    bool display;
    std::uint32_t limitsize;
  };
  // The level word is matched without regard to case. "verbose" is unknown, so the earlier "error"
  // (4) stays. Display turns off only for "0" or "false", in any case, while "no" and a bare key
  // leave it on. A limit of 0 or a non-number becomes 0xFFFFFFFF, and one too big for an int is
  // clamped to 2147483647. Unknown keys change nothing.
  const std::vector<Case> cases = {
      {"level = Warning", 3, true, 100},
      {"level=trace", 0, true, 100},
      {"level=ALL", 0, true, 100},
      {"level=info", 2, true, 100},
      {"level=warn", 3, true, 100},
      {"level=error", 4, true, 100},
      {"level=alarm", 5, true, 100},
      {"level=fatal", 6, true, 100},
      {"level=error\nlevel=verbose", 4, true, 100},
      {"display=no", 1, true, 100},
      {"display", 1, true, 100},
      {"display=0", 1, false, 100},
      {"DISPLAY = FALSE", 1, false, 100},
      {"limitsize=5", 1, true, 5},
      {"limitsize=0", 1, true, 0xFFFFFFFFu},
      {"limitsize=lots", 1, true, 0xFFFFFFFFu},
      {"limitsize=99999999999", 1, true, 2147483647u},
      {"colour=red\nreserve=3600", 1, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    cvlog::LogManager manager("p");
    manager.ConfigFromText((std::string("[Main]\n") + c.lines + "\n").c_str());
    const cvlog::LoggerEntry& main = manager.Entry(0);
    EXPECT_EQ(main.level, c.level);
    EXPECT_EQ(main.display, c.display);
    EXPECT_EQ(main.limitsize, c.limitsize);
    EXPECT_EQ(main.reserveTime, 0);  // a "reserve" line is read but not passed on
  }
}

TEST(ConfigText, PathAndNameKeepTheirCaseAndEmptyOnesKeepTheCurrentValue) {
  cvlog::LogManager manager("p");
  manager.ConfigFromText("[Main]\npath = C:\\Logs\nname = MyLog\n");
  // A '/' is appended to the path while the backslash in it is kept.
  EXPECT_EQ(manager.Entry(0).path, "C:\\Logs/");
  EXPECT_EQ(manager.Entry(0).name, "MyLog");
  // Empty values are skipped rather than clearing the stored path or name.
  manager.ConfigFromText("[Main]\npath =\nname=\n");
  EXPECT_EQ(manager.Entry(0).path, "C:\\Logs/");
  EXPECT_EQ(manager.Entry(0).name, "MyLog");
}

TEST(ConfigText, WarningsNameTheLineCountingBothEndsOfCrLf) {
  CaptureStdout();
  cvlog::ParseConfigText("level=info\r\n[a]\r\n[b]\r\n[a]\r\n# comment\r\n=x\r\n");
  EXPECT_EQ(cvlog_test::CapturedConsole(),
            "cvlog configure warning: not found current logger name:[] at line:1, key=level, value=info \r\n"
            "cvlog configure warning: duplicate logger key:[a] at line: 7 \r\n");
}

TEST(ConfigText, LinesAfterADuplicateSectionStillGoToIt) {
  // The second "[a]" reopens the first entry, so the table holds two sections and "a" gets both
  // level info (2) and the later name.
  const cvlog::ConfigTable table = cvlog::ParseConfigText("[a]\nlevel=info\n[b]\n[a]\nname=second\n");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("a").level, 2);
  EXPECT_EQ(table.at("a").name, "second");
}

// Names are compared case-sensitively by byte: 'B' (0x42) sorts before 'a' (0x61), which sorts
// before 'b', giving ids 1, 2 and 3.
TEST(ConfigText, NewLoggersTakeIdsInByteOrderOfTheirNames) {
  cvlog::LogManager manager("p");
  manager.ConfigFromText("[b]\n[a]\n[B]\n");
  EXPECT_EQ(manager.LookupLogger("B"), 1);
  EXPECT_EQ(manager.LookupLogger("a"), 2);
  EXPECT_EQ(manager.LookupLogger("b"), 3);
}

// An unchanged text still returns true, but it is not applied again, so the level set by hand
// survives.
TEST(ConfigText, TheSameTextTwiceChangesNothingTheSecondTime) {
  cvlog::LogManager manager("p");
  const char* text = "[Main]\nlevel=info\n";
  ASSERT_TRUE(manager.ConfigFromText(text));
  manager.SetLevel(0, cvlog::LOG_ERROR);
  EXPECT_TRUE(manager.ConfigFromText(text));
  EXPECT_EQ(manager.Entry(0).level, cvlog::LOG_ERROR);
}

// Swapping two values leaves the byte sum as it was; the text has still changed.
TEST(ConfigText, AChangedTextWithTheSameByteSumIsApplied) {
  cvlog::LogManager manager("p");
  manager.ConfigFromText("[a]\nlevel=info\n[b]\nlevel=warn\n");
  manager.ConfigFromText("[a]\nlevel=warn\n[b]\nlevel=info\n");
  EXPECT_EQ(manager.Entry(manager.LookupLogger("a")).level, cvlog::LOG_WARN);
  EXPECT_EQ(manager.Entry(manager.LookupLogger("b")).level, cvlog::LOG_INFO);
}

// On reload, Main's level is not mentioned and falls back to LOG_DEBUG instead of keeping error.
// Logger "a" is updated, but the new section "c" gets no logger.
TEST(ConfigText, ReloadResetsUnmentionedAttributesAndCreatesNoLogger) {
  cvlog_test::TempDir dir;
  const auto file = dir.path() / "log.conf";
  WriteText(file, "[Main]\nlevel=error\n[a]\nlevel=warn\n");
  cvlog::LogManager manager("p");
  ASSERT_TRUE(manager.Config(file.string().c_str()));
  EXPECT_EQ(manager.Entry(0).level, cvlog::LOG_ERROR);

  WriteText(file, "[Main]\nname=renamed\n[a]\nlevel=fatal\n[c]\n");
  ASSERT_TRUE(manager.ReloadConfig());
  EXPECT_EQ(manager.Entry(0).level, cvlog::LOG_DEBUG);
  EXPECT_EQ(manager.Entry(0).name, "renamed");
  EXPECT_EQ(manager.Entry(1).level, cvlog::LOG_FATAL);
  EXPECT_EQ(manager.LookupLogger("c"), -1);
}

// A byte-order mark inside the brackets is trimmed from the logger's key when it is created; the
// reload must find the logger under that key, not miss it under the name as written.
TEST(ConfigText, ReloadFindsALoggerWhoseSectionHoldsAByteOrderMark) {
  cvlog_test::TempDir dir;
  const auto file = dir.path() / "log.conf";
  // Two pieces: "\xBFa" would read as one hex escape.
  const std::string section = "[\xEF\xBB\xBF" + std::string("a]\n");
  WriteText(file, section + "level=warn\n");
  cvlog::LogManager manager("p");
  ASSERT_TRUE(manager.Config(file.string().c_str()));
  ASSERT_EQ(manager.LookupLogger("a"), 1);

  WriteText(file, section + "level=fatal\n");
  ASSERT_TRUE(manager.ReloadConfig());
  EXPECT_EQ(manager.Entry(1).level, cvlog::LOG_FATAL);
  EXPECT_EQ(manager.ActiveLoggerCount(), 2);
}

TEST(ConfigText, ConfigFileErrors) {
  cvlog_test::TempDir dir;
  const std::string missing = (dir.path() / "missing.conf").string();
  cvlog::LogManager manager("p");
  // Nothing has been configured yet, so there is no stored path to reload.
  EXPECT_FALSE(manager.ReloadConfig());

  CaptureStdout();
  EXPECT_FALSE(manager.Config(missing.c_str()));
  EXPECT_EQ(cvlog_test::CapturedConsole(), " !!! !!! !!! !!!\r\n !!! !!! cvlog load config file error. filename=" +
                                               missing + "  !!! !!! \r\n !!! !!! !!! !!!\r\n");

  // The first call stored its path although the file was missing: the second is refused.
  CaptureStdout();
  EXPECT_FALSE(manager.Config("other.conf"));
  EXPECT_EQ(cvlog_test::CapturedConsole(),
            " !!! !!! !!! !!!\r\n !!! !!! cvlog configure error: too many calls to Config. the old "
            "config file=" +
                missing +
                ",  the new config file=other.conf !!! !!! \r\n"
                " !!! !!! !!! !!!\r\n");
  CaptureStdout();
  EXPECT_FALSE(manager.ReloadConfig());
  // The reload retries the stored path, and it is still missing.
  EXPECT_NE(cvlog_test::CapturedConsole().find("load config file error"), std::string::npos);
}

// A folder opens on some systems but reads nothing: it is no configuration, not an empty one.
TEST(ConfigText, AFolderIsRefusedAsTheConfigurationFile) {
  cvlog_test::TempDir dir;
  const std::string folder = testing_support::Utf8Path(dir.path());
  cvlog::LogManager manager("p");
  CaptureStdout();
  EXPECT_FALSE(manager.Config(folder.c_str()));
  EXPECT_NE(cvlog_test::CapturedConsole().find("load config file error. filename=" + folder), std::string::npos);
}

// Logger 0 plus sections "a" to "s" fill the 20 ids of LOGGER_MAX. Sections from "t" on are
// dropped, but the call still succeeds.
TEST(ConfigText, TooManyLoggersSkipsOnlyTheOnesThatDoNotFit) {
  std::string text;
  for (char c = 'a'; c <= 'z'; ++c) text += std::string("[") + c + "]\nlevel=warn\n";
  cvlog::LogManager manager("p");
  CaptureStdout();
  EXPECT_TRUE(manager.ConfigFromText(text.c_str()));
  // Reading the capture ends it, and the warnings about the dropped sections are not checked.
  cvlog_test::CapturedConsole();
  EXPECT_EQ(manager.ActiveLoggerCount(), cvlog::LOGGER_MAX);
  EXPECT_EQ(manager.LookupLogger("s"), 19);
  EXPECT_EQ(manager.Entry(19).level, cvlog::LOG_WARN);
  EXPECT_EQ(manager.LookupLogger("t"), -1);
}

}  // namespace
