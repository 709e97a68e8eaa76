/*
 * Turns Windows error numbers and HRESULTs into Error. Two not-found codes and two already-exists
 * codes get their own kinds. The message is the system's text, trimmed of trailing breaks, spaces
 * and full stops. An HRESULT wrapping a Win32 code is unwrapped first.
 */
#include "platform/error.h"

#include <windows.h>

#include "platform/encoding.h"
#include "platform/hresult-win32.h"

namespace platform {

Error SystemError(int code) {
  ErrorKind kind = ErrorKind::kOther;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: kind = ErrorKind::kNotFound; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: kind = ErrorKind::kAlreadyExists; break;
    default: break;
  }
  return Error{kind, code, ErrorText(code)};
}

std::string ErrorText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW allocates the buffer itself, hence the LocalFree below; a code without system
  // text gets a numbered fallback.
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(code);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  // The system's texts end in a full stop and a line break; POSIX's have neither.
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  return WideToUtf8(text);
}

Error HresultError(long result) {
  // e.g. 0x80070002 has facility 7 (FACILITY_WIN32) and code 2, so it becomes
  // ERROR_FILE_NOT_FOUND, kNotFound; any other HRESULT is kept whole.
  return SystemError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result));
}

bool HresultSucceeded(long result, Error* error) {
  if (SUCCEEDED(result)) return true;
  if (error != nullptr) *error = HresultError(result);
  return false;
}

void KeepSystemError(Error* error) {
  if (error != nullptr) *error = SystemError(static_cast<int>(::GetLastError()));
}

int LastSystemErrorCode() { return static_cast<int>(::GetLastError()); }

void SetLastSystemErrorCode(int code) { ::SetLastError(static_cast<DWORD>(code)); }

}  // namespace platform
