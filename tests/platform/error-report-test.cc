// The calls that report a failure through an Error fill it on each failing path: the system's
// number, its words for it, and the kind callers decide on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/atomic-write.h"
#include "platform/dynamic-library.h"
#include "platform/error.h"
#include "platform/resources.h"
#include "platform/shortcut.h"
#include "platform/spawn.h"
#include "support/environment.h"
#include "support/temp-dir.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/desktop.h"
#include "platform/file.h"
#endif

namespace {

namespace fs = std::filesystem;
using platform::Error;
using platform::ErrorKind;
using testing_support::Utf8Path;

struct Case {
  const char* what;
  std::function<bool(Error*)> call;
  std::optional<ErrorKind> kind;  // where every system says the same
};

// Each call fails and leaves a filled Error.
template <std::size_t N>
void ExpectEachFills(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Error error;
    EXPECT_FALSE(c.call(&error));
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(error.message.empty());
    if (c.kind) {
      EXPECT_EQ(error.kind, *c.kind);
    }
  }
}

class ErrorReport : public ::testing::Test {
 protected:
  ErrorReport() { std::ofstream(dir_.path() / "file") << "x"; }
  std::string path(const char* name) const { return Utf8Path(dir_.path() / name); }

  testing_support::TempDir dir_;
};

TEST_F(ErrorReport, AtomicWritesSayWhyAndLeaveNothingBehind) {
  fs::create_directory(dir_.path() / "folder");
  fs::create_directory(dir_.path() / "folder/inside");
  const auto write = [](const std::string& target) {
    return [target](Error* error) {
      return platform::WriteFileAtomically(target, std::string_view("new"), platform::FileAccess::kPlain, error);
    };
  };
  const Case cases[] = {
      {"a missing folder", write(path("missing/target")), ErrorKind::kNotFound},
      {"a file as the folder", write(path("file/target")), std::nullopt},
      {"a folder that is not empty at the target", write(path("folder")), std::nullopt},
  };
  ExpectEachFills(cases);
  // Neither the target nor a temporary file beside it was left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "folder/inside"));
}

TEST_F(ErrorReport, ShortcutsStartsResourcesAndLibrariesSayWhy) {
  const std::string self = path("file");
  const Case cases[] = {
      {"a shortcut in a missing folder",
       [&](Error* e) { return platform::CreateShortcut(path("missing/link"), self, Utf8Path(dir_.path()), e); },
       std::nullopt},
      {"a shortcut below a file",
       [&](Error* e) { return platform::CreateShortcut(path("file/link"), self, Utf8Path(dir_.path()), e); },
       std::nullopt},
      {"a detached start of nothing", [](Error* e) { return platform::StartDetached({}, e); }, std::nullopt},
      {"a detached start of a program that is not there",
       [](Error* e) { return platform::StartDetached({"cvl-no-such-program"}, e); }, ErrorKind::kNotFound},
      {"a resource the program does not carry",
       [](Error* e) { return platform::FindEmbeddedResource("PNG", 999, e).has_value(); }, std::nullopt},
      {"a library that is not there",
       [&](Error* e) {
         platform::DynamicLibrary library;
         const bool loaded = library.load(path("missing-library"), e);
         return loaded || e->code != platform::kErrorModuleNotFound;
       },
       std::nullopt},
      {"a library that is no library",
       [&](Error* e) {
         platform::DynamicLibrary library;
         return library.load(self, e);
       },
       std::nullopt},
  };
  ExpectEachFills(cases);
}

TEST(DynamicLibrary, AMissingSymbolSaysSo) {
#if defined(_WIN32)
  const char* system = "kernel32.dll";
#else
  const char* system = "libc.so.6";
#endif
  platform::DynamicLibrary library;
  Error error;
  ASSERT_TRUE(library.load(system, &error)) << error.message;
  EXPECT_EQ(library.symbol("cvl_no_such_symbol", &error), nullptr);
  EXPECT_EQ(error.code, platform::kErrorProcedureNotFound);
  EXPECT_FALSE(error.message.empty());
}

#if !defined(_WIN32)
// Changing the mode of a folder one does not own is refused with EPERM, which the caller hears
// of. Root may change any folder's: the call then runs in a child that took the ids of nobody.
TEST_F(ErrorReport, AFolderModeThatCannotBeChangedSaysWhy) {
  struct stat root;
  ASSERT_EQ(::stat("/", &root), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int result = 100;
    if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      Error error;
      // The mode the folder has already: nothing changes even where the call is let through.
      result = platform::SetFolderPermissions("/", root.st_mode & 07777, &error) ? 101 : error.code;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot switch to uid 65534 to be refused";
  EXPECT_EQ(WEXITSTATUS(status), EPERM);
}

// The desktop folder's entry and the file that holds it are reported missing alike.
TEST_F(ErrorReport, AMissingDesktopEntrySaysNotFound) {
  testing_support::ScopedEnvironment config("XDG_CONFIG_HOME", Utf8Path(dir_.path()));
  const struct {
    const char* what;
    const char* text;  // user-dirs.dirs, or nothing
  } cases[] = {{"no file", nullptr}, {"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_.path() / "user-dirs.dirs");
    if (c.text != nullptr) std::ofstream(dir_.path() / "user-dirs.dirs") << c.text;
    Error error;
    EXPECT_EQ(platform::ReadDesktopDirectory(&error), std::nullopt);
    EXPECT_EQ(error.kind, ErrorKind::kNotFound);
    EXPECT_FALSE(error.message.empty());
  }
}
#endif

}  // namespace
