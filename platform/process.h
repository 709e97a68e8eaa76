#pragma once
// The running process: where it is and works, its name, its environment and locale, its priority,
// its threads' ids, the lock it holds for its lifetime, the signals it must not die of, and its
// end.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Absolute path of the running executable (GetModuleFileNameW); empty when it cannot be read.
std::string ExecutablePath();

// The process's current directory (GetCurrentDirectoryW); empty when it cannot be read.
std::string CurrentDirectory();

// The running program's name as it appears in its log file names: the executable's file name
// without folder and last extension; "process" when it is unknown.
std::string ProcessName();

// The same rule applied to a given path.
std::string ProcessNameFromPath(const std::string& path);

// Environment variables that the launcher sets for itself alone: it and the helper processes its
// libraries start see the new value, while the programs the launcher starts (the game client, the
// desktop's URL handler) get the environment the launcher was given.
//
// Sets `name` to `value` in the launcher's environment and remembers what it was. Call before
// any other thread runs.
void OverrideForThisProcess(const std::string& name, const std::string& value);

// The launcher's environment with every override undone, as "NAME=value" entries.
std::vector<std::string> ChildEnvironment();

// Libraries that sample the character-type locale when they are loaded (the 7-Zip plug-in
// decodes unflagged zip names by it) need a UTF-8 one selected first. This selects the
// environment's character-type locale when it is UTF-8, else "C.UTF-8". Only LC_CTYPE changes, so
// number formatting stays the C library's default. Returns whether a UTF-8 locale is in effect
// afterwards.
bool SelectUtf8Locale();

// Puts the process and the calling thread at the highest priority the system grants, so that a
// program about to end is not kept waiting behind others while a helper it started waits for it.
void RaiseToHighestPriority();

// The kernel's id of the calling thread (what ps -L and /proc show).
std::uint32_t CurrentThreadId();

// A lock on a file that one process at a time holds for as long as it runs, whatever the timing
// of two processes that both want it.
enum class ProcessLockResult { kAcquired, kHeldByAnother, kUnavailable };

// Creates `path` when missing (a symbolic link there is not followed) and takes an exclusive lock
// on it without waiting. The lock lasts until the process ends, and no child process inherits
// it. `unavailable` when the file cannot be opened or locked for any other reason.
ProcessLockResult LockForProcessLifetime(const std::string& path);

// A write to a pipe or socket whose reader has gone fails with an error instead of ending the
// process: the launcher's standard output may be such a pipe, and the log writer must live on.
void IgnoreBrokenPipes();

// Ends the process with `code` at once: no destructors, no exit handlers, no buffers flushed.
[[noreturn]] void ExitImmediately(int code);

}  // namespace platform
