/*
 * Verifies the configuration's signature against built-in public keys and keeps the accepted
 * serial in the registry. PublicKeyBlocks cuts the key text into PEM blocks, and
 * CheckConfigSignature tries each block until one verifies. CheckSerial, together with the read
 * and store pair, refuses a serial below the one last kept.
 */
#include "app/config-signature.h"

#include <algorithm>
#include <charconv>

#include "platform/registry.h"
#include "platform/signature.h"

namespace app {

namespace {

constexpr char kLauncherKey[] = "Software\\Corvela";
constexpr char kSerialValue[] = "ConfigSerial";

}  // namespace

std::vector<std::string_view> PublicKeyBlocks(std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
  static constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
  std::vector<std::string_view> blocks;
  // The search resumes after each END marker. A BEGIN with no later END ends the scan, and text
  // between blocks is ignored.
  for (std::size_t begin = pem.find(kBegin); begin != std::string_view::npos; begin = pem.find(kBegin, begin)) {
    const std::size_t end = pem.find(kEnd, begin);
    if (end == std::string_view::npos) break;
    blocks.push_back(pem.substr(begin, end + kEnd.size() - begin));
    begin = end + kEnd.size();
  }
  return blocks;
}

std::string CheckConfigSignature(std::string_view keysPem, std::string_view body, std::string_view signature) {
  // An empty signature is refused before any key is tried.
  if (signature.empty()) return "signature is empty";
  bool damaged = false;
  bool anyKey = false;
  for (const std::string_view key : PublicKeyBlocks(keysPem)) {
    switch (platform::VerifyEcdsaP256Sha256(key, body, signature)) {
      case platform::SignatureVerdict::kValid: return {};
      // A damaged verdict from any key wins the message over a mismatch from another key. Unusable
      // keys count for nothing, so "no usable key" comes only when every block was unusable or
      // none was found.
      case platform::SignatureVerdict::kDamaged: damaged = anyKey = true; break;
      case platform::SignatureVerdict::kMismatch: anyKey = true; break;
      case platform::SignatureVerdict::kUnusableKey: break;
    }
  }
  if (!anyKey) return "no usable key is built in";
  return damaged ? "signature is damaged" : "signature does not match the configuration";
}

std::string CheckSerial(std::uint64_t serial, std::optional<std::uint64_t> accepted) {
  // An equal serial passes, so the same configuration can be fetched again. When nothing has been
  // accepted yet, any serial passes.
  if (accepted && serial < *accepted) {
    return "serial " + std::to_string(serial) + " is older than " + std::to_string(*accepted);
  }
  return {};
}

// Kept as decimal text: a serial may outgrow a DWORD (a time stamp, say).
std::optional<std::uint64_t> ReadAcceptedSerial() {
  const auto key = platform::RegistryKey::Open(platform::RegistryRoot::kLocalMachine, kLauncherKey);
  if (!key) return std::nullopt;
  const std::optional<std::string> text = key->GetString(kSerialValue);
  if (!text) return std::nullopt;
  std::uint64_t serial = 0;
  // from_chars accepts no sign or leading spaces and must consume the whole text. So "12x" or an
  // overflowing value reads as nothing, which CheckSerial treats as no earlier serial.
  const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), serial);
  if (failure != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return serial;
}

bool StoreAcceptedSerial(std::uint64_t serial, platform::Error* error) {
  const auto key = platform::RegistryKey::Create(platform::RegistryRoot::kLocalMachine, kLauncherKey, error);
  // The value is written over whatever was kept before; the caller stores only when the serial
  // differs from the one it read.
  return key && key->SetString(kSerialValue, std::to_string(serial), error);
}

}  // namespace app
