// Stands for the platform client that names a window with --winid: a top-level window titled by
// its first argument that appends each WM_COPYDATA it receives to the file named by its second
// (wParam, dwData and cbData as 32-bit little-endian integers, then the data), and ends on
// WM_CLOSE.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const wchar_t* g_recordFile = nullptr;

void Append(const void* bytes, std::size_t size) {
  if (FILE* file = _wfopen(g_recordFile, L"ab")) {
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const std::uint32_t head[3] = {static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(data->dwData),
                                     data->cbData};
      Append(head, sizeof head);
      Append(data->lpData, data->cbData);
      return TRUE;
    }
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc != 3) return 2;
  g_recordFile = argv[2];
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"CvlNoticeReceiver";
  ::RegisterClassW(&windowClass);
  ::CreateWindowExW(0, windowClass.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                    windowClass.hInstance, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
