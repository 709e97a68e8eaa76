// A stand-in game client for the process-start tests. It writes "record" beside itself: its
// process id, its arguments (their count, then one a line), its current directory, the variables
// the tests look at ("NAME=value", or the name alone when it is not set) and "done". When a file
// "hold" lies beside it, it then stays until that file is gone, so that a test can look at the
// running process.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "support/environment.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

fs::path OwnFolder() {
#if defined(_WIN32)
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

unsigned long ProcessId() {
#if defined(_WIN32)
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

int Record(const std::vector<std::string>& argv) {
  const fs::path folder = OwnFolder();
  {
    std::ofstream out(folder / "record.tmp", std::ios::binary);
    out << ProcessId() << '\n' << argv.size() << '\n';
    for (const std::string& word : argv) out << word << '\n';
    out << testing_support::Utf8Path(fs::current_path()) << '\n';
    for (const char* name : {"CVL_WEB_TEST_MARK", "CVL_TEST_GIVEN", "CVL_TEST_ABSENT"}) {
      const auto value = testing_support::GetEnvironment(name);
      out << name << (value ? "=" + *value : "") << '\n';
    }
    out << "done\n";
    if (!out.flush()) return 1;
  }
  // Whole or not at all for the reader.
  fs::rename(folder / "record.tmp", folder / "record");
  const auto deadline = std::chrono::steady_clock::now() + testing_support::kEventLimit;
  while (fs::exists(folder / "hold") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace

// The arguments as the system's own start-up code splits them, in UTF-8.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) words.push_back(testing_support::Utf8Path(fs::path(argv[i])));
  return Record(words);
}
