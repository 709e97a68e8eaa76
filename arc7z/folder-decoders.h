#pragma once
// Decodes an archive's folders on several threads at once. Folders are taken in the order of
// their packed bytes; a folder waits for its turn while the decoders at work would, with it, hold
// more than the memory budget (one folder alone always may).
#include <atomic>
#include <functional>
#include <vector>

#include "arc7z/folder-plan.h"

namespace arc7z {

// Runs `decode` for every folder, on up to limits.decoders threads (the calling one among them);
// `decoder` (below limits.decoders) tells which thread, so that each can keep an archive object
// of its own. The first failure sets `stop`, which the other decodes must heed, hands out no
// further folder, and is thrown once every decode has ended. `mostAtOnce` tells how many decodes
// ran at once at the most, whichever way the call ends. `failed`, when given, runs once the first
// failure has set `stop`: to wake decodes that wait for something else than a folder.
void decodeFoldersAtOnce(const std::vector<PackedFolder>& folders, const DecodeLimits& limits, std::atomic<bool>& stop,
                         const std::function<void(unsigned decoder, const PackedFolder& folder)>& decode,
                         unsigned& mostAtOnce, const std::function<void()>& failed = {});

}  // namespace arc7z
