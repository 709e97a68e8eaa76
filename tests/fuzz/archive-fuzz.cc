// A game package as a server may send it, unpacked by the real 7-Zip plug-in from memory into a
// fresh game folder that is also the launcher's own folder, as the install worker unpacks it.
// Whatever the archive holds, the unpacking ends in success or an ArcException; nothing appears
// or changes outside the folder or on the launcher's files; no link, device or set-id file
// appears, no mode goes beyond the umask; no temporary file stays; and the client, the
// completion file, is there only when the whole unpacking succeeded.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/archive-writer.h"
#include "arc7z/sevenzip-library.h"
#include "fuzz/fuzz-check.h"
#include "platform/encoding.h"
#include "platform/locale.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kLauncherFiles = {
    {"cvl_qx", "launcher"}, {"uninst", "uninstaller"}, {"cvl/7za.so", "plug-in"}};
constexpr char kOutside[] = "outside.txt";

// Loaded once, after the locale the plug-in samples, as the launcher does.
const arc7z::SevenZipLibrary& Plugin() {
  static const auto library = [] {
    platform::SelectUtf8Locale();
    return std::make_unique<arc7z::SevenZipLibrary>(platform::Utf8ToWide(CVL_SEVENZIP_PLUGIN));
  }();
  return *library;
}

// The input as a file that lives in memory only, closed when the unpacking is over.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("package", MFD_CLOEXEC)) {
    fuzz::Expect(fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                 "the package can be held in memory");
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// 7z guards its headers with checksums, so nearly every change a fuzzer makes to a header would be
// refused before a single name reached our checks. The input gets them set right, as a writer sets
// them; the items' own checksums stay as they are.
std::string WithHeaderChecksums(std::string bytes) {
  constexpr std::size_t kStartHeaderEnd = 32;
  if (bytes.size() < kStartHeaderEnd || bytes.compare(0, 6, "7z\xBC\xAF\x27\x1C", 6) != 0) return bytes;
  const auto number = [&](std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const auto setChecksum = [&](std::size_t at, std::string_view data) {
    std::string checksum;
    arc7z::test::putLittleEndian(checksum, arc7z::test::crc32(std::string(data)), 4);
    bytes.replace(at, 4, checksum);
  };
  const std::uint64_t offset = number(12);
  const std::uint64_t size = number(20);
  const std::size_t after = bytes.size() - kStartHeaderEnd;
  if (offset <= after && size <= after - offset) {
    setChecksum(28, std::string_view(bytes).substr(kStartHeaderEnd + offset, size));
  }
  setChecksum(8, std::string_view(bytes).substr(12, 20));
  return bytes;
}

bool IsTemporaryName(const std::string& name) {
  return name.size() > 9 && name[0] == '.' && name.ends_with(".cvl-part");
}

void CheckGameFolder(const fs::path& game, mode_t umask) {
  for (auto it = fs::recursive_directory_iterator(game, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    struct stat info;
    fuzz::Expect(::lstat(it->path().c_str(), &info) == 0, "what the unpacking made can be examined");
    fuzz::Expect(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode), "only files and folders are made");
    fuzz::Expect((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0, "no set-id or sticky bit is set");
    fuzz::Expect((info.st_mode & umask & 0777) == 0, "no mode goes beyond the umask");
    fuzz::Expect(!IsTemporaryName(it->path().filename().string()), "no temporary file stays");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const arc7z::SevenZipLibrary& plugin = Plugin();
  const testing_support::TempDir sandbox;
  const fs::path home = sandbox.path() / "home";
  for (const auto& [name, bytes] : kLauncherFiles) testing_support::WriteFile(home / name, bytes);
  testing_support::WriteFile(sandbox.path() / kOutside, "outside");

  arc7z::ArcExtractor extractor(plugin, arc7z::kFormatSevenZip);
  extractor.setProtectedPaths({platform::Utf8ToWide((home / "cvl_qx").string()),
                               platform::Utf8ToWide((home / "uninst").string()),
                               platform::Utf8ToWide((home / "cvl").string())});
  extractor.setCompletionFile(L"cvlclient");
  const MemoryFile package(WithHeaderChecksums(std::string(reinterpret_cast<const char*>(data), size)));
  bool unpacked = true;
  try {
    extractor.extract(platform::Utf8ToWide(package.path()), platform::Utf8ToWide(home.string()));
  } catch (const arc7z::ArcException& e) {
    fuzz::Expect(e.what()[0] != '\0', "a refusal says why");
    unpacked = false;
  }

  std::size_t besideHome = 0;
  for (const auto& entry : fs::directory_iterator(sandbox.path())) besideHome += entry.path() != home;
  fuzz::Expect(besideHome == 1 && testing_support::ReadFile(sandbox.path() / kOutside) == "outside",
               "nothing appears or changes outside the game folder");
  for (const auto& [name, bytes] : kLauncherFiles) {
    fuzz::Expect(testing_support::ReadFile(home / name) == bytes, "the launcher's files stay as they are");
  }
  fuzz::Expect(std::distance(fs::directory_iterator(home / "cvl"), fs::directory_iterator()) == 1,
               "nothing lands in the launcher's data folder");
  fuzz::Expect(unpacked || !fs::exists(home / "cvlclient"), "the client appears only with a whole unpacking");
  const mode_t umask = ::umask(0);
  ::umask(umask);
  CheckGameFolder(home, umask);
  return 0;
}
