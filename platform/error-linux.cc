/*
 * Turns errno values into Error on Linux: ENOENT and EEXIST get their own kinds, and any other
 * code gets kOther, with the system's text as the message.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error SystemError(int code) {
  const ErrorKind kind = code == ENOENT   ? ErrorKind::kNotFound
                         : code == EEXIST ? ErrorKind::kAlreadyExists
                                          : ErrorKind::kOther;
  return Error{kind, code, ErrorText(code)};
}

std::string ErrorText(int code) {
  char buffer[256];
  // The text may point into buffer or to a static string; either way it is copied before
  // returning.
  return ::strerror_r(code, buffer, sizeof buffer);  // the GNU variant: returns the text
}

void KeepSystemError(Error* error) {
  if (error != nullptr) *error = SystemError(errno);
}

int LastSystemErrorCode() { return errno; }

void SetLastSystemErrorCode(int code) { errno = code; }

}  // namespace platform
