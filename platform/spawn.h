#pragma once
// Starting programs that the launcher does not wait for. A child gets the standard streams and no
// other descriptor of the launcher (log file, package file, sockets, pipes), and its end is
// collected on a thread of its own, so that it never stays behind as a zombie and no thread of
// the launcher ever waits for it.
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

// Starts a program that outlives its starter and is tied to nothing of it: its own session,
// standard input and output on /dev/null. argv[0] is the program (searched on PATH when it holds
// no '/'). False, with `*error` filled, when it cannot be started at all.
bool StartDetached(const std::vector<std::string>& argv, Error* error = nullptr);

// Starts `program` (a path, not searched) with `argv` in the launcher's environment (as it was
// given, see platform/process.h), current directory and standard streams. False, with `*error`
// filled, when it could not be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& argv, Error* error = nullptr);

// Starts the system's shell on the script at `path` as StartDetached does. False, with `*error`
// filled, when it cannot be started at all.
bool StartDetachedScript(const std::string& path, Error* error = nullptr);

}  // namespace platform
