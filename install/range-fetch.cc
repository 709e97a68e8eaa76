// A part of a file by a request of its own. The package's header region, and any part the unpack
// needs long before the download reaches it, come this way while the shared handle carries the
// package in order.
#include <curl/curl.h>

#include <ctime>
#include <memory>

#include "install/download-engine.h"

namespace install {
namespace {

// Shared by both callbacks and FetchRange: a callback that returns 0 aborts the transfer, and sets
// `refused` so that FetchRange can tell a refusal from a network failure.
struct RangeTarget {
  std::uint64_t first;
  std::uint64_t last;
  const std::string& validator;
  HttpAnswer& answer;
  std::string& body;
  bool refused = false;

  // True only for a 206 whose Content-Range is exactly [first, last], and whose validator matches
  // when one was sent; with If-Range, a changed file answers 200 with the whole body, which fails
  // here.
  bool IsThePartAsked() const {
    const auto& range = answer.contentRange;
    if (answer.status != 206 || !range || range->first != first || range->last != last) return false;
    return validator.empty() || answer.Validator() == validator;
  }

  // A 1xx or 3xx answer passes untested because it is not the final one; any other answer must be
  // the asked part, or the transfer stops before its body arrives.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& t = *static_cast<RangeTarget*>(target);
    const std::size_t length = size * count;
    TakeHeaderLine(t.answer, {data, length}, std::time(nullptr));
    if (!t.answer.headersEnded) return length;
    const long status = t.answer.status;
    if ((status >= 100 && status < 200) || (status >= 300 && status < 400) || t.IsThePartAsked()) return length;
    t.refused = true;
    return 0;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& t = *static_cast<RangeTarget*>(target);
    const std::size_t length = size * count;
    const long status = t.answer.status;
    if (status >= 300 && status < 400) return length;  // a redirect's own body
    // This allows no more than the room that is left: with first=0, last=99 and 60 bytes held, at
    // most 40 more. The body never grows past that room, so the subtraction cannot wrap.
    if (!t.IsThePartAsked() || length > t.last - t.first + 1 - t.body.size()) {
      t.refused = true;
      return 0;
    }
    t.body.append(data, length);
    return length;
  }
};

}  // namespace

TransferResult DownloadEngine::FetchRange(const std::string& url, std::uint64_t first, std::uint64_t last,
                                          const std::string& validator, HttpAnswer& answer, std::string& body) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return {CURLE_FAILED_INIT};
  // Both are cleared so that a failed call never leaves an earlier answer or body behind.
  answer = {};
  body.clear();
  RangeTarget target{first, last, validator, answer, body};
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> ifRange(
      validator.empty() ? nullptr : curl_slist_append(nullptr, ("If-Range: " + validator).c_str()),
      &curl_slist_free_all);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, ifRange.get());
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &RangeTarget::OnHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &target);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &RangeTarget::OnBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &target);
  const std::string proxy = SetTransferOptions(curl.get(), url);
  const CURLcode code = curl_easy_perform(curl.get());
  // This is checked before `code`, because the abort makes curl report a write error, which is
  // reported here as a range error instead.
  if (target.refused) return {CURLE_RANGE_ERROR, answer.status};
  if (code != CURLE_OK) return {code, answer.status, {}, proxy};
  // A transfer that succeeds can still end short, so the body's length must equal last - first +
  // 1.
  if (!target.IsThePartAsked() || body.size() != last - first + 1) return {CURLE_RANGE_ERROR, answer.status};
  return {CURLE_OK, answer.status};
}

}  // namespace install
