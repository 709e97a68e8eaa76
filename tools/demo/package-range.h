#pragma once
// How the demo server answers a request for the package as a web server with ranges does: one
// range of bytes ("a-b", "a-" or the last "-n") with 206, the whole file with 200 when there is
// no range it serves or the client's If-Range names another version, 416 past the end. And which
// of the package's bytes have gone out, so that a download that only carries the body counts as
// complete once the ranges before it and it together cover the package.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace demo {

struct RangeAnswer {
  int status = 200;         // 200, 206 or 416
  std::uint64_t first = 0;  // the bytes sent: [first, last], none with 416
  std::uint64_t last = 0;
};

// `range` and `if_range` are the request's headers ("" when absent), `etag` the package's own.
RangeAnswer AnswerRange(std::string_view range, std::string_view if_range, std::string_view etag, std::uint64_t size);

// Whether a request's Range asks for a part with its end given ("a-b", "-n"): one of the small
// reads around a download, not the package or its body to the end, whatever the answer.
bool AsksForPart(std::string_view range);

class Coverage {
 public:
  explicit Coverage(std::uint64_t size) : size_(size) {}
  // Adds the `count` bytes from `first` and tells whether every byte of the package has gone out.
  bool Add(std::uint64_t first, std::uint64_t count);

 private:
  const std::uint64_t size_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::uint64_t> spans_;  // start -> end (exclusive), disjoint, not touching
};

}  // namespace demo
