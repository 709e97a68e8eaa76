// The download configuration check on any body a server may send. A body it cannot use is
// refused with a reason, never thrown; one it accepts stores the package as a plain file in the
// data folder and downloads it only over http or https, as libcurl itself reads the URL. The
// line ends that the transfer puts between received blocks change nothing.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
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

bool SameConfig(const std::optional<DownloadConfig>& a, const std::optional<DownloadConfig>& b) {
  if (!a || !b) return !a && !b;
  return a->gameDir == b->gameDir && a->packageUrl == b->packageUrl && a->packageFile == b->packageFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string failure;
  const std::optional<DownloadConfig> config = ReadDownloadConfig(body, failure);

  std::string splitFailure;
  const std::string split = body.substr(0, size / 2) + "\n" + body.substr(size / 2);
  fuzz::Expect(SameConfig(config, ReadDownloadConfig(split, splitFailure)),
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
  const std::optional<std::string> scheme = SchemeAsLibcurlReadsIt(config->packageUrl);
  fuzz::Expect(!scheme || *scheme == "http" || *scheme == "https", "the package comes over http or https");
  return 0;
}
