/*
 * Parses a statistics report body and judges it twice. Its form is checked against the launcher's
 * ten fields, in order and with their fixed values. Its sign is checked against an MD5 digest of
 * the udid joined with kSigningKey. CheckReport splits the body, picks out the named values, then
 * calls FormProblem and ExpectedSignature; problem holds the first fault found, the form's before
 * the signature's.
 */
#include "tools/demo/report-check.h"

#include <array>

#include "telemetry/md5.h"

namespace demo {
namespace {

// The launcher's field order, and the fixed value of each field that has one (nullptr: any).
struct ExpectedField {
  std::string_view key;
  const char* fixed;
};
constexpr std::array<ExpectedField, 10> kFields{{
    {"type", nullptr},
    {"device_model", "d"},
    {"os_ver", "o"},
    {"os_name", nullptr},
    {"mac_addr", nullptr},
    {"udid", nullptr},
    {"app_ver", "1.0.0"},
    {"network", "wifi"},
    {"platform_tag", "flash_launch"},
    {"sign", nullptr},
}};

// Upper-case digits fail here, so a digest that is right in every other way is still refused in
// form.
bool IsLowerHexDigest(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string FormProblem(const ReportCheck& r) {
  // Checks run in a fixed order and stop at the first fault: the field count, then each name in
  // turn, then fixed values, then the sign's format.
  if (r.fields.size() != kFields.size()) {
    return "expected " + std::to_string(kFields.size()) + " fields, got " + std::to_string(r.fields.size());
  }
  for (size_t i = 0; i < kFields.size(); ++i) {
    const auto& [key, value] = r.fields[i];
    if (key != kFields[i].key) {
      return "field " + std::to_string(i + 1) + " is \"" + key + "\", expected \"" + std::string(kFields[i].key) + "\"";
    }
    if (kFields[i].fixed && value != kFields[i].fixed) {
      // For a body with network=lan this gives "network=lan, expected wifi".
      return key + "=" + value + ", expected " + kFields[i].fixed;
    }
  }
  if (!IsLowerHexDigest(r.sign)) return "sign is not 32 lower-case hexadecimal digits";
  return {};
}

}  // namespace

// The udid is hashed as sent, with no decoding, so a percent-encoded id yields a different digest.
std::string ExpectedSignature(std::string_view udid) {
  std::string joined(udid);
  joined += kSigningKey;
  telemetry::MD5 md5;
  md5.Update(joined);
  return md5.HexDigest();
}

ReportCheck CheckReport(std::string_view body) {
  ReportCheck r;
  size_t start = 0;
  // An empty body gives no fields at all; otherwise a trailing '&' adds one last empty field, and
  // "a=1&b" gives (a, 1) and (b, "").
  while (start <= body.size() && !body.empty()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view field = body.substr(start, end - start);
    size_t eq = field.find('=');
    if (eq == std::string_view::npos) {
      r.fields.emplace_back(std::string(field), std::string());
    } else {
      // The split is at the first '=', so "x=y=z" keeps "y=z" as its value; nothing is
      // URL-decoded.
      r.fields.emplace_back(std::string(field.substr(0, eq)), std::string(field.substr(eq + 1)));
    }
    start = end + 1;
  }
  // The named values are taken from their first occurrence even when the form is wrong, so that
  // the record shows what a faulty report did carry.
  for (auto& [key, value] : r.fields) {
    std::string* slot = key == "type"       ? &r.type
                        : key == "udid"     ? &r.udid
                        : key == "sign"     ? &r.sign
                        : key == "os_name"  ? &r.os_name
                        : key == "mac_addr" ? &r.mac_addr
                                            : nullptr;
    // A slot is filled only while it is empty, so the first non-empty value of a repeated key
    // wins.
    if (slot && slot->empty()) *slot = value;
  }
  r.problem = FormProblem(r);
  r.well_formed = r.problem.empty();
  // Judged apart from the form, so a report with an extra field can still carry a valid signature.
  r.signature_valid = !r.udid.empty() && r.sign == ExpectedSignature(r.udid);
  if (r.problem.empty() && !r.signature_valid) {
    r.problem = r.udid.empty() ? "no udid" : "sign does not match MD5 of udid + key";
  }
  return r;
}

}  // namespace demo
