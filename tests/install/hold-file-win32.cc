// A second program that holds a file open as a virus scanner does when a new file appears: for
// reading, without letting another program move or delete it meanwhile.
//   hold-file <file> <milliseconds> <ready file>
// Makes <ready file> once the file is open, holds it for the time given, and ends with 0; ends
// with 2 when the file cannot be opened.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) return 1;
  const HANDLE held = ::CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 2;
  const HANDLE ready =
      ::CreateFileW(arguments[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 3;
  ::CloseHandle(ready);
  ::Sleep(static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10)));
  ::CloseHandle(held);
  return 0;
}
