#include "arc7z/file-utils.h"

#include <filesystem>
#include <vector>

#include "arc7z/arc-exception.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/path-key.h"

namespace arc7z {
namespace {

constexpr Int64 kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in 100-ns ticks since 1601

bool isFolderPath(const std::string& path) {
  const auto status = platform::StatusOf(path, platform::LinkPolicy::follow);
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
    if (isPathSeparator(static_cast<wchar_t>(path[i - 1]))) return i - 1;
  }
  return std::basic_string_view<Char>::npos;
}

// The length of the root that begins `path` ("/", or on Windows "C:/", "C:" or "//server/"), by
// the system's own rules; 0 for a relative path.
std::size_t rootPathLength(std::string_view path) {
  // A root spans the first two names at most, so only they are handed to the parser.
  std::size_t end = 0;
  for (int names = 0; names < 2; ++names) {
    while (end < path.size() && isPathSeparator(static_cast<unsigned char>(path[end]))) ++end;
    while (end < path.size() && !isPathSeparator(static_cast<unsigned char>(path[end]))) ++end;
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
  if (path_.size() > 1 && isPathSeparator(path_.back())) {
    const auto status = platform::StatusOf(platform::WideToUtf8(path_), platform::LinkPolicy::follow);
    if (!status || status->isDirectory) path_.pop_back();
  }
  const auto status = platform::StatusOf(platform::WideToUtf8(path_), platform::LinkPolicy::follow);
  if (!status) {
    throw ArcException(L"Invalid path '" + path_ + L"'!", ArcException::SystemError{platform::LastErrorNumber()});
  }
  data_ = findDataFrom(*status, path_);
}

bool createFolderChain(const std::wstring& path) {
  std::string full = platform::WideToUtf8(path);
  if (isFolderPath(full)) return true;
  if (full == "/") return true;
  if (!full.empty() && isPathSeparator(full.back())) full.pop_back();

  // Walk up while a level's parent is missing, then make the cut-off levels below it. A level
  // refused for any other reason (a path or name too long, no permission) ends the walk: no level
  // above it would help, and stepping up through tens of thousands of levels, each a path of its
  // own, would take time and memory in their square.
  std::string current = full;
  std::vector<std::size_t> missingLengths;
  while (!platform::MakeDirectory(current)) {
    const platform::ErrorKind error = platform::LastErrorKind();
    if (error == platform::ErrorKind::alreadyExists) {
      if (isFolderPath(current)) break;
      platform::SetLastErrorKind(platform::ErrorKind::alreadyExists);
      return false;
    }
    const auto cut = lastPathSeparator(current);
    if (error != platform::ErrorKind::notFound || cut == std::string::npos || cut == 0) return false;
    missingLengths.push_back(current.size());
    current.erase(cut);
  }
  for (auto length = missingLengths.rbegin(); length != missingLengths.rend(); ++length) {
    if (!platform::MakeDirectory(full.substr(0, *length))) return false;
  }
  return true;
}

bool deleteFileForce(const std::wstring& path) {
  const std::string target = platform::WideToUtf8(path);
  const auto status = platform::StatusOf(target, platform::LinkPolicy::noFollow);
  if (!status) return false;
  if (status->isDirectory) {
    platform::SetLastErrorKind(platform::ErrorKind::isDirectory);
    return false;
  }
  // Unlinking needs no write permission on the file itself, so a read-only file's mode is left
  // alone: changing it would also change every other hard link to it.
  return platform::RemoveFile(target);
}

bool findFileInfo(const std::wstring& path, FileItem& entry) {
  const auto status = platform::StatusOf(platform::WideToUtf8(path), platform::LinkPolicy::noFollow);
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
    while (end < path.size() && !isPathSeparator(static_cast<unsigned char>(path[end]))) ++end;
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
