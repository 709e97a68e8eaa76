/*
 * Returns the text unchanged as its bytes; no conversion here ever fails.
 */
#include "platform/ansi-code-page.h"

namespace platform {

std::optional<std::string> ToAnsiCodePage(std::string_view text) { return std::string(text); }

}  // namespace platform
