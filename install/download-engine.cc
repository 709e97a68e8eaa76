#include "install/download-engine.h"

#include <cstdio>
#include <ostream>

#include "platform/proxy-rules.h"
#include "platform/proxy.h"
#include "platform/socket.h"
#include "res/strings.h"

namespace install {
namespace {

// Neither a configuration nor a package may make the shared handle read local files or speak
// any other protocol, not even through a redirect.
constexpr char kWebProtocols[] = "http,https";

constexpr long kStatusOk = 200;

// The status of the answer whose body is arriving; with redirects followed, a transfer sees
// several answers, and only the last one's body can be the document.
long AnswerStatus(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A small body (the configuration, its signature) with what has arrived of it so far.
struct SmallBody {
  CURL* curl;
  std::size_t limit;
  std::ostream* stream;  // each block followed by a line end
  std::string* exact;    // the bytes as they came, for a signature over them
  std::size_t received = 0;
  bool overLimit = false;
  bool refused = false;  // an answer other than 200
};

std::size_t OnWriteSmallBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<SmallBody*>(target);
  const std::size_t length = size * count;
  // A redirect's own body is skipped: it is never the document. Any status but 200 ends the
  // transfer before a byte of its body is taken.
  const long status = AnswerStatus(body.curl);
  if (status >= 300 && status < 400) return length;
  if (status != kStatusOk) {
    body.refused = true;
    return 0;
  }
  if (length > body.limit - body.received) {
    // Taking less than the block ends the transfer at once.
    body.overLimit = true;
    return 0;
  }
  body.received += length;
  if (body.exact != nullptr) body.exact->append(data, length);
  return body.stream != nullptr ? DownloadEngine::OnWriteStream(data, size, count, body.stream) : length;
}

// A failure through a proxy may be the proxy's: the log names it.
std::string ThroughProxy(const TransferResult& result) {
  return result.proxy.empty() ? "" : " (proxy " + result.proxy + ")";
}

}  // namespace

std::string DescribeTransfer(const TransferResult& result) {
  if (!result.failedCheck.empty()) return result.failedCheck;
  std::string text = curl_easy_strerror(result.code);
  if (result.status != 0) text += ", HTTP status " + std::to_string(result.status);
  return text + ThroughProxy(result);
}

std::string DescribeFetch(const TransferResult& result) {
  const std::string text = result.code == CURLE_HTTP_RETURNED_ERROR ? "HTTP status " + std::to_string(result.status)
                                                                    : curl_easy_strerror(result.code);
  return text + ThroughProxy(result);
}

DownloadEngine& DownloadEngine::GetInstance() {
  static DownloadEngine* const instance = new DownloadEngine();
  return *instance;
}

DownloadEngine::DownloadEngine() : m_curl(curl_easy_init()), m_strLogUrl(res::StringTableEntry(res::IDS_STATS_URL)) {}

DownloadEngine::~DownloadEngine() {
  std::lock_guard<std::mutex> lock(m_sharedHandleLock);
  if (m_curl != nullptr) {
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
  }
}

std::string DownloadEngine::UseSystemProxy(CURL* curl, const std::string& url) {
  const std::string proxy = platform::ProxyForUrl(url);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  // An empty list: libcurl would otherwise bypass by the no_proxy variable, which the system's
  // resolver has read already where the system honours it.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  return platform::ProxyForLog(proxy);
}

std::string DownloadEngine::SetTransferOptions(CURL* curl, const std::string& url) const {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &DownloadEngine::OnOpenSocket);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_stallSeconds);
  return UseSystemProxy(curl, url);
}

TransferResult DownloadEngine::FetchConfiguration(const std::string& url, std::ostream& body, std::string* exact) {
  return FetchSmallBody(url, kConfigurationBodyLimit, &body, exact);
}

TransferResult DownloadEngine::FetchSignature(const std::string& url, std::string& signature) {
  return FetchSmallBody(url, kSignatureBodyLimit, nullptr, &signature);
}

TransferResult DownloadEngine::FetchSmallBody(const std::string& url, std::size_t limit, std::ostream* stream,
                                              std::string* exact) {
  std::lock_guard<std::mutex> lock(m_sharedHandleLock);
  if (m_curl == nullptr) return {CURLE_FAILED_INIT};
  SmallBody target{m_curl, limit, stream, exact};
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &OnWriteSmallBody);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &target);
  std::string proxy = SetTransferOptions(m_curl, url);
  // An announced length over the limit is refused before any of the body is read.
  curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, m_configTimeoutSeconds);
  const CURLcode code = curl_easy_perform(m_curl);
  const long status = AnswerStatus(m_curl);
  if (target.overLimit) return {CURLE_FILESIZE_EXCEEDED, status, {}, std::move(proxy)};
  // A final redirect with nowhere to go ends with nothing taken, as any other answer but 200.
  if (target.refused || (code == CURLE_OK && status != kStatusOk)) {
    return {CURLE_HTTP_RETURNED_ERROR, status, {}, std::move(proxy)};
  }
  return {code, status, {}, std::move(proxy)};
}

std::size_t DownloadEngine::OnWriteStream(char* data, std::size_t size, std::size_t count, void* stream) {
  auto& out = *static_cast<std::ostream*>(stream);
  const std::size_t length = size * count;
  out.write(data, static_cast<std::streamsize>(length));
  out << '\n';
  out.flush();
  return length;
}

curl_socket_t DownloadEngine::OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  const platform::NativeSocket handle =
      platform::OpenSocketNotInherited(address->family, address->socktype, address->protocol);
  // curl's socket type is the system's own handle type, so the value passes through whole.
  return handle == platform::kNoSocket ? CURL_SOCKET_BAD : static_cast<curl_socket_t>(handle);
}

std::size_t DownloadEngine::OnWriteFile(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

int DownloadEngine::OnDownloadProgress(void* progressBase, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                                       curl_off_t) {
  // Until the answer is known to be the package, its figures (a redirect's, an error page's) are
  // not the package's progress.
  const auto* base = static_cast<const ProgressBase*>(progressBase);
  if (base == nullptr || !base->counting) return 0;
  const std::uint64_t total = base->total != 0    ? base->total
                              : downloadTotal > 0 ? base->kept + static_cast<std::uint64_t>(downloadTotal)
                                                  : 0;
  m_ultotal.store(static_cast<std::int32_t>(total / 1000), std::memory_order_relaxed);
  m_ulnow.store(static_cast<std::int32_t>((base->kept + static_cast<std::uint64_t>(downloadNow)) / 1000),
                std::memory_order_relaxed);
  return 0;
}

}  // namespace install
