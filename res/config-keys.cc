/*
 * Hands out the build's embedded PEM key text as a view.
 */
#include "res/config-keys.h"

#include "res/config-keys-pem.h"

namespace res {

std::string_view BuiltInConfigKeys() { return kConfigKeysPem; }

}  // namespace res
