#include "install/resume-record.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/atomic-write.h"
#include "platform/durable.h"
#include "platform/file.h"
#include "util/cvlog/main-logger.h"

namespace install {
namespace {

// Far more than a URL of the configuration's 1 MiB could need is never read.
constexpr std::size_t kLongestRecord = 2 << 20;

constexpr std::string_view kUrl = "url ";
constexpr std::string_view kValidator = "validator ";
constexpr std::string_view kTotal = "total ";
constexpr std::string_view kFlushed = "flushed ";

bool ReadNumber(std::string_view text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

bool Printable(std::string_view value) {
  return std::none_of(value.begin(), value.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The rest of the line that begins at `at` with `key`, moving `at` past its line end.
std::optional<std::string_view> Field(std::string_view text, std::size_t& at, std::string_view key) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos || text.substr(at, key.size()) != key) return std::nullopt;
  const std::string_view value = text.substr(at + key.size(), end - at - key.size());
  at = end + 1;
  return value;
}

}  // namespace

std::string ResumeRecordPath(const std::string& packageFile) { return packageFile + ".resume"; }

bool IsSendableValidator(std::string_view validator) {
  return !validator.empty() && validator.size() <= kLongestValidator && Printable(validator);
}

std::optional<ResumeRecord> ReadResumeRecord(const std::string& packageFile) {
  const std::string path = ResumeRecordPath(packageFile);
  const auto status = platform::StatusOf(path, platform::LinkPolicy::kNoFollow);
  if (!status) return std::nullopt;
  // Opening a pipe would wait for a writer that never comes. A device is not the launcher's to
  // remove; the next record's rename replaces anything else there.
  if (!status->isRegular) {
    if (status->isDevice || status->isDirectory) {
      LOG_MAIN("resume record refused: not a regular file");
    } else {
      LOG_MAIN("resume record refused: not a regular file, removed");
      platform::RemoveFile(path);
    }
    return std::nullopt;
  }
  platform::File file;
  // What was checked above may have been replaced since.
  if (!file.openRegularForReading(path)) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() <= kLongestRecord) {
    const auto count = file.read(buffer, sizeof buffer);
    if (!count) return std::nullopt;
    if (*count == 0) break;
    text.append(buffer, *count);
  }
  std::size_t at = 0;
  const auto url = Field(text, at, kUrl);
  const auto validator = Field(text, at, kValidator);
  const auto total = Field(text, at, kTotal);
  // A record without the count of flushed bytes (an older launcher's) vouches for none of them.
  const auto flushed = Field(text, at, kFlushed);
  if (!url || !validator || !total || !flushed || at != text.size()) return std::nullopt;
  if (!IsSendableValidator(*validator)) {
    LOG_MAIN("resume record refused: its validator cannot be sent back");
    return std::nullopt;
  }
  ResumeRecord record{std::string(*url), std::string(*validator)};
  if (!ReadNumber(*total, record.total) || !ReadNumber(*flushed, record.flushed)) return std::nullopt;
  return record;
}

bool WriteResumeRecord(const std::string& packageFile, const ResumeRecord& record) {
  if (!Printable(record.url) || !IsSendableValidator(record.validator)) {
    RemoveResumeRecord(packageFile);
    return false;
  }
  const std::string text = std::string(kUrl) + record.url + "\n" + std::string(kValidator) + record.validator + "\n" +
                           std::string(kTotal) + std::to_string(record.total) + "\n" + std::string(kFlushed) +
                           std::to_string(record.flushed) + "\n";
  const std::string path = ResumeRecordPath(packageFile);
  platform::Error error;
  if (platform::WriteFileAtomically(path, text, platform::FileAccess::kPlain, &error)) return true;
  LOG_MAIN("resume record not written: ", path, ": ", error.message);
  // An older record would claim the file for another version of the package.
  RemoveResumeRecord(packageFile);
  return false;
}

void RemoveResumeRecord(const std::string& packageFile) { platform::RemoveFile(ResumeRecordPath(packageFile)); }

std::optional<KeptPart> FindKeptPart(const std::string& packageFile, const std::string& url) {
  auto record = ReadResumeRecord(packageFile);
  const auto status = platform::StatusOf(packageFile, platform::LinkPolicy::kNoFollow);
  // A download over several connections writes pieces ahead of its contiguous start, and may
  // leave a file as long as the whole, never longer: only the start the record vouches for is kept.
  if (!record || record->url != url || !IsSendableValidator(record->validator) || !status || !status->isRegular ||
      status->size > record->total) {
    return std::nullopt;
  }
  const std::uint64_t kept = std::min(status->size, record->flushed);
  if (kept == 0 || kept >= record->total) return std::nullopt;
  if (kept < status->size && !platform::TruncateFile(packageFile, kept)) return std::nullopt;
  return KeptPart{std::move(*record), kept};
}

}  // namespace install
