/*
 * Writes the demo server's record as one JSON object per line and reads it back into a summary.
 * Each public Record method takes the mutex and passes its fields to Append, which stamps the time
 * and writes the line. Lines from concurrent handlers therefore never interleave, and event
 * numbers follow file order. Summarize parses the file line by line, sorts events, downloads and
 * parts by kind, and prints them in that order.
 */
#include "tools/demo/record.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <stdexcept>

using nlohmann::ordered_json;

namespace demo {

// Opened in append mode, so an existing record keeps its lines and new ones follow them.
Record::Record(const std::filesystem::path& path) : file_(path, std::ios::app | std::ios::binary) {
  if (!file_) throw std::runtime_error("cannot open the record file " + path.string());
}

// Callers must hold mutex_; every public method locks it before calling here.
void Record::Append(const ordered_json& fields) {
  ordered_json line;
  // kind is set first and skipped in the loop, so every line begins with kind and then t_ms
  // whatever order the caller's fields come in; ordered_json keeps insertion order.
  line["kind"] = fields["kind"];
  line["t_ms"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  for (auto& [key, value] : fields.items()) {
    if (key != "kind") line[key] = value;
  }
  // Posted bodies may hold any bytes; replacing invalid UTF-8 keeps every line valid JSON.
  file_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Flushing each line lets a reader of the file see it at once, as the tests' polling relies on.
  file_.flush();
}

void Record::Request(std::string_view method, std::string_view target, int status, std::string_view host) {
  std::lock_guard lock(mutex_);
  Append({{"kind", "request"}, {"method", method}, {"target", target}, {"status", status}, {"host", host}});
}

int Record::Event(const ReportCheck& r, std::string_view body) {
  std::lock_guard lock(mutex_);
  // Incremented under the lock, so sequence numbers are unique and rise in the file's order.
  ++events_;
  Append({{"kind", "event"},
          {"seq", events_},
          {"type", r.type},
          {"signature_valid", r.signature_valid},
          {"well_formed", r.well_formed},
          {"problem", r.problem},
          {"udid", r.udid},
          {"sign", r.sign},
          {"os_name", r.os_name},
          {"mac_addr", r.mac_addr},
          {"body", body}});
  return events_;
}

void Record::Download(std::string_view target, std::string_view range, std::uint64_t first, std::uint64_t bytes,
                      std::uint64_t size, bool complete, double ms) {
  std::lock_guard lock(mutex_);
  Append({{"kind", "download"},
          {"target", target},
          {"range", range},
          {"first", first},
          {"bytes", bytes},
          {"size", size},
          {"complete", complete},
          {"ms", ms}});
}

void Record::Range(std::string_view target, std::string_view range, int status, std::uint64_t first,
                   std::uint64_t bytes, std::uint64_t length, bool complete, double ms) {
  std::lock_guard lock(mutex_);
  Append({{"kind", "range"},
          {"target", target},
          {"range", range},
          {"status", status},
          {"first", first},
          {"bytes", bytes},
          {"length", length},
          {"complete", complete},
          {"ms", ms}});
}

void Record::LoginAnswer(std::string_view user, std::string_view answer) {
  std::lock_guard lock(mutex_);
  Append({{"kind", "login_answer"}, {"user", user}, {"answer", answer}});
}

void Record::PageLoad(std::string_view host, std::string_view page) {
  std::lock_guard lock(mutex_);
  Append({{"kind", "page_load"}, {"host", host}, {"page", page}});
}

bool Summarize(const std::filesystem::path& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<ordered_json> events, downloads, ranges;
  int unreadable = 0;
  for (std::string text; std::getline(in, text);) {
    // Parsing without exceptions yields a discarded value on bad text; such a line, and any line
    // that is not an object, is counted as unreadable.
    ordered_json line = ordered_json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) {
      ++unreadable;
      continue;
    }
    // Lines of other kinds, such as request or page_load, are read but left out of the summary.
    std::string kind = line.value("kind", "");
    if (kind == "event") {
      events.push_back(std::move(line));
    } else if (kind == "download") {
      downloads.push_back(std::move(line));
    } else if (kind == "range") {
      ranges.push_back(std::move(line));
    }
  }

  int valid = 0;
  out << "Events received, in order (" << events.size() << "):\n";
  for (const auto& e : events) {
    // An event counts as valid only when both its signature and its form passed.
    bool ok = e.value("signature_valid", false) && e.value("well_formed", false);
    valid += ok;
    // seq is right-aligned in two columns and the type left-padded to 16; alignment then goes back
    // to right.
    out << "  " << std::setw(2) << e.value("seq", 0) << ". " << std::left << std::setw(16) << e.value("type", "")
        << std::right << (ok ? "signature valid" : "INVALID: " + e.value("problem", "")) << '\n';
  }
  out << "  " << valid << " of " << events.size() << " with a valid signature and form\n";

  out << "Package downloads (" << downloads.size() << "):\n";
  for (const auto& d : downloads) {
    double bytes = d.value("bytes", 0.0);
    double ms = d.value("ms", 0.0);
    char speed[64];
    // Speed in decimal megabytes per second: 5000000 bytes in 2000 ms gives 2.50 MB/s. A zero
    // duration prints 0.00 instead of dividing.
    std::snprintf(speed, sizeof speed, "%.2f MB/s", ms > 0 ? bytes / 1e6 / (ms / 1000) : 0.0);
    const std::uint64_t first = d.value("first", std::uint64_t{0});
    out << "  " << d.value("target", "") << ": " << d.value("bytes", 0) << " of " << d.value("size", 0) << " bytes";
    // A first byte above 0 marks a body download that ran from that byte to the end.
    if (first > 0) out << " (from byte " << first << ")";
    out << " in " << std::fixed << std::setprecision(0) << ms << " ms (" << speed << ")"
        << (d.value("complete", false) ? "" : ", INCOMPLETE") << '\n';
  }
  if (!ranges.empty()) {
    out << "Requests for parts of the package (" << ranges.size() << "):\n";
    for (const auto& r : ranges) {
      out << "  " << r.value("range", "") << ": " << r.value("bytes", 0) << " bytes in " << std::fixed
          << std::setprecision(0) << r.value("ms", 0.0) << " ms"
          << (r.value("status", 206) == 206 ? "" : ", answered with the whole package")
          << (r.value("complete", false) ? "" : ", INCOMPLETE") << '\n';
    }
    // Parts read whole before the body that completed the package from past its first byte: the
    // start and the header, from which a client can unpack while the body comes. t_ms is whole
    // milliseconds.
    const auto body = std::find_if(downloads.rbegin(), downloads.rend(), [](const ordered_json& d) {
      // Searched from the end, so the latest complete download that started past byte 0 is taken;
      // an incomplete body is skipped.
      return d.value("first", 0) > 0 && d.value("complete", false);
    });
    if (body != downloads.rend()) {
      // t_ms is stamped when the download's line is written at its end, so subtracting its
      // duration gives when the body began: t_ms 5000 and ms 3000.4 give 1999.6.
      const double body_start = body->value("t_ms", 0.0) - body->value("ms", 0.0);
      const auto before = std::count_if(ranges.begin(), ranges.end(), [&](const ordered_json& r) {
        // A part counts when it is a complete 206 that ended no later than one millisecond after
        // that start; a part at t_ms 2000 counts against 1999.6.
        return r.value("status", 0) == 206 && r.value("complete", false) && r.value("t_ms", 0.0) <= body_start + 1;
      });
      // The line is printed only when two or more parts qualify.
      if (before >= 2) {
        out << "  " << before << " of them came before the body (from byte " << body->value("first", 0)
            << "): the package's start and header, to unpack from while the body downloaded\n";
      }
    }
  }
  // Unreadable lines are noted last and do not make the summary fail.
  if (unreadable > 0) out << "  (" << unreadable << " unreadable record lines)\n";
  return true;
}

}  // namespace demo
