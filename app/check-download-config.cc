// Fetches the download configuration before anything is shown. Without it the launcher cannot
// know what to install or where, so any failure ends the process with exit code 1.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "app/check-download-config.h"
#include "app/config-signature.h"
#include "app/krn-launch.h"
#include "install/download-engine.h"
#include "res/config-keys.h"
#include "res/strings.h"
#include "util/cvlog/main-logger.h"

namespace app {

namespace {

[[noreturn]] void FailConfigCheck(const std::string& description) {
  LOG_MAIN("cfg check err:", description);
  cvlog::ExitProcessFlushed(1);
}

// The package is kept under this name in the data folder, so it must name a file there and
// nothing beside or above it (the uninstaller, the launcher, other folders).
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// A URL that names a scheme must name one of the web's. One without a scheme is left to the
// transfer, which accepts nothing but http and https either. A scheme is read as libcurl reads
// it, which takes a digit or a sign first too ("0http:" is a scheme there).
bool NamesOnlyAWebScheme(const std::string& url) {
  const auto isSchemeCharacter = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  };
  const auto end = std::find_if_not(url.begin(), url.end(), isSchemeCharacter);
  if (end == url.begin() || end == url.end() || *end != ':') return true;
  std::string scheme(url.begin(), end);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

// The game folder and the package's name become paths and go into log lines: a NUL would cut
// the path the system sees short, and a line end would end the line.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return cvlog::IsControlByte(static_cast<unsigned char>(c)); });
}

// The optional keys that hold the package to the publisher's size and digest. A key of the wrong
// type or form is refused rather than ignored, so that a typo never turns the check off.
bool ReadPackageCheck(const nlohmann::json& document, install::PackageCheck& check, std::string& failure) {
  if (const auto size = document.find("packageSize"); size != document.end()) {
    if (!size->is_number_unsigned()) {
      failure = "packageSize is not a non-negative integer";
      return false;
    }
    check.size = size->get<std::uint64_t>();
  }
  if (const auto digest = document.find("packageSha256"); digest != document.end()) {
    const auto* text = digest->get_ptr<const std::string*>();
    const auto isHex = [](unsigned char c) { return std::isxdigit(c) != 0; };
    if (text == nullptr || text->size() != 64 || !std::all_of(text->begin(), text->end(), isHex)) {
      failure = "packageSha256 is not 64 hexadecimal digits";
      return false;
    }
    check.sha256.resize(text->size());
    std::transform(text->begin(), text->end(), check.sha256.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return true;
}

bool ReadSerial(const nlohmann::json& document, std::optional<std::uint64_t>& serial, std::string& failure) {
  const auto value = document.find("serial");
  if (value == document.end()) return true;
  if (!value->is_number_unsigned()) {
    failure = "serial is not a non-negative integer";
    return false;
  }
  serial = value->get<std::uint64_t>();
  return true;
}

std::string DescribeMissingSignature(const install::TransferResult& fetched) {
  if (fetched.code == CURLE_FILESIZE_EXCEEDED) {
    return "signature is larger than " + std::to_string(install::DownloadEngine::kSignatureBodyLimit) + " bytes";
  }
  return "no signature: " +
         (fetched.code == CURLE_HTTP_RETURNED_ERROR ? std::to_string(fetched.status) : install::DescribeFetch(fetched));
}

// The body of the configuration `url` names, taken only when one of `keys` signed its exact bytes.
// Nothing is verified without keys.
std::string FetchVerifiedConfig(const std::string& url, std::string_view keys) {
  install::DownloadEngine& engine = install::DownloadEngine::GetInstance();
  std::stringstream stream;
  std::string exact;
  const install::TransferResult fetched = engine.FetchConfiguration(url, stream, &exact);
  if (!fetched.ok()) FailConfigCheck(install::DescribeFetch(fetched));
  if (keys.empty()) return stream.str();
  std::string signature;
  const install::TransferResult signatureFetched = engine.FetchSignature(url + ".sig", signature);
  if (!signatureFetched.ok()) FailConfigCheck(DescribeMissingSignature(signatureFetched));
  if (const std::string refusal = CheckConfigSignature(keys, exact, signature); !refusal.empty()) {
    FailConfigCheck(refusal);
  }
  return stream.str();
}

}  // namespace

std::string MissingSignedMember(const DownloadConfig& config) {
  if (!config.serial) return "a signed configuration must give serial";
  if (!config.check.size) return "a signed configuration must give packageSize";
  if (config.check.sha256.empty()) return "a signed configuration must give packageSha256";
  return {};
}

std::optional<DownloadConfig> ReadDownloadConfig(std::string body, std::string& failure) {
  // The stream holds a line end after every received block, and a block may end inside a string
  // or a number. A raw line end is never part of a JSON token, only white space between tokens,
  // so taking them all out gives back the document whatever its blocks were.
  body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
  try {
    const nlohmann::json document = nlohmann::json::parse(body);
    DownloadConfig config;
    config.gameDir = document.at("path").get<std::string>();
    config.packageUrl = document.at("gamePath").get<std::string>();
    const std::string packageName = document.at("packageName").get<std::string>();
    if (HasControlCharacter(config.gameDir)) {
      failure = "path holds a control character";
      return std::nullopt;
    }
    if (!NamesOnlyAWebScheme(config.packageUrl)) {
      failure = "gamePath is not an http or https URL";
      return std::nullopt;
    }
    if (HasControlCharacter(packageName)) {
      failure = "packageName holds a control character";
      return std::nullopt;
    }
    if (!IsPlainFileName(packageName)) {
      failure = "packageName is not a plain file name";
      return std::nullopt;
    }
    config.packageFile = "./cvl/" + packageName;
    if (!ReadPackageCheck(document, config.check, failure)) return std::nullopt;
    if (!ReadSerial(document, config.serial, failure)) return std::nullopt;
    return config;
  } catch (const nlohmann::json::exception& e) {
    failure = e.what();
    return std::nullopt;
  }
}

void CKRNLaunchApp::CheckDownloadConfig() { CheckDownloadConfig(res::BuiltInConfigKeys()); }

void CKRNLaunchApp::CheckDownloadConfig(std::string_view configKeys) {
  LOG_MAIN("cfg check start");
  const std::string url = res::StringTableEntry(res::IDS_CONFIG_URL);
  std::string failure;
  const std::optional<DownloadConfig> config = ReadDownloadConfig(FetchVerifiedConfig(url, configKeys), failure);
  if (!config) FailConfigCheck(failure);
  const bool signedConfig = !configKeys.empty();
  std::optional<std::uint64_t> accepted;
  if (signedConfig) {
    if (const std::string missing = MissingSignedMember(*config); !missing.empty()) FailConfigCheck(missing);
    accepted = ReadAcceptedSerial();
    if (const std::string older = CheckSerial(*config->serial, accepted); !older.empty()) FailConfigCheck(older);
  }
  m_strGameDir = config->gameDir;
  m_strPackageUrl = config->packageUrl;
  m_strPackageFile = config->packageFile;
  m_nPackageSize = config->check.size;
  m_strPackageSha256 = config->check.sha256;

  LOG_MAIN("check path:", m_strGameDir);
  LOG_MAIN("check gamePath:", m_strPackageUrl);
  LOG_MAIN("check packageName:", m_strPackageFile);
  if (m_nPackageSize) LOG_MAIN("check packageSize:", *m_nPackageSize);
  if (!m_strPackageSha256.empty()) LOG_MAIN("check packageSha256:", m_strPackageSha256);
  if (signedConfig) {
    // Kept only now that everything passed, so that a refused configuration changes nothing. A
    // registry that cannot keep it costs the protection from replays, not the game.
    platform::Error error;
    if (accepted != config->serial && !StoreAcceptedSerial(*config->serial, &error)) {
      LOG_MAIN("cfg serial not kept:", error.message);
    }
    LOG_MAIN("cfg verified, serial:", *config->serial);
  } else {
    LOG_MAIN("cfg not verified: no key is built in");
  }
  LOG_MAIN("cfg check end");
}

}  // namespace app
