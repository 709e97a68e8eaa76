#pragma once
// The operator's half of the signed configuration, for the demo server: signs what it serves with
// a private key, as `openssl dgst -sha256 -sign` does.
#include <filesystem>
#include <string>

namespace demo {

// The DER ECDSA signature over `message` by the PEM private key in `keyFile`; throws when the
// key cannot be read or used.
std::string SignSha256(const std::filesystem::path& keyFile, const std::string& message);

}  // namespace demo
