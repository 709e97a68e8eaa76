#pragma once
// The one way a target reports a broken promise: a message on standard error and an abort, which
// both libFuzzer and the replay's test take for a failure (and libFuzzer saves the input for).
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Expect(bool holds, std::string_view promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %.*s\n", static_cast<int>(promise.size()), promise.data());
  std::abort();
}

}  // namespace fuzz
