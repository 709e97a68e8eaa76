#pragma once
// How an archive's folders (its independently packed blocks) can be decoded at once: where each
// one's packed bytes begin, the memory its decoder takes, and how many decoders the machine
// affords.
#include <string_view>
#include <vector>

#include "arc7z/sevenzip.h"

namespace arc7z {

class ArcInputArchive;

struct PackedFolder {
  // Where its packed bytes begin in the archive: a decoder of it reads nothing before that.
  UInt64 packedOffset = 0;
  // What its decoder holds: the dictionary its method names.
  UInt64 decoderMemory = 0;
  std::vector<UInt32> items;  // ascending
};

struct FolderPlan {
  // Items with no data (folders, empty files): nothing to decode.
  std::vector<UInt32> dataless;
  // In the order of their packed bytes.
  std::vector<PackedFolder> folders;
};

// Reads the plan from the archive's item properties. An archive whose format has no folders
// gives one folder of every item with data, decoded by one decoder.
FolderPlan planFolders(const ArcInputArchive& archive);

// The memory a decoder of a folder packed with `method` (the plug-in's text, such as
// "LZMA2:24 BCJ" or "LZMA:1536k") holds: its dictionary; `unknown` for a method that names none.
UInt64 decoderMemoryOf(std::wstring_view method, UInt64 unknown);

struct DecodeLimits {
  unsigned decoders = 1;  // at least 1
  // What the decoders at work may hold together; one folder alone may exceed it.
  UInt64 memoryBudget = 0;
};

// A decoder per processor, their memory within a quarter of the physical memory and, in a 32-bit
// process, within 512 MiB of its address space.
DecodeLimits machineDecodeLimits();

}  // namespace arc7z
