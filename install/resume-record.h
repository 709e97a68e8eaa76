#pragma once
// What a later download needs to continue a package file safely, kept in a small file beside it:
// the URL the bytes came from, the server's validator of that file, and its whole length.
#include <cstdint>
#include <optional>
#include <string>

struct ResumeRecord {
  std::string url;
  std::string validator;
  std::uint64_t total = 0;

  bool operator==(const ResumeRecord&) const = default;
};

// The record's file beside `packageFile`.
std::string ResumeRecordPath(const std::string& packageFile);

// Nothing when there is no record or it is not one this program wrote.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& packageFile);

// Replaces the record whole; on any failure no record is left. A value with a line end or another control character
// cannot be kept (nor sent back to the server). False when no record is left.
bool WriteResumeRecord(const std::string& packageFile, const ResumeRecord& record);

void RemoveResumeRecord(const std::string& packageFile);
