#pragma once
// COM and shell calls report an HRESULT instead of setting the thread's error.
#include "platform/error.h"

namespace platform {

// The Error an HRESULT that says failure stands for: the Win32 number it carries (what file and
// folder calls mostly fail with), else the HRESULT itself.
Error HresultError(long result);

// True for an HRESULT that says success; else false, with `*error`, when given, filled.
bool HresultSucceeded(long result, Error* error);

}  // namespace platform
