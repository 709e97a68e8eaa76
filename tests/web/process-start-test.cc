#include "platform/process.h"
#include "platform/spawn.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client-record.h"
#include "platform/file-names.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp-dir.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Utf8Path;
using testing_support::WaitUntil;
using testing_web::Record;
using testing_web::WaitForFile;
using testing_web::WaitForRecord;

class StartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }

  // The recorder as the game client in a folder whose name holds a blank.
  fs::path InstallRecorder() {
    fs::path program = dir_ / platform::kGameClientFileName;
    fs::copy_file(fs::absolute(CVL_TEST_RECORDER), program);
    return program;
  }

  testing_support::TempDir folder_;
  const fs::path dir_ = folder_.path() / "my games";
  const fs::path record_ = dir_ / "record";
};

TEST_F(StartProcessTest, ClientGetsItsWordsInTheLaunchersDirectoryAndEnvironment) {
  const std::string program = Utf8Path(InstallRecorder());
  const testing_support::ScopedEnvironment mark("CVL_WEB_TEST_MARK", "inherited");
  const std::vector<std::string> words[] = {
      {program, "aGk=", "5", "1180", "end"},
      // Words that a command line must quote, and backslashes that a quote would change.
      {program, "", "two words", "say \"hi\"", "ends in\\", "C:\\a dir\\", "a\\\\\"b", "中文"},
  };
  for (const auto& argv : words) {
    fs::remove(record_);
    ASSERT_TRUE(platform::StartProcess(program, argv));
    const std::optional<Record> record = WaitForRecord(record_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->argv, argv);
    EXPECT_EQ(record->directory, Utf8Path(fs::current_path()));
    EXPECT_EQ(record->variables.at("CVL_WEB_TEST_MARK"), "inherited");
  }
}

// The launcher forces some variables for itself (the toolkit's backend); the programs it starts
// see them as the launcher was given them, set or not.
TEST_F(StartProcessTest, OverriddenVariablesReachTheChildAsTheLauncherWasGivenThem) {
  testing_support::SetEnvironment("CVL_TEST_GIVEN", "wayland");
  testing_support::SetEnvironment("CVL_TEST_ABSENT", std::nullopt);
  platform::OverrideForThisProcess("CVL_TEST_GIVEN", "x11");
  platform::OverrideForThisProcess("CVL_TEST_ABSENT", "x11");
  platform::OverrideForThisProcess("CVL_TEST_GIVEN", "again");
  EXPECT_EQ(testing_support::GetEnvironment("CVL_TEST_GIVEN"), "again");
  EXPECT_EQ(testing_support::GetEnvironment("CVL_TEST_ABSENT"), "x11");

  const std::string program = Utf8Path(InstallRecorder());
  ASSERT_TRUE(platform::StartProcess(program, {program}));
  const std::optional<Record> record = WaitForRecord(record_);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->variables.at("CVL_TEST_GIVEN"), "wayland");
  EXPECT_EQ(record->variables.at("CVL_TEST_ABSENT"), std::nullopt);
}

TEST_F(StartProcessTest, MissingClientReportsTheError) {
  const std::string program = Utf8Path(dir_ / platform::kGameClientFileName);
  // ENOENT, and on Windows ERROR_FILE_NOT_FOUND, which has the same number.
  platform::Error error;
  EXPECT_FALSE(platform::StartProcess(program, {program, "x", "0", "0", "end"}, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(error.kind, platform::ErrorKind::kNotFound);
  EXPECT_EQ(error.message, platform::ErrorText(ENOENT));
}

#if defined(_WIN32)

// Handles that a library left inheritable: a file, both ends of a pipe and a socket. Windows
// keeps no zombies, so "collected" is only that the child ends.
TEST_F(StartProcessTest, ChildrenGetOnlyTheStandardHandles) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE file =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  WSADATA winsock;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &winsock), 0);
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  ASSERT_NE(socket, INVALID_SOCKET);
  const auto socketHandle = reinterpret_cast<HANDLE>(socket);
  ASSERT_TRUE(::SetHandleInformation(socketHandle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  const std::map<std::string, HANDLE> handles = {
      {"file", file}, {"pipe read end", readEnd}, {"pipe write end", writeEnd}, {"socket", socketHandle}};

  const fs::path recorder = InstallRecorder();
  const std::string program = Utf8Path(recorder);
  // What the check sees of a start that passes on every inheritable handle.
  const auto inheritingAll = [&] {
    std::wstring line = L"\"" + recorder.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(recorder.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
      return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
  };
  const struct {
    const char* name;
    std::function<bool()> start;
    std::set<std::string> held;
  } starts[] = {
      {"client", [&] { return platform::StartProcess(program, {program}); }, {}},
      {"detached", [&] { return platform::StartDetached({program}); }, {}},
      {"every handle", inheritingAll, {"file", "pipe read end", "pipe write end", "socket"}},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    fs::remove(record_);
    testing_support::WriteFile(dir_ / "hold", "");
    ASSERT_TRUE(start.start());
    const std::optional<Record> record = WaitForRecord(record_);
    ASSERT_TRUE(record);
    const HANDLE child = ::OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, record->pid);
    ASSERT_NE(child, nullptr);
    std::set<std::string> held;
    for (const auto& [name, handle] : handles) {
      if (testing_web::Holds(child, handle)) held.insert(name);
    }
    fs::remove(dir_ / "hold");
    EXPECT_EQ(held, start.held);
    EXPECT_EQ(::WaitForSingleObject(child, static_cast<DWORD>(testing_support::kEventLimit.count())), WAIT_OBJECT_0)
        << "the child must end";
    ::CloseHandle(child);
  }
  ::closesocket(socket);
  for (const HANDLE handle : {file, readEnd, writeEnd}) ::CloseHandle(handle);
}

#else

// A child that has ended and been collected is gone from /proc; an uncollected one stays there
// as a zombie for as long as its parent lives.
bool Gone(pid_t pid) {
  return WaitUntil([pid] { return !fs::exists("/proc/" + std::to_string(pid)); }, testing_support::kEventLimit,
                   std::chrono::milliseconds(10));
}

// Descriptors that a library left open without close-on-exec: a file, a pipe and a socket pair.
TEST_F(StartProcessTest, ChildrenGetOnlyTheStandardStreamsAndAreCollected) {
  int pipeEnds[2], socketEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
  const int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);

  // The shell's own descriptors; the one the glob read the folder with is closed by now.
  const std::string listing = "exec > '" + (dir_ / "fds.tmp").string() +
                              "'\necho $$\nfor f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\"; done\n"
                              "mv '" +
                              (dir_ / "fds.tmp").string() + "' '" + (dir_ / "fds").string() + "'\necho done >> '" +
                              (dir_ / "fds").string() + "'\n";
  const struct {
    const char* name;
    std::function<bool()> start;
  } starts[] = {
      {"client",
       [&] {
         return platform::StartProcess("/bin/sh", {"/bin/sh", "-c", listing});
       }},
      {"detached",
       [&] {
         return platform::StartDetached({"sh", "-c", listing});
       }},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    fs::remove(dir_ / "fds");
    ASSERT_TRUE(start.start());
    std::istringstream lines(WaitForFile(dir_ / "fds"));
    pid_t pid = 0;
    ASSERT_TRUE(lines >> pid);
    std::set<std::string> descriptors;
    for (std::string word; lines >> word && word != "done";) descriptors.insert(word);
    EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(Gone(pid)) << "left as a zombie";
  }
  for (int fd : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], file}) close(fd);
}

#endif

}  // namespace
