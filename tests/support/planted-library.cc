// A library that tells when it is loaded: on load it makes an empty file named after its own
// file in the folder $CVL_PLANTED_MARKERS. Copied under the name of a library a program loads, it
// shows whether the program took it from where it was planted.
#if defined(_WIN32)
#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t folder[MAX_PATH], self[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"CVL_PLANTED_MARKERS", folder, MAX_PATH);
  const DWORD selfLength = ::GetModuleFileNameW(module, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || selfLength == 0 || selfLength >= MAX_PATH) return TRUE;
  const std::wstring path(self);
  const std::wstring marker = std::wstring(folder) + L"\\" + path.substr(path.find_last_of(L"\\/") + 1);
  const HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  return TRUE;
}
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

__attribute__((constructor)) static void MarkLoaded() {
  const char* folder = std::getenv("CVL_PLANTED_MARKERS");
  Dl_info self{};
  if (folder == nullptr || ::dladdr(reinterpret_cast<void*>(&MarkLoaded), &self) == 0 || self.dli_fname == nullptr)
    return;
  const std::string path = self.dli_fname;
  const std::string marker = std::string(folder) + "/" + path.substr(path.find_last_of('/') + 1);
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}
#endif
