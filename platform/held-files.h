#pragma once
// Renames and removals that another program holds up for a moment. A virus scanner (Windows' own
// among them) or an indexer opens each new file as it appears, without letting it be moved or
// deleted meanwhile; the move of an install that meets one fails though the same move succeeds a
// moment later. Such failures are tried again for a while; any other failure ends at once.
#include <chrono>
#include <functional>

namespace platform {

// Whether a rename or removal that failed with the system's error number `code` may succeed when
// tried again: the file is in use by another program. On Windows a sharing violation, a lock
// violation or access denied (what a file that is deleted but still open answers); on Linux
// EBUSY and ETXTBSY, the words for "in use" (an SMB mount of a Windows share reports a sharing
// violation as EBUSY). A missing file, a full disk or a refused name are not, nor on Linux a
// permission.
bool IsHeldByAnotherProgram(int code);

// How long to keep trying, and the pauses between the tries: from the first, each twice the one
// before, up to the longest.
struct HoldPatience {
  std::chrono::milliseconds limit{10'000};
  std::chrono::milliseconds firstPause{10};
  std::chrono::milliseconds longestPause{1'000};
};

// Runs `step` (true on success; on failure the system's error of its failed call is left as it
// was) until it succeeds, fails for a reason IsHeldByAnotherProgram does not name, or
// `patience.limit` has passed since the first try. Returns the last try's result, with the
// system's error of its failure in place.
bool RetryWhileHeld(const std::function<bool()>& step, const HoldPatience& patience = {});

}  // namespace platform
