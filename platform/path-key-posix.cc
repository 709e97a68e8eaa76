#include "platform/path-key.h"

namespace platform {

// Names are byte strings here: equal bytes, same name.
std::string PathKey(std::string_view path) { return std::string(path); }

}  // namespace platform
