/*
 * Tests the reading of a package's fixed-size start header and the header region it names.
 * ReadStartHeader must reject bytes whose leading bytes differ or whose checksum fails, and
 * HeaderRegionOf must refuse any region that does not fit the package's total size.
 */
#include "install/package-layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "install/crc32.h"

namespace {

using install::kStartHeaderSize;
using Bytes = std::array<unsigned char, kStartHeaderSize>;

// A start header as 7-Zip writes it, its checksum made over what it says.
Bytes StartHeader(std::uint64_t offset, std::uint64_t size) {
  Bytes bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  // The offset goes little-endian at byte 12 and the size at byte 20, so flipping byte 13 below
  // changes the offset.
  install_test::PutLittleEndian(bytes.data() + 12, offset, 8);
  install_test::PutLittleEndian(bytes.data() + 20, size, 8);
  install_test::PutLittleEndian(bytes.data() + 28, 0x12345678, 4);  // the header's own checksum: not read here
  install_test::SealStartHeader(bytes.data());
  return bytes;
}

TEST(PackageLayout, TheStartHeaderNamesTheHeaderRegionAtThePackagesEnd) {
  const auto header = install::ReadStartHeader(StartHeader(1000, 96));
  ASSERT_TRUE(header);
  // The region begins after the 32-byte start header, at 32 + 1000 = 1032, and ends at 1032 + 96 =
  // 1128, exactly the total.
  const auto region = install::HeaderRegionOf(*header, 32 + 1000 + 96);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->start, 1032u);
  EXPECT_EQ(region->end, 1128u);
}

TEST(PackageLayout, AStartHeaderThatCannotBeTrustedNamesNoRegion) {
  Bytes otherFormat = StartHeader(1000, 96);
  otherFormat[0] = 'P';
  Bytes damaged = StartHeader(1000, 96);
  damaged[13] ^= 1;  // the offset, which its checksum covers
  EXPECT_FALSE(install::ReadStartHeader(otherFormat));
  EXPECT_FALSE(install::ReadStartHeader(damaged));

  struct Case {
    const char* name;
    std::uint64_t offset, size, total;
  };
  const Case cases[] = {
      {"no header at all", 1000, 0, 1032},
      {"the header past the end", 1000, 96, 1127},
      {"an offset past the end", 5000, 1, 1128},
      {"a package shorter than its start header", 0, 1, 20},
      {"a sum that wraps around", UINT64_MAX - 10, 96, 1128},
      {"a size that wraps around", 1000, UINT64_MAX - 500, 1128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto header = install::ReadStartHeader(StartHeader(c.offset, c.size));
    // Each header reads fine, so only the total or a wrapping sum can make HeaderRegionOf refuse
    // it: 1032 + 96 = 1128 exceeds 1127.
    ASSERT_TRUE(header);
    EXPECT_FALSE(install::HeaderRegionOf(*header, c.total));
  }
}

}  // namespace
