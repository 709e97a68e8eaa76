#pragma once
// How a call that can fail says so, in platform/ and in the code above it: the call returns a
// bool, a std::optional or a pointer, and when the caller passes an Error it fills it with what
// went wrong: a kind to decide on, the system's own number and the system's words for it. Nothing
// is left behind per thread, and no number travels beside a result in place of the Error.
#include <string>

namespace platform {

// The failures callers decide on, named apart from each system's numbering.
enum class ErrorKind { kOther, kNotFound, kAlreadyExists };

struct Error {
  ErrorKind kind = ErrorKind::kOther;
  int code = 0;         // errno, or GetLastError() on Windows
  std::string message;  // the system's words for `code` ("No space left on device")
};

// The Error the system's number `code` stands for.
Error SystemError(int code);

// The system's own words for an error number.
std::string ErrorText(int code);

// For the implementations: fills `*error`, when given, from the system's report of the call that
// has just failed on this thread.
void KeepSystemError(Error* error);

// For the implementations: the system's number for the call that has just failed on this thread
// (errno, GetLastError()), and putting it back after calls that may have changed it.
int LastSystemErrorCode();
void SetLastSystemErrorCode(int code);

// `result` as it is, after KeepSystemError when it says failure (false, nothing, a null pointer).
template <class Result>
Result Checked(Result result, Error* error) {
  if (!result) KeepSystemError(error);
  return result;
}

// The failed `result` (false, std::nullopt, nullptr), after KeepSystemError.
template <class Result>
Result FailWithSystemError(Result result, Error* error) {
  KeepSystemError(error);
  return result;
}

}  // namespace platform
