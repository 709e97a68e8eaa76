// What reaches the disk before the install is announced, seen from outside: the install runs in a
// process of its own under strace, and the trace of its flushes and renames must show every file
// of the game flushed, and every folder that gained an entry flushed after its last entry came,
// before the game client's rename; and the client's folder flushed after it. Taking out any of
// those flushes fails this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "install/package-host.h"
#include "platform/file-names.h"
#include "support/child-process.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using package_host::PackageHost;
using testing_support::ReadFile;

const fs::path kPackages = fs::absolute(CVL_TEST_OVERLAP_PACKAGES);

// A path as strace prints it: octal escapes for bytes outside ASCII, backslashes before quotes.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      const char escaped = text[++i];
      out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
  }
  return out;
}

struct Step {
  enum Kind { kFlush, kRename } kind;
  std::string path;  // what was flushed, or where a rename went
  std::string from;  // a rename's source
};

// The flushes and renames of the trace in the strictest order: a flush where it returned, a
// rename where it began (calls of two threads that overlap are split into an unfinished and a
// resumed line).
std::vector<Step> ReadTrace(const fs::path& trace) {
  static const std::regex flush(R"re(^f(?:data)?sync\(\d+<(.*)>\) += 0$)re");
  static const std::regex rename(
      R"re(^rename(?:at2?)?\((?:AT_FDCWD(?:<[^>]*>)?, )?"(.*)", (?:AT_FDCWD(?:<[^>]*>)?, )?"(.*)"(?:, \w+)?(\) += 0)?$)re");
  constexpr std::string_view kUnfinished = " <unfinished ...>";
  std::vector<Step> steps;
  std::map<std::string, std::string> pending;  // by thread: a call that has not returned yet
  std::istringstream lines(ReadFile(trace));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    std::string call = line.substr(line.find_first_not_of(' ', space));
    bool started = false;
    if (call.ends_with(kUnfinished)) {
      call.resize(call.size() - kUnfinished.size());
      pending[thread] = call;
      started = true;
    } else if (call.starts_with("<... ")) {
      call = pending[thread] + call.substr(call.find("resumed>") + std::string_view("resumed>").size());
    }
    if (std::regex_match(call, match, rename)) {
      // Counted where it began; a rename that began before and returns now is counted already.
      if (started || (line.find("resumed>") == std::string::npos && match[3].matched)) {
        steps.push_back({Step::kRename, Unescape(match[2]), Unescape(match[1])});
      }
    } else if (!started && std::regex_match(call, match, flush)) {
      steps.push_back({Step::kFlush, Unescape(match[1]), ""});
    }
  }
  return steps;
}

// The test's environment for the traced child; LeakSanitizer cannot run under ptrace, so a
// sanitized child leaves the leaks to the other tests.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment = testing_support::CurrentEnvironment();
  const auto options = std::find_if(environment.begin(), environment.end(),
                                    [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
  if (options != environment.end()) {
    *options += ":detect_leaks=0";
  } else {
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  return environment;
}

// Every file and folder of the installed game, by absolute path.
void ListTree(const fs::path& game, std::set<std::string>& files, std::set<std::string>& folders) {
  folders.insert(game.string());
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    (entry.is_directory() ? folders : files).insert(entry.path().string());
  }
}

TEST(DurableInstall, EveryFileAndFolderIsOnTheDiskBeforeTheClientsRenameAndItsFolderAfter) {
  const struct {
    const char* what;
    const char* package;
    bool ranges;
  } kCases[] = {
      {"unpacked while it arrives, one block per file", "split.7z", true},
      {"unpacked while it arrives, one solid block", "solid.7z", true},
      {"unpacked after the download", "split.7z", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing_support::TempDir folder;
    const fs::path& root = folder.path();
    const fs::path game = root / "game";
    fs::create_directory(root / "cvl");
    fs::copy_file(CVL_TEST_PLUGIN, root / platform::kPluginPath);
    PackageHost host("/game.7z", ReadFile(kPackages / c.package), "\"v1\"");
    if (!c.ranges) host.OnRange("bytes=0-31", {.ignoreRange = true});
    const fs::path trace = root / "trace";
    const pid_t child = testing_support::Spawn(
        {"/usr/bin/strace", "-f", "-y", "-qq", "-e", "signal=none", "-e",
         "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2", "-o", trace.string(),
         fs::absolute(CVL_TEST_DOWNLOAD_CHILD).string(), host.Url(), "cvl/game.7z", game.string()},
        ChildEnvironment(), root, root / "child.out");
    ASSERT_NE(child, -1);
    const std::optional<int> code = testing_support::WaitForExit(child, std::chrono::minutes(5));
    if (!code) testing_support::KillChild(child);
    ASSERT_EQ(code, 0) << ReadFile(root / "child.out");

    const std::vector<Step> steps = ReadTrace(trace);
    const std::string client = (game / platform::kGameClientFileName).string();
    const auto published = std::find_if(steps.begin(), steps.end(),
                                        [&](const Step& s) { return s.kind == Step::kRename && s.path == client; });
    ASSERT_NE(published, steps.end()) << "no rename of the client in the trace:\n" << ReadFile(trace);

    std::set<std::string> files, folders;
    ListTree(game, files, folders);
    for (const std::string& file : files) {
      // Its data may have been flushed under any name it had on its way to its place.
      std::set<std::string> names = {file};
      for (auto step = published + 1; step != steps.begin();) {
        --step;
        if (step->kind == Step::kRename && names.contains(step->path)) names.insert(step->from);
      }
      const bool flushed = std::any_of(steps.begin(), published + 1,
                                       [&](const Step& s) { return s.kind == Step::kFlush && names.contains(s.path); });
      EXPECT_TRUE(flushed) << file << " was not flushed before the client's rename";
    }
    for (const std::string& folderPath : folders) {
      // Flushed after the last entry that went into it, before the client's own.
      auto lastEntry = steps.begin();
      for (auto step = steps.begin(); step != published; ++step) {
        if (step->kind == Step::kRename && fs::path(step->path).parent_path() == folderPath) lastEntry = step;
      }
      const bool flushed = std::any_of(lastEntry, published,
                                       [&](const Step& s) { return s.kind == Step::kFlush && s.path == folderPath; });
      EXPECT_TRUE(flushed) << folderPath << " was not flushed after its last entry and before the client's rename";
    }
    EXPECT_TRUE(std::any_of(published, steps.end(), [&](const Step& s) {
      return s.kind == Step::kFlush && s.path == game.string();
    })) << "the game folder was not flushed after the client's rename";
  }
}

}  // namespace
