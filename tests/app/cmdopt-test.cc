/*
 * These tests check the option parser in app::cmdopt. They cover mistakes made when registering
 * options, which throw cmdopt_error; mistakes on the command line, which make parse() return false
 * with lines in error_text(); defaults; short letters; and words left over in rest(). They also
 * check that JoinCommandLine turns argv, without the program, into one wide line that the parser
 * splits back into the same words. CKRNLaunchApp::ParseCmdLine reads that line, and
 * CommandLineAfterProgram strips the program's word from a full line.
 */
#include "app/cmdopt.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "app/command-line.h"
#include "app/krn-launch.h"
#include "platform/encoding.h"

namespace {

// Returns the what() text of a cmdopt_error, or "(nothing thrown)" when the call returns; any
// other exception passes through.
std::string ThrownMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const app::cmdopt::cmdopt_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(Cmdopt, MistakesOfTheRegisteringProgramThrow) {
  app::cmdopt::parser p;
  p.add<std::int32_t>("winid", 0, false, 0);
  EXPECT_EQ(ThrownMessage([&] { p.add<std::string>("winid"); }), "multiple definition: winid");
  EXPECT_EQ(ThrownMessage([&] { p.get<std::int32_t>("window"); }), "there is no flag: --window");
  EXPECT_EQ(ThrownMessage([&] { p.get<std::string>("winid"); }), "type mismatch flag 'winid'");
}

TEST(Cmdopt, DefaultsHoldUntilAnOptionIsGiven) {
  app::cmdopt::parser p;
  p.add<std::int32_t>("count", 0, false, 42);
  p.add<std::string>("name", 0, false, "none");
  ASSERT_TRUE(p.parse("--name=x"));
  EXPECT_EQ(p.get<std::int32_t>("count"), 42);
  EXPECT_EQ(p.get<std::string>("name"), "x");
}

// Missing required options come in name order, not registration order, one line each ending in
// "\n".
TEST(Cmdopt, RequiredOptionsAreReportedInNameOrder) {
  app::cmdopt::parser p;
  p.add<std::string>("zeta", 0, true);
  p.add<std::string>("alpha", 0, true);
  p.add<std::string>("given", 0, true);
  EXPECT_FALSE(p.parse("--given=1"));
  EXPECT_EQ(p.error_text(), "need option: --alpha\nneed option: --zeta\n");
}

TEST(Cmdopt, ShortLettersTakeTheNextWordOnlyAsTheLastLetter) {
  app::cmdopt::parser p;
  p.add<std::int32_t>("level", 'l');
  p.add<std::string>("output", 'o');
  ASSERT_TRUE(p.parse("-o out.txt -l 3 stray"));
  EXPECT_EQ(p.get<std::string>("output"), "out.txt");
  EXPECT_EQ(p.get<std::int32_t>("level"), 3);
  EXPECT_EQ(p.rest(), std::vector<std::string>{"stray"});

  // A letter before the last gets no value, and every option here needs one.
  EXPECT_FALSE(p.parse("-lo file"));
  EXPECT_EQ(p.error_text(), "option needs value: --level\n");
  // The parse failed, yet "-o" still took "file", so a value set before the error remains
  // readable.
  EXPECT_EQ(p.get<std::string>("output"), "file");
  EXPECT_FALSE(p.parse("-o"));
  EXPECT_EQ(p.error_text(), "option needs value: --output\n");
}

TEST(Cmdopt, TwoOptionsWithOneShortLetterAreAmbiguous) {
  app::cmdopt::parser p;
  p.add<std::string>("verbose", 'v');
  p.add<std::string>("version", 'v');
  EXPECT_FALSE(p.parse("anything"));
  EXPECT_EQ(p.error_text(), "short option 'v' is ambiguous\n");
}

TEST(Cmdopt, EachParseStartsAfresh) {
  app::cmdopt::parser p;
  p.add<std::string>("name");
  EXPECT_FALSE(p.parse("--bad one"));
  // Two blanks in a row leave an empty word, and nothing from the failed parse remains.
  EXPECT_TRUE(p.parse("two  three"));
  EXPECT_EQ(p.error_text(), "");
  EXPECT_EQ(p.rest(), (std::vector<std::string>{"two", "", "three"}));
}

// The joined command line splits back into the very arguments the process received.
TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<const char*> argv = {"/opt/corvela/cvl_qx", "plain", "a b", "q\"uote", "back\\slash",
                                         "tab\tkept",           "平台",  "",    "end\\",   "\"",
                                         "--fromc=x y"};
  const std::wstring joined = app::JoinCommandLine(static_cast<int>(argv.size()), argv.data());
  // The program is dropped. Words with blanks or quotes, and empty words, are quoted, and an inner
  // quote becomes \". Backslashes are doubled inside quotes: "end\" closes as "end\\". A tab alone
  // does not cause quoting.
  EXPECT_EQ(platform::WideToUtf8(joined),
            "plain \"a b\" \"q\\\"uote\" \"back\\\\slash\" tab\tkept 平台  \"end\\\\\" \"\\\"\" \"--fromc=x y\"");

  app::cmdopt::parser p;
  p.add<std::string>("fromc");
  ASSERT_TRUE(p.parse(platform::WideToUtf8(joined))) << p.error_text();
  // rest() holds every argument but the program and the last one, which went to --fromc.
  EXPECT_EQ(p.rest(), std::vector<std::string>(argv.begin() + 1, argv.end() - 1));
  EXPECT_EQ(p.get<std::string>("fromc"), "x y");
}

// An empty value at the end (a platform without a token passes "--tokenc" and "") is a word too:
// lost, the option would lack its value and the whole command line would be refused.
TEST(JoinCommandLine, AnEmptyLastArgumentIsKept) {
  const struct {
    std::vector<const char*> argv;
    std::vector<std::string> words;
  } cases[] = {
      {{"cvl_qx", "a", ""}, {"a", ""}},
      {{"cvl_qx", ""}, {""}},
      {{"cvl_qx", "", ""}, {"", ""}},
  };
  for (const auto& c : cases) {
    app::cmdopt::parser p;
    ASSERT_TRUE(p.parse(platform::WideToUtf8(app::JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()))));
    EXPECT_EQ(p.rest(), c.words);
  }

  // "--tokenc" is followed by an empty last word; ParseCmdLine must find it so that m_strToken is
  // set and the line is not refused.
  const char* argv[] = {"cvl_qx", "--winid", "7", "--fromc", "platform", "--tokenc", ""};
  app::CKRNLaunchApp app;
  app.m_lpCmdLine = app::JoinCommandLine(7, argv);
  app.ParseCmdLine();
  EXPECT_EQ(app.m_nWinId, 7);
  EXPECT_EQ(app.m_strFrom, "platform");
  EXPECT_EQ(app.m_strToken, "");
}

TEST(JoinCommandLine, NoArgumentsGiveAnEmptyLine) {
  const char* argv[] = {"cvl_qx"};
  // With only the program in argv, there is nothing to join.
  EXPECT_EQ(app::JoinCommandLine(1, argv), L"");
}

// The program's word, quoted or not, goes with the blanks after it; the rest stays as written.
TEST(CommandLineAfterProgram, LeavesWhatFollowsTheProgram) {
  // The program's word, quoted or not and with its blanks, is removed. A quote inside an unquoted
  // path, as in C:\x"y z"\cvl_qx.exe, keeps its blank within the word.
  const struct {
    std::wstring_view line;
    std::wstring_view rest;
  } cases[] = {
      {L"cvl_qx.exe --winid 5", L"--winid 5"},
      {L"\"C:\\Program Files\\cvl_qx.exe\"  \t--fromc \"a b\" ", L"--fromc \"a b\" "},
      {L"C:\\x\"y z\"\\cvl_qx.exe uninstall", L"uninstall"},
      {L"cvl_qx.exe", L""},
      {L"\"C:\\cvl_qx.exe\"", L""},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::CommandLineAfterProgram(c.line), c.rest) << platform::WideToUtf8(std::wstring(c.line));
}

}  // namespace
