#pragma once
// A minimal 7z writer for archives the 7z program will not make: names it would never store
// (lone surrogates, line breaks, two names for one file) or that hold the test's own folder,
// items with a wrong checksum, and Windows attributes without a POSIX mode. One folder, stored
// (the Copy method), no times.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arc7z::test {

struct WrittenItem {
  std::wstring name;  // UTF-16 code units, or code points beyond the BMP
  std::string data;   // not empty
  bool wrongChecksum = false;
  std::optional<std::uint32_t> attributes = std::nullopt;
};

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void putNumber(std::string& out, std::uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  if (extra == 8) {
    out += '\xFF';
  } else {
    out += static_cast<char>(((0xFF00u >> extra) & 0xFF) | (value >> (8 * extra)));
  }
  for (int i = 0; i < extra; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The names property of the files: "not external", then each name in UTF-16LE and a NUL.
template <typename Item>
std::string namesProperty(const std::vector<Item>& items) {
  std::string names(1, '\0');
  for (const auto& item : items) {
    for (const wchar_t c : item.name) {
      // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t code unit, not a char
      const auto value = static_cast<std::uint32_t>(c);
      if (value > 0xFFFF) {
        putLittleEndian(names, 0xD800 + ((value - 0x10000) >> 10), 2);
        putLittleEndian(names, 0xDC00 + ((value - 0x10000) & 0x3FF), 2);
      } else {
        putLittleEndian(names, value, 2);
      }
    }
    putLittleEndian(names, 0, 2);
  }
  std::string property = "\x11";
  putNumber(property, names.size());
  return property + names;
}

// The signature header before the packed streams and the header after them.
inline std::string sevenZipFile(const std::string& packed, const std::string& header) {
  std::string start;
  putLittleEndian(start, packed.size(), 8);
  putLittleEndian(start, header.size(), 8);
  putLittleEndian(start, crc32(header), 4);
  std::string archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  putLittleEndian(archive, crc32(start), 4);
  return archive + start + packed + header;
}

inline std::string sevenZipArchive(const std::vector<WrittenItem>& items) {
  std::string packed;
  for (const auto& item : items) packed += item.data;

  std::string header = "\x01\x04\x06";  // header, main streams, pack info
  putNumber(header, 0);                 // pack position
  putNumber(header, 1);                 // one pack stream
  header += '\x09';
  putNumber(header, packed.size());
  header += '\x00';
  header += "\x07\x0B";  // unpack info, folders
  putNumber(header, 1);
  header += '\x00';                          // not external
  header += std::string("\x01\x01\x00", 3);  // one coder with a one-byte id: Copy
  header += '\x0C';
  putNumber(header, packed.size());
  header += '\x00';
  header += "\x08\x0D";  // substreams: one per item
  putNumber(header, items.size());
  header += '\x09';
  for (std::size_t i = 0; i + 1 < items.size(); ++i) putNumber(header, items[i].data.size());
  header += "\x0A\x01";  // every checksum defined
  for (const auto& item : items) putLittleEndian(header, crc32(item.data) ^ (item.wrongChecksum ? 1u : 0u), 4);
  header += '\x00';
  header += '\x00';  // end of the streams
  header += '\x05';  // files
  putNumber(header, items.size());
  header += namesProperty(items);

  // Attributes of the items that have them: "not all defined", a bit per item from the top bit
  // of each byte, "not external", the values.
  std::string defined((items.size() + 7) / 8, '\0');
  std::string attributes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].attributes) continue;
    defined[i / 8] = static_cast<char>(defined[i / 8] | (0x80 >> (i % 8)));
    putLittleEndian(attributes, *items[i].attributes, 4);
  }
  if (!attributes.empty()) {
    header += '\x15';
    putNumber(header, 1 + defined.size() + 1 + attributes.size());
    header += '\x00' + defined + '\x00' + attributes;
  }
  header += '\x00';
  header += '\x00';  // end of the header
  return sevenZipFile(packed, header);
}

// One stored folder per item, declaring `declaredSize` bytes however few it packs, and no
// checksums: a package that lies about its size.
struct DeclaredItem {
  std::wstring name;
  std::string data;
  std::uint64_t declaredSize;
};

inline std::string sevenZipArchiveDeclaring(const std::vector<DeclaredItem>& items) {
  std::string packed;
  std::string header = "\x01\x04\x06";  // header, main streams, pack info
  putNumber(header, 0);                 // pack position
  putNumber(header, items.size());      // a pack stream per item
  header += '\x09';
  for (const auto& item : items) {
    putNumber(header, item.data.size());
    packed += item.data;
  }
  header += '\x00';
  header += "\x07\x0B";  // unpack info, folders
  putNumber(header, items.size());
  header += '\x00';                                                                         // not external
  for (std::size_t i = 0; i < items.size(); ++i) header += std::string("\x01\x01\x00", 3);  // Copy
  header += '\x0C';
  for (const auto& item : items) putNumber(header, item.declaredSize);
  header += '\x00';
  header += '\x00';  // end of the streams
  header += '\x05';  // files
  putNumber(header, items.size());
  header += namesProperty(items);
  header += '\x00';
  header += '\x00';  // end of the header
  return sevenZipFile(packed, header);
}

}  // namespace arc7z::test
