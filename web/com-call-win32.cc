#include "web/com-call-win32.h"

#include <cstdio>
#include <exception>

#include "platform/error.h"
#include "util/cvlog/main-logger.h"

namespace web {

std::string HresultText(HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(number) + ": " + platform::ErrorText(static_cast<int>(result));
}

void LogStoppedException(const char* entryPoint) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& exception) {
      LOG_MAIN(entryPoint, " failed, exception stopped at the browser control: ", exception.what());
    } catch (...) {
      LOG_MAIN(entryPoint, " failed, exception of unknown type stopped at the browser control");
    }
  } catch (...) {
    // The log itself failed (no memory for the line): the control still gets its answer.
  }
}

}  // namespace web
