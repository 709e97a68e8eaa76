#pragma once
// The public keys that sign the download configuration, as the build carries them: PEM text of one
// or more "-----BEGIN PUBLIC KEY-----" blocks, empty when the build has none.
#include <string_view>

namespace res {

std::string_view BuiltInConfigKeys();

}  // namespace res
