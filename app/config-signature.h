#pragma once
// The download configuration's detached signature and the serial that keeps an older signed
// configuration from being replayed: plain rules over bytes and numbers, apart from the transfer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace app {

// Each "-----BEGIN PUBLIC KEY-----" ... "-----END PUBLIC KEY-----" block of `pem`, whole.
std::vector<std::string_view> PublicKeyBlocks(std::string_view pem);

// Empty when one of the keys in `keysPem` signed `body`; otherwise why the configuration is
// refused, in words for the log.
std::string CheckConfigSignature(std::string_view keysPem, std::string_view body, std::string_view signature);

// Why a signed configuration's serial is refused after `accepted` (empty when it is not): an
// older one could point at an older package that the operator has withdrawn.
std::string CheckSerial(std::uint64_t serial, std::optional<std::uint64_t> accepted);

// The highest serial this machine has accepted, kept in the launcher's own registry key; nothing
// when none was kept (or what is kept is not a number).
std::optional<std::uint64_t> ReadAcceptedSerial();
bool StoreAcceptedSerial(std::uint64_t serial, platform::Error* error = nullptr);

}  // namespace app
