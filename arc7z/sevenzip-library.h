#pragma once
// The loaded 7-Zip plug-in and its object factory.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "arc7z/sevenzip.h"
#include "platform/dynamic-library.h"

namespace arc7z {

struct ArcFormat;

class SevenZipLibrary {
 public:
  // Loads the plug-in at `path` or throws ArcException; a plug-in whose interfaces are laid out
  // otherwise than this layer declares them is unloaded again and refused. The plug-in decides
  // at load time whether unflagged zip names are UTF-8, by the locale the process selected at
  // start-up (platform::SelectUtf8Locale); the locale is not changed here, as that is not safe
  // beside other threads.
  explicit SevenZipLibrary(const std::wstring& path);
  // The size of the file that a carried plug-in replaced; nothing when there was none.
  using ReplacedHook = std::function<void(std::optional<std::uint64_t> foundSize)>;
  // The launcher's own plug-in: the file at `path` is loaded only when it holds exactly
  // `carried`, and the file loaded is the one compared. A file that holds anything else, or
  // none, is first replaced by `carried` (atomically: a write that fails leaves what was there
  // and loads nothing), and `replaced` is told once the new file is in place. Throws
  // ArcException when the file cannot be replaced, does not hold `carried` after the
  // replacement, or does not load.
  SevenZipLibrary(const std::wstring& path, std::span<const unsigned char> carried, const ReplacedHook& replaced);
  SevenZipLibrary(const SevenZipLibrary&) = delete;
  SevenZipLibrary& operator=(const SevenZipLibrary&) = delete;
  virtual ~SevenZipLibrary();

  // A new archive object (one reference, the caller's) for the format, or throws.
  IInArchive* newInArchive(const ArcFormat& format) const;

 private:
  // CreateObject and the interface check of the loaded module; unloads it again and throws when
  // either fails.
  void bindCreateObject();

  platform::DynamicLibrary module_;
  CreateObjectFunc createObject_ = nullptr;
};

}  // namespace arc7z
