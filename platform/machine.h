#pragma once
// What the machine offers a program that spreads work over it: its processors and its memory.
#include <cstdint>
#include <optional>

namespace platform {

// The processors online, at least 1.
unsigned ProcessorCount();

// The machine's physical memory in bytes; nothing when the system does not say.
std::optional<std::uint64_t> PhysicalMemory();

}  // namespace platform
