#pragma once
// The real "Main" logger, writing into a test's folder, and the texts of the records it wrote.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/wait.h"
#include "util/cvlog/log-manager.h"
#include "util/cvlog/main-logger.h"

namespace testing_log {

namespace fs = std::filesystem;

// Configures "Main" as the launcher does, but into `folder` and without console output, and
// starts the writer. Once per process: the logger is a process-wide singleton.
inline void StartMainLog(const fs::path& folder) {
  const std::string text = "[Main]\npath = " + folder.string() + "/\nname=log\nfileline = 0\ndisplay = false\n";
  cvlog::ILogManager* manager = cvlog::Instance();
  manager->ConfigFromText(text.c_str());
  cvlog::g_mainLoggerId = manager->LookupLogger("Main");
  manager->Start();
}

// Waits until the writer has put every line logged so far into its file: it has taken them all
// and then twice found nothing to do, the second time after the idle work (the flush) that
// follows the last line. A fixed pause would not do on a loaded machine.
inline bool WaitForWrittenLog() {
  auto* manager = static_cast<cvlog::LogManager*>(cvlog::Instance());
  if (!testing_support::WaitUntil([&] { return manager->TotalPopCount() == manager->TotalPushCount(); })) return false;
  const std::uint64_t passes = manager->IdlePasses();
  return testing_support::WaitUntil([&] { return manager->IdlePasses() >= passes + 2; });
}

// The text of every LOG_INFO record (the launcher's own lines; the logging module announces itself
// at other levels) in the log files of `folder`, files in name order, without the date, time,
// thread and level that begin each record and the line end that closes it.
inline std::vector<std::string> LogTexts(const fs::path& folder) {
  std::set<fs::path> files;
  if (fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path());
  }
  static const std::regex header(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (LOG_\w+) )");
  std::vector<std::string> texts;
  for (const fs::path& file : files) {
    const std::string content = testing_support::ReadFile(file);
    std::size_t textBegin = std::string::npos;
    bool keep = false;
    const auto take = [&](std::size_t textEnd) {
      if (keep) texts.push_back(content.substr(textBegin, textEnd - 2 - textBegin));
    };
    for (std::sregex_iterator it(content.begin(), content.end(), header), end; it != end; ++it) {
      take(static_cast<std::size_t>(it->position()));
      textBegin = static_cast<std::size_t>(it->position() + it->length());
      keep = (*it)[1] == "LOG_INFO";
    }
    take(content.size());
  }
  return texts;
}

}  // namespace testing_log
