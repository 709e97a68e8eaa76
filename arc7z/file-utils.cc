#include "arc7z/file-utils.h"

#include <filesystem>

#include "arc7z/arc-exception.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"

namespace arc7z {
namespace {

constexpr Int64 kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in 100-ns ticks since 1601

bool isFolderPath(const std::string& path) {
  const auto status = platform::StatusOf(path, platform::LinkPolicy::kFollow);
  return status && status->isDirectory;
}

FileFindData findDataFrom(const platform::FileStatus& status, const std::wstring& path) {
  FileFindData data;
  data.attributes = attributesOf(status);
  data.creationTime = fileTimeFromNanoseconds(status.changeTime);
  data.lastAccessTime = fileTimeFromNanoseconds(status.accessTime);
  data.lastWriteTime = fileTimeFromNanoseconds(status.modificationTime);
  data.size = status.isDirectory ? 0 : status.size;
  data.fileName = fileName(path, true);
  return data;
}

template <class Char>
std::size_t lastSeparatorIn(std::basic_string_view<Char> path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (platform::IsFolderSeparator(static_cast<wchar_t>(path[i - 1]))) return i - 1;
  }
  return std::basic_string_view<Char>::npos;
}

// The length of the root that begins `path` ("/", or on Windows "C:/", "C:" or "//server/"), by
// the system's own rules; 0 for a relative path.
std::size_t rootPathLength(std::string_view path) {
  // A root spans the first two names at most, so only they are handed to the parser.
  std::size_t end = 0;
  for (int names = 0; names < 2; ++names) {
    while (end < path.size() && platform::IsFolderSeparator(static_cast<unsigned char>(path[end]))) ++end;
    while (end < path.size() && !platform::IsFolderSeparator(static_cast<unsigned char>(path[end]))) ++end;
  }
  const std::filesystem::path prefix(std::u8string(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(end)));
  return prefix.root_path().u8string().size();
}

}  // namespace

UInt32 attributesFromMode(UInt32 mode) {
  const bool folder = (mode & 0170000) == 0040000;
  UInt32 attributes = folder ? kAttribDirectory : kAttribArchive;
  if ((mode & 0222) == 0) attributes |= kAttribReadOnly;
  return attributes | kAttribUnixExtension | ((mode & 0xFFFF) << 16);
}

UInt32 attributesOf(const platform::FileStatus& status) {
  // The archive format keeps the POSIX file-type bits beside the permission bits.
  constexpr UInt32 kFolder = 0040000, kRegular = 0100000, kSymlink = 0120000;
  const UInt32 type = status.isDirectory ? kFolder : status.isSymlink ? kSymlink : status.isRegular ? kRegular : 0;
  return attributesFromMode(type | status.permissions);
}

FILETIME fileTimeFromNanoseconds(Int64 unixNanoseconds) {
  Int64 ticks = unixNanoseconds / 100;
  if (unixNanoseconds % 100 < 0) --ticks;
  const auto value = static_cast<UInt64>(ticks + kUnixEpochTicks);
  return FILETIME{static_cast<UInt32>(value), static_cast<UInt32>(value >> 32)};
}

Int64 nanosecondsFromFileTime(FILETIME time) {
  const UInt64 ticks = (static_cast<UInt64>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<Int64>(ticks) - kUnixEpochTicks) * 100;
}

FileItem::FileItem(std::wstring path, std::wstring inArchivePath)
    : path_(std::move(path)), inArchivePath_(std::move(inArchivePath)) {
  // "dir/" names the folder itself.
  if (path_.size() > 1 && platform::IsFolderSeparator(path_.back())) {
    const auto status = platform::StatusOf(platform::WideToUtf8(path_), platform::LinkPolicy::kFollow);
    if (!status || status->isDirectory) path_.pop_back();
  }
  platform::Error error;
  const auto status = platform::StatusOf(platform::WideToUtf8(path_), platform::LinkPolicy::kFollow, &error);
  if (!status) throw ArcException(L"Invalid path '" + path_ + L"'!", ArcException::SystemError{error.code});
  data_ = findDataFrom(*status, path_);
}

bool createFolderChain(const std::wstring& path, platform::Error* error) {
  const std::string folder = platform::WideToUtf8(path);
  return isFolderPath(folder) || platform::MakeFolderChain(folder, platform::FolderAccess::kEveryone, error);
}

bool deleteFileForce(const std::wstring& path) {
  const std::string target = platform::WideToUtf8(path);
  const auto status = platform::StatusOf(target, platform::LinkPolicy::kNoFollow);
  if (!status) return false;
  if (status->isDirectory) return false;
  // Unlinking needs no write permission on the file itself, so a read-only file's mode is left
  // alone: changing it would also change every other hard link to it.
  return platform::RemoveFile(target);
}

bool findFileInfo(const std::wstring& path, FileItem& entry) {
  const auto status = platform::StatusOf(platform::WideToUtf8(path), platform::LinkPolicy::kNoFollow);
  if (!status) return false;
  entry = FileItem();
  entry.path_ = path;
  entry.data_ = findDataFrom(*status, path);
  return true;
}

std::size_t lastPathSeparator(std::wstring_view path) { return lastSeparatorIn(path); }

std::size_t lastPathSeparator(std::string_view path) { return lastSeparatorIn(path); }

std::optional<std::string> resolvedPath(const std::string& path) {
  if (auto canonical = platform::CanonicalPath(path.empty() ? "." : path)) return canonical;
  // Level by level from the root down, in one pass over the text: each level that exists is
  // resolved, and from the first that does not the rest is taken as written.
  const std::size_t rootLength = rootPathLength(path);
  std::optional<std::string> resolved = platform::CanonicalPath(rootLength == 0 ? "." : path.substr(0, rootLength));
  if (!resolved) return std::nullopt;  // a root that is not there
  bool levelsExist = true;
  for (std::size_t start = rootLength; start < path.size();) {
    std::size_t end = start;
    while (end < path.size() && !platform::IsFolderSeparator(static_cast<unsigned char>(path[end]))) ++end;
    const std::string_view name = std::string_view(path).substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // The resolved part has no links left: its parent is what the text says.
      const std::size_t cut = resolved->rfind('/');
      if (cut != std::string::npos && cut + 1 < resolved->size()) {
        resolved->erase(cut + 1 == rootPathLength(*resolved) ? cut + 1 : cut);
      }
      continue;
    }
    if (!resolved->ends_with('/')) *resolved += '/';
    *resolved += name;
    if (!levelsExist) continue;
    if (auto canonical = platform::CanonicalPath(*resolved)) {
      *resolved = std::move(*canonical);
    } else {
      levelsExist = false;
    }
  }
  return resolved;
}

std::string placeBelow(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool isPlaceWithin(const std::string& placeText, const std::string& folderText) {
  // By the file system's name rules: on Windows "UNINST.EXE" is the launcher's uninst.exe.
  const std::string place = platform::PathKey(placeText), folder = platform::PathKey(folderText);
  return place == folder || (place.size() > folder.size() && place.starts_with(folder) &&
                             (place[folder.size()] == '/' || folder.ends_with('/')));
}

std::wstring fileName(const std::wstring& path, bool withExtension) {
  const auto separator = path.find_last_of(L"/\\");
  std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  if (!withExtension) {
    const auto dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
  }
  return name;
}

}  // namespace arc7z
