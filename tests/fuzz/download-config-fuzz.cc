// The download configuration check on any body a server may send. A body it cannot use is
// refused with a reason, never thrown; one it accepts stores the package as a plain file in the
// data folder, downloads it only over http or https, as libcurl itself reads the URL, and keeps
// every size or digest the body names for the package. The line ends that the transfer puts
// between received blocks change nothing.
#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/check-download-config.h"
#include "fuzz/fuzz-check.h"

namespace {

// The scheme libcurl finds in the URL, or nothing when it reads none (a URL without one goes to
// the transfer, which allows only http and https).
std::optional<std::string> SchemeAsLibcurlReadsIt(const std::string& url) {
  CURLU* handle = curl_url();
  std::optional<std::string> found;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) found = scheme;
    curl_free(scheme);
  }
  curl_url_cleanup(handle);
  return found;
}

bool SameConfig(const std::optional<app::DownloadConfig>& a, const std::optional<app::DownloadConfig>& b) {
  if (!a || !b) return !a && !b;
  return a->gameDir == b->gameDir && a->packageUrl == b->packageUrl && a->packageFile == b->packageFile &&
         a->check.size == b->check.size && a->check.sha256 == b->check.sha256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string failure;
  const std::optional<app::DownloadConfig> config = app::ReadDownloadConfig(body, failure);

  std::string splitFailure;
  const std::string split = body.substr(0, size / 2) + "\n" + body.substr(size / 2);
  fuzz::Expect(SameConfig(config, app::ReadDownloadConfig(split, splitFailure)),
               "a body cut into blocks reads as the whole body");
  if (!config) {
    fuzz::Expect(!failure.empty(), "a refused configuration says why");
    return 0;
  }

  constexpr std::string_view kDataFolder = "./cvl/";
  fuzz::Expect(config->packageFile.starts_with(kDataFolder), "the package lies in the data folder");
  const std::string name = config->packageFile.substr(kDataFolder.size());
  fuzz::Expect(!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos,
               "the package name is a plain file name");
  // A control byte in a name would reach the log, the shortcut and the file system as it came.
  const auto hasControlByte = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  };
  fuzz::Expect(!hasControlByte(config->gameDir) && !hasControlByte(config->packageFile),
               "a name the file system sees holds no control byte");
  const std::optional<std::string> scheme = SchemeAsLibcurlReadsIt(config->packageUrl);
  fuzz::Expect(!scheme || *scheme == "http" || *scheme == "https", "the package comes over http or https");

  // A size or digest the publisher named is never dropped: without it any bytes would be unpacked.
  std::string document = body;
  std::erase(document, '\n');
  const nlohmann::json members = nlohmann::json::parse(document);
  fuzz::Expect(!members.contains("packageSize") || config->check.size, "a named package size is kept");
  fuzz::Expect(!members.contains("packageSha256") || !config->check.sha256.empty(), "a named digest is kept");
  fuzz::Expect(
      config->check.sha256.empty() || (config->check.sha256.size() == 64 &&
                                       config->check.sha256.find_first_not_of("0123456789abcdef") == std::string::npos),
      "a digest is 64 lower-case hexadecimal digits");
  return 0;
}
