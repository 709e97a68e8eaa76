#pragma once
// What the stand-in game client (client-recorder.cc) wrote about itself, read back by the tests
// that start it: directly, as the game client and as the desktop's URL handler.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/wait.h"

namespace testing_web {

namespace fs = std::filesystem;

// The file's text once the writer has put its last line "done" after everything else; empty
// when that did not happen in time.
inline std::string WaitForFile(const fs::path& path) {
  std::string text;
  const bool done = testing_support::WaitUntil(
      [&] {
        text = testing_support::ReadFile(path);
        return text.find("done\n") != std::string::npos;
      },
      testing_support::kEventLimit, std::chrono::milliseconds(10));
  return done ? text : std::string();
}

struct Record {
  unsigned long pid = 0;
  std::vector<std::string> argv;
  std::string directory;
  std::map<std::string, std::optional<std::string>> variables;
};

inline std::optional<Record> WaitForRecord(const fs::path& path) {
  std::istringstream lines(WaitForFile(path));
  Record record;
  std::size_t count = 0;
  if (!(lines >> record.pid >> count)) return std::nullopt;
  lines.ignore(1);
  record.argv.resize(count);
  for (std::string& word : record.argv) std::getline(lines, word);
  std::getline(lines, record.directory);
  for (std::string line; std::getline(lines, line) && line != "done";) {
    const std::size_t equals = line.find('=');
    record.variables[line.substr(0, equals)] =
        equals == std::string::npos ? std::nullopt : std::optional<std::string>(line.substr(equals + 1));
  }
  return record;
}

#if defined(_WIN32)
// Whether `child` holds `handle` of this process: inheriting gives the child a handle of the same
// value to the same object.
inline bool Holds(HANDLE child, HANDLE handle) {
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const auto compare = reinterpret_cast<Compare>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  HANDLE copy = nullptr;
  if (compare == nullptr ||
      !::DuplicateHandle(child, handle, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  const bool same = compare(copy, handle);
  ::CloseHandle(copy);
  return same;
}
#endif

}  // namespace testing_web
