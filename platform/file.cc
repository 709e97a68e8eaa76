/*
 * Moves a File's handle from one object to another, and makes a folder together with any missing
 * parents. A moved-from File holds kNoFileHandle, so its destructor closes nothing.
 * MakeFolderChain first walks up, remembering the length of each level it cut off, then makes
 * those levels from the top down.
 */
#include "platform/file.h"

#include <utility>
#include <vector>

#include "platform/file-names.h"

namespace platform {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoFileHandle)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The self-check matters: without it, close() would shut the handle that is about to be taken.
    close();
    handle_ = std::exchange(other.handle_, kNoFileHandle);
  }
  return *this;
}

bool MakeFolderChain(const std::string& path, FolderAccess access, Error* error) {
  std::string current = path;
  while (current.size() > 1 && IsFolderSeparator(current.back())) current.pop_back();
  // Walk up while a level's parent is missing, then make the levels cut off below it.
  std::vector<std::size_t> missing;
  Error failure;
  // For "a/b/c" where only "a" exists, missing becomes {5, 3} and the walk stops at "a". Then
  // "a/b" is made, then "a/b/c".
  while (!MakeDirectory(current, access, &failure)) {
    if (failure.kind == ErrorKind::kAlreadyExists) {
      if (IsDirectory(current)) break;
      if (error != nullptr) *error = failure;
      return false;
    }
    std::size_t cut = current.size();
    while (cut > 0 && !IsFolderSeparator(current[cut - 1])) --cut;
    // A cut of 1 or less means there is no parent left to try: the name has no separator, or only
    // a leading one.
    if (failure.kind != ErrorKind::kNotFound || cut <= 1) {
      if (error != nullptr) *error = failure;
      return false;
    }
    missing.push_back(current.size());
    current.erase(cut - 1);
  }
  // Another thread making the same chain may make a level first.
  for (auto length = missing.rbegin(); length != missing.rend(); ++length) {
    const std::string level = path.substr(0, *length);
    if (!MakeDirectory(level, access, &failure) && (failure.kind != ErrorKind::kAlreadyExists || !IsDirectory(level))) {
      if (error != nullptr) *error = failure;
      return false;
    }
  }
  return true;
}

}  // namespace platform
