#pragma once
// Hands a control's messages to the object that draws it (comctl32's window subclassing) for as
// long as both exist: whichever of the two ends first ends the subclass, so that neither is left
// holding the other. `Policy`, a friend of the object's class, gives its window handle with
// Window(object) and answers a message with Answer(object, message, wParam, lParam), or gives
// nothing to leave the message to the control.
#include <windows.h>
#include <commctrl.h>

#include <optional>

namespace ui {

template <typename Policy>
struct ControlSubclass {
  template <typename Object>
  static void Attach(Object& object, HWND control) {
    Policy::Window(object) = control;
    ::SetWindowSubclass(control, Proc<Object>, kId, reinterpret_cast<DWORD_PTR>(&object));
  }

  template <typename Object>
  static void Detach(Object& object) {
    if (HWND control = Policy::Window(object)) ::RemoveWindowSubclass(control, Proc<Object>, kId);
  }

 private:
  static constexpr UINT_PTR kId = 1;

  template <typename Object>
  static LRESULT CALLBACK Proc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto& object = *reinterpret_cast<Object*>(data);
    if (message == WM_NCDESTROY) {
      ::RemoveWindowSubclass(control, Proc<Object>, kId);
      Policy::Window(object) = nullptr;
    } else if (const std::optional<LRESULT> answer = Policy::Answer(object, message, wParam, lParam)) {
      return *answer;
    }
    return ::DefSubclassProc(control, message, wParam, lParam);
  }
};

}  // namespace ui
