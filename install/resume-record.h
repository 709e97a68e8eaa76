#pragma once
// What a later download needs to continue a package file safely, kept in a small file beside it:
// the URL the bytes came from, the server's validator of that file, and its whole length.
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace install {

struct ResumeRecord {
  std::string url;
  std::string validator;
  std::uint64_t total = 0;
  // The file's first bytes known to be on the disk: what lies beyond them may be lost, or zeros,
  // after a power cut, however long the file says it is.
  std::uint64_t flushed = 0;

  bool operator==(const ResumeRecord&) const = default;
};

// The record's file beside `packageFile`.
std::string ResumeRecordPath(const std::string& packageFile);

// Whether `validator` can go back to the server as a header's value: not empty, at most
// kLongestValidator bytes, and no control byte (a CR or LF in it would end the header and begin
// another of the record's choosing).
inline constexpr std::size_t kLongestValidator = 1024;
bool IsSendableValidator(std::string_view validator);

// Nothing when there is no record or it is not one this program wrote. A record that is not a
// regular file is never opened; a pipe, socket or symbolic link there is removed, so that the next
// record can be written in its place. One whose validator could not be sent is refused too; each
// refusal has its line in the log.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& packageFile);

// Replaces the record whole; on any failure no record is left. A URL with a control character,
// or a validator that could not be sent back, cannot be kept. False when no record is left.
bool WriteResumeRecord(const std::string& packageFile, const ResumeRecord& record);

void RemoveResumeRecord(const std::string& packageFile);

// What an earlier download of `url` left in `packageFile` that a new one may continue: a regular
// file no longer than the whole, whose record names the same URL and a validator to ask for the
// same version by, up to what the record says was flushed when that is short of the whole; the
// file is cut down to that. Nothing otherwise.
struct KeptPart {
  ResumeRecord record;
  std::uint64_t bytes = 0;
};
std::optional<KeptPart> FindKeptPart(const std::string& packageFile, const std::string& url);

}  // namespace install
