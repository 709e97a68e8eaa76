#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/atomic-write.h"
#include "platform/desktop.h"
#include "platform/file.h"

namespace platform {

namespace {

// The file of a root, in the text form of a registry export:
//   [SOFTWARE\Vendor\Key]
//   "name"=dword:00002710
//   "other"="text with \" and \\ escaped"
struct Value {
  std::string name;
  bool isDword = false;
  std::uint32_t dword = 0;
  std::string text;
};

// The name as it compares: ASCII letters in lower case.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Items in the order they were added, found by name without regard to ASCII case in constant
// time: a root of many keys, or a key of many values, is read and written in time linear in its
// size.
template <class Item, std::string Item::*Name>
class NamedList {
 public:
  Item* Find(std::string_view name) {
    const auto found = index_.find(Folded(name));
    return found == index_.end() ? nullptr : &items_[found->second];
  }
  Item& Add(Item item) {
    index_.emplace(Folded(item.*Name), items_.size());
    return items_.emplace_back(std::move(item));
  }
  void Remove(std::string_view name) {
    const auto found = index_.find(Folded(name));
    if (found == index_.end()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(found->second));
    index_.clear();
    for (size_t i = 0; i < items_.size(); ++i) index_.emplace(Folded(items_[i].*Name), i);
  }
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
  std::unordered_map<std::string, size_t> index_;
};

struct Key {
  std::string path;
  NamedList<Value, &Value::name> values;
};

using Hive = NamedList<Key, &Key::path>;

constexpr size_t kMaxKeyNameLength = 255;

// `result` after `*error`, when given, is set to the system's error `code`: for the failures the
// store finds itself (a bad key path, a missing key, a root file it cannot parse).
template <class Result>
Result FailedWith(int code, Result result, Error* error) {
  if (error != nullptr) *error = SystemError(code);
  return result;
}
// The launcher keeps one value in a root; a file far beyond that is not one it wrote, and reading
// it would hold up the start.
constexpr off_t kMaxRootFileSize = 1 << 20;

bool IsValidKeyPath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) return false;
    }
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool HasSubkeys(const Hive& hive, std::string_view path) {
  const std::string folded = Folded(path);
  return std::any_of(hive.Items().begin(), hive.Items().end(), [&](const Key& key) {
    return key.path.size() > path.size() + 1 && key.path[path.size()] == '\\' &&
           Folded(std::string_view(key.path).substr(0, path.size())) == folded;
  });
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at `i`, leaving `i` after its closing quote.
std::optional<std::string> Unquote(std::string_view line, size_t& i) {
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) return std::nullopt;
    if (line[i] == '"' || line[i] == '\\') {
      out += line[i];
    } else if (line[i] == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 && HexDigit(line[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Value> ParseValue(std::string_view line) {
  size_t i = 0;
  Value value;
  auto name = Unquote(line, i);
  if (!name || i >= line.size() || line[i] != '=') return std::nullopt;
  value.name = std::move(*name);
  const std::string_view data = line.substr(i + 1);
  constexpr std::string_view kDword = "dword:";
  if (data.starts_with(kDword)) {
    const std::string_view digits = data.substr(kDword.size());
    if (digits.size() != 8) return std::nullopt;
    for (char c : digits) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value.dword = value.dword * 16 + static_cast<std::uint32_t>(digit);
    }
    value.isDword = true;
    return value;
  }
  size_t j = 0;
  auto text = Unquote(data, j);
  if (!text || j != data.size()) return std::nullopt;
  value.text = std::move(*text);
  return value;
}

// On failure `lineNumber` is the line that could not be read.
std::optional<Hive> ParseHive(std::string_view text, int& lineNumber) {
  Hive hive;
  Key* current = nullptr;
  lineNumber = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return std::nullopt;
      const std::string_view path = line.substr(1, line.size() - 2);
      if (!IsValidKeyPath(path)) return std::nullopt;
      current = hive.Find(path);
      if (current == nullptr) current = &hive.Add(Key{std::string(path), {}});
      continue;
    }
    auto value = ParseValue(line);
    if (!value || current == nullptr) return std::nullopt;
    if (Value* existing = current->values.Find(value->name)) {
      *existing = std::move(*value);
    } else {
      current->values.Add(std::move(*value));
    }
  }
  return hive;
}

std::string FormatHive(const Hive& hive, std::string_view rootName) {
  std::string out = "; Corvela registry, " + std::string(rootName) + "\n";
  for (const Key& key : hive.Items()) {
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const Value& value : key.values.Items()) {
      out += Quote(value.name);
      out += '=';
      if (value.isDword) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value.dword));
        out += "dword:";
        out += digits;
      } else {
        out += Quote(value.text);
      }
      out += '\n';
    }
  }
  return out;
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string RootFile(RegistryRoot root) { return RegistryDirectory() + "/" + RootName(root) + ".reg"; }

// The text of a root file: empty for a missing one, nothing for one that cannot be read or is
// too large to be one the launcher wrote.
std::optional<std::string> ReadRootFile(const std::string& file, Error* error) {
  // Not blocking: a pipe at the root file's place must not hold up the start either.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? std::optional<std::string>(std::in_place) : FailWithSystemError(std::nullopt, error);
  std::optional<std::string> text;
  struct stat info;
  int failure = 0;
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (!S_ISREG(info.st_mode)) {
    failure = EINVAL;
  } else {
    if (info.st_size > kMaxRootFileSize) {
      failure = EFBIG;
      std::fprintf(stderr, "registry: %s holds %lld bytes, more than the %lld a root may; the file is left as it is\n",
                   file.c_str(), static_cast<long long>(info.st_size), static_cast<long long>(kMaxRootFileSize));
    } else {
      text.emplace(static_cast<size_t>(info.st_size), '\0');
      // Up to the size seen: a file cut meanwhile ends where it ends.
      size_t done = 0;
      bool failed = false;
      while (done < text->size() && !failed) {
        const ssize_t got = ::read(fd, text->data() + done, text->size() - done);
        if (got == 0) break;
        if (got > 0) done += static_cast<size_t>(got);
        failed = got < 0 && errno != EINTR;
      }
      if (failed) {
        failure = errno;
        text.reset();
      } else {
        text->resize(done);
      }
    }
  }
  ::close(fd);
  if (!text) return FailedWith(failure, text, error);
  return text;
}

// A missing file is an empty root; a file that cannot be read or parsed is nothing.
std::optional<Hive> LoadHive(const std::string& file, Error* error) {
  const auto text = ReadRootFile(file, error);
  if (!text) return std::nullopt;
  int lineNumber = 0;
  auto hive = ParseHive(*text, lineNumber);
  if (!hive) {
    // Every change to this root now fails; say why once per attempt, where a user can see it.
    std::fprintf(stderr, "registry: %s line %d cannot be read; the file is left as it is\n", file.c_str(), lineNumber);
    return FailedWith(EBADMSG, hive, error);
  }
  return hive;
}

// Runs `change` on the root's contents under the root's lock and stores them when it reports a
// change. `change` returns the errno number of its refusal, or 0; it sets `changed` when there is
// something to store.
bool UpdateHive(RegistryRoot root, Error* error, const std::function<int(Hive&, bool& changed)>& change) {
  const std::string directory = RegistryDirectory();
  if (!MakeFolderChain(directory, FolderAccess::kOwnerOnly, error)) return false;
  const std::string file = RootFile(root);
  // A lock file of its own: the root file is replaced on every change, and a lock on a replaced
  // file guards nothing.
  const int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return FailWithSystemError(false, error);
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      KeepSystemError(error);
      ::close(lock);
      return false;
    }
  }
  bool ok = false;
  if (auto hive = LoadHive(file, error)) {
    bool changed = false;
    const int refused = change(*hive, changed);
    ok = refused == 0 || FailedWith(refused, false, error);
    if (ok && changed) ok = WriteFileAtomically(file, FormatHive(*hive, RootName(root)), FileAccess::kOwnerOnly, error);
  }
  ::close(lock);  // releases the lock
  return ok;
}

bool SetValue(RegistryRoot root, const std::string& path, Value value, Error* error) {
  return UpdateHive(root, error, [&](Hive& hive, bool& changed) {
    Key* key = hive.Find(path);
    if (key == nullptr) return ENOENT;
    if (Value* existing = key->values.Find(value.name)) {
      value.name = existing->name;  // the name keeps the case it was first written with
      *existing = std::move(value);
    } else {
      key->values.Add(std::move(value));
    }
    changed = true;
    return 0;
  });
}

std::optional<Value> GetValue(RegistryRoot root, const std::string& path, std::string_view name) {
  auto hive = LoadHive(RootFile(root), nullptr);
  if (!hive) return std::nullopt;
  Key* key = hive->Find(path);
  if (key == nullptr) return std::nullopt;
  Value* value = key->values.Find(name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

}  // namespace

std::string RegistryDirectory() {
  if (const char* directory = std::getenv("CVL_REGISTRY_DIR"); directory != nullptr && *directory != '\0') {
    return directory;
  }
  return ConfigHome() + "/corvela/registry";
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view path, Error* error) {
  if (!IsValidKeyPath(path)) return FailedWith(EINVAL, std::optional<RegistryKey>(), error);
  auto hive = LoadHive(RootFile(root), error);
  if (!hive) return std::nullopt;
  const Key* key = hive->Find(path);
  if (key == nullptr) return FailedWith(ENOENT, std::optional<RegistryKey>(), error);
  return RegistryKey(root, key->path);
}

std::optional<RegistryKey> RegistryKey::Create(RegistryRoot root, std::string_view path, Error* error) {
  if (!IsValidKeyPath(path)) return FailedWith(EINVAL, std::optional<RegistryKey>(), error);
  std::string stored;
  const bool ok = UpdateHive(root, error, [&](Hive& hive, bool& changed) {
    // Every key above the new one exists too; each keeps the case it already has.
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
      const std::string_view prefix = path.substr(0, end);
      if (const Key* key = hive.Find(prefix)) {
        stored = key->path;
      } else {
        stored = stored.empty() ? std::string(prefix) : stored + "\\" + std::string(prefix.substr(stored.size() + 1));
        hive.Add(Key{stored, {}});
        changed = true;
      }
      if (end == std::string_view::npos) return 0;
    }
  });
  if (!ok) return std::nullopt;
  return RegistryKey(root, stored);
}

bool RegistryKey::SetDword(std::string_view name, std::uint32_t value, Error* error) const {
  return SetValue(root_, path_, Value{std::string(name), true, value, {}}, error);
}

bool RegistryKey::SetString(std::string_view name, std::string_view value, Error* error) const {
  return SetValue(root_, path_, Value{std::string(name), false, 0, std::string(value)}, error);
}

std::optional<std::uint32_t> RegistryKey::GetDword(std::string_view name) const {
  auto value = GetValue(root_, path_, name);
  if (!value || !value->isDword) return std::nullopt;
  return value->dword;
}

std::optional<std::string> RegistryKey::GetString(std::string_view name) const {
  auto value = GetValue(root_, path_, name);
  if (!value || value->isDword) return std::nullopt;
  return value->text;
}

bool DeleteRegistryKey(RegistryRoot root, std::string_view path, Error* error) {
  // A key that is not there needs no lock, and no registry folder made for it.
  if (!RegistryKey::Open(root, path, error)) return false;
  return UpdateHive(root, error, [&](Hive& hive, bool& changed) {
    if (hive.Find(path) == nullptr) return ENOENT;
    if (HasSubkeys(hive, path)) return ENOTEMPTY;
    hive.Remove(path);
    changed = true;
    return 0;
  });
}

}  // namespace platform
