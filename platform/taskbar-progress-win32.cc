#include <windows.h>
#include <shobjidl.h>

#include "platform/taskbar-progress.h"

namespace platform {

void ShowTaskbarProgress(WindowId window, const TaskbarProgress& progress) {
  detail::TellTaskbarObserver(window, progress);
  // The GUI thread has COM already (the login page needs it); this only makes sure of it, in the
  // apartment the thread has, and leaves it as it found it.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ITaskbarList3* taskbar = nullptr;
  // A new object each time: the shell may have been restarted since the last call, which takes
  // the taskbar's side of an object made before with it.
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&taskbar)))) {
    if (SUCCEEDED(taskbar->HrInit())) {
      const auto button = reinterpret_cast<HWND>(window);
      switch (progress.mark) {
        case TaskbarProgress::Mark::kNone: taskbar->SetProgressState(button, TBPF_NOPROGRESS); break;
        case TaskbarProgress::Mark::kProgress:
          taskbar->SetProgressState(button, TBPF_NORMAL);
          taskbar->SetProgressValue(button, progress.permille, 1000);
          break;
        case TaskbarProgress::Mark::kError:
          taskbar->SetProgressState(button, TBPF_ERROR);
          taskbar->SetProgressValue(button, progress.permille, 1000);
          break;
      }
    }
    taskbar->Release();
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
}

}  // namespace platform
