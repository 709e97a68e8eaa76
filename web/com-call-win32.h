#pragma once
// The edge between the web browser control and the launcher's own code. The control calls the
// launcher's objects from its own frames, and a C++ exception unwinding into them ends the
// process. So every entry point of those objects that runs the launcher's C++ (each Invoke: the
// page's AppLogin and the control's events) runs it through GuardedCall, which logs the exception
// and answers the control a failure code. The other methods (reference counts, QueryInterface,
// the site's answers) run nothing but the system's calls and cannot throw.
#include <windows.h>

#include <new>
#include <string>

namespace web {

// An HRESULT for the log: its hexadecimal number and the system's words for it.
std::string HresultText(HRESULT result);

// From a catch block: logs the exception being handled and that `entryPoint` failed. Never
// throws, so the failure code still gets back to the control.
void LogStoppedException(const char* entryPoint) noexcept;

// `body()`'s HRESULT, or E_OUTOFMEMORY when it throws std::bad_alloc and E_UNEXPECTED when it
// throws anything else.
template <class Body>
HRESULT GuardedCall(const char* entryPoint, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LogStoppedException(entryPoint);
    return E_OUTOFMEMORY;
  } catch (...) {
    LogStoppedException(entryPoint);
    return E_UNEXPECTED;
  }
}

}  // namespace web
