// The logging configuration text, read from a file by a fresh manager and then read again, as
// the writer reloads it. Every text is taken (the parser reports what it skips, it never fails);
// each logger the text describes is found under its key as the manager files it (trimmed), and a
// reload configures every one of them again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/fuzz-check.h"
#include "support/files.h"
#include "support/temp-dir.h"
#include "util/cvlog/config-text.h"
#include "util/cvlog/log-manager.h"

namespace {

const std::filesystem::path& ConfigFile() {
  static const testing_support::TempDir folder;
  static const std::filesystem::path file = folder.path() / "log.conf";
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A text ends at its first NUL, as the manager's C strings do.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string config = text.c_str();
  testing_support::WriteFile(ConfigFile(), config);
  cvlog::LogManager manager("fuzz", [] { return std::int64_t{0}; });
  fuzz::Expect(manager.Config(ConfigFile().c_str()), "every configuration text is taken");

  // Logger by logger, whether the text enables it (the last section of that key decides). "Main"
  // always exists; the others take the free places in the order of their names.
  std::map<int, bool> enabled;
  int places = cvlog::LOGGER_MAX - 1;
  for (const auto& [section, wanted] : cvlog::ParseConfigText(config)) {
    fuzz::Expect(section == wanted.key, "a section is filed under its own name");
    const std::string key(cvlog::TrimConfigText(section));
    const int id = manager.LookupLogger(key.c_str());
    const bool placed = id != -1 && (enabled.count(id) != 0 || key == "Main" || places-- > 0);
    fuzz::Expect(id != -1 || places <= 0, "a logger the text describes is found under its key");
    if (!placed) continue;
    enabled[id] = wanted.enable;
  }
  for (const auto& [id, enable] : enabled) {
    fuzz::Expect(manager.IsEnabled(id) == enable, "a logger is enabled as the text says");
    manager.SetEnabled(id, !enable);
  }

  // A changed file is read again; the line end added changes no logger.
  testing_support::WriteFile(ConfigFile(), config + "\n");
  fuzz::Expect(manager.ReloadConfig(), "a configuration file is read again");
  for (const auto& [id, enable] : enabled) {
    fuzz::Expect(manager.IsEnabled(id) == enable, "a reload configures every logger the text describes");
  }
  return 0;
}
