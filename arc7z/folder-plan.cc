#include "arc7z/folder-plan.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>

#include "arc7z/arc-input-archive.h"
#include "arc7z/arc-propvariant.h"
#include "platform/machine.h"

namespace arc7z {
namespace {

// What a decoder holds when its method names no dictionary: Copy, Deflate, BZip2 and the filters
// hold a few MiB at most.
constexpr UInt64 kUndeclaredDecoderMemory = UInt64{4} << 20;
// The 7z format's start header, after which the packed streams lie in the order of their folders.
// An offset read wrong would only move the moment a decoder starts: each read waits for its bytes.
constexpr UInt64 kStartHeaderSize = 32;
// Where the items of an archive without folders go: one decoder for all, from the start.
constexpr UInt32 kNoFolder = 0xFFFFFFFFu;

UInt64 unsignedValue(const ArcPropVariant& value) {
  if (value.kind() == ArcPropKind::kUint64) return value.uhVal;
  return value.isUInt32() ? value.getUInt32() : 0;
}

// "24" is 2^24 bytes; "1536k", "3m", "4g" and "100b" carry their unit.
std::optional<UInt64> sizeOf(std::wstring_view text) {
  UInt64 number = 0;
  std::size_t at = 0;
  for (; at < text.size() && std::iswdigit(text[at]) != 0; ++at) {
    number = number * 10 + static_cast<UInt64>(text[at] - L'0');
    if (number > (UInt64{1} << 40)) return std::nullopt;
  }
  if (at == 0) return std::nullopt;
  if (at == text.size()) return number < 64 ? std::optional<UInt64>(UInt64{1} << number) : std::nullopt;
  switch (text[at]) {
    case L'b': return number;
    case L'k': return number << 10;
    case L'm': return number << 20;
    case L'g': return number << 30;
    default: return std::nullopt;
  }
}

}  // namespace

UInt64 decoderMemoryOf(std::wstring_view method, UInt64 unknown) {
  UInt64 memory = 0;
  bool named = false;
  // Coders are separated by blanks, their properties by colons.
  while (!method.empty()) {
    const std::size_t blank = method.find(L' ');
    std::wstring_view coder = method.substr(0, blank);
    method = blank == std::wstring_view::npos ? std::wstring_view() : method.substr(blank + 1);
    std::optional<UInt64> size;
    if (coder.starts_with(L"LZMA:") || coder.starts_with(L"LZMA2:")) {
      coder.remove_prefix(coder.find(L':') + 1);
      size = sizeOf(coder.substr(0, coder.find(L':')));
    } else if (coder.starts_with(L"PPMD:")) {
      if (const std::size_t mem = coder.find(L":mem"); mem != std::wstring_view::npos) {
        size = sizeOf(coder.substr(mem + 4, coder.find(L':', mem + 4) - (mem + 4)));
      }
    }
    if (size) {
      memory = std::max(memory, *size);
      named = true;
    }
  }
  return named ? memory : unknown;
}

FolderPlan planFolders(const ArcInputArchive& archive) {
  // The folder's number, for the order of its packed bytes: a folder's packed size is given with
  // its first item.
  struct Found {
    PackedFolder folder;
    UInt64 packedSize = 0;
  };
  std::map<UInt32, Found> byNumber;
  FolderPlan plan;
  const UInt32 count = archive.itemsCount();
  for (UInt32 index = 0; index < count; ++index) {
    const ArcPropVariant block = archive.itemProperty(index, kpidBlock);
    if (!block.isUInt32()) {
      const ArcPropVariant size = archive.itemProperty(index, kpidSize);
      if (archive.isItemFolder(index) || unsignedValue(size) == 0) {
        plan.dataless.push_back(index);
      } else {
        Found& whole = byNumber[kNoFolder];
        whole.folder.decoderMemory = kUndeclaredDecoderMemory;
        whole.folder.items.push_back(index);
      }
      continue;
    }
    auto [entry, added] = byNumber.try_emplace(block.getUInt32());
    if (added) {
      const ArcPropVariant method = archive.itemProperty(index, kpidMethod);
      entry->second.folder.decoderMemory =
          decoderMemoryOf(method.isString() ? method.getString() : std::wstring(), kUndeclaredDecoderMemory);
    }
    entry->second.packedSize =
        std::max(entry->second.packedSize, unsignedValue(archive.itemProperty(index, kpidPackSize)));
    entry->second.folder.items.push_back(index);
  }
  UInt64 offset = kStartHeaderSize;
  for (auto& [number, found] : byNumber) {
    found.folder.packedOffset = number == kNoFolder ? 0 : offset;
    offset += found.packedSize;
    plan.folders.push_back(std::move(found.folder));
  }
  return plan;
}

DecodeLimits machineDecodeLimits() {
  DecodeLimits limits;
  limits.decoders = std::max(1u, platform::ProcessorCount());
  // A machine that does not tell its memory gets the most a 32-bit process could spare.
  limits.memoryBudget = platform::PhysicalMemory().value_or(UInt64{2} << 30) / 4;
  if constexpr (sizeof(void*) == 4) limits.memoryBudget = std::min(limits.memoryBudget, UInt64{512} << 20);
  return limits;
}

}  // namespace arc7z
