// Loading the plug-in and making archive objects.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <clocale>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-format.h"
#include "arc7z/sevenzip-library.h"
#include "arc7z/sys-string.h"
#include "fixtures.h"
#include "platform/dynamic-library.h"
#include "platform/error.h"
#include "platform/process.h"
#include "support/environment.h"

namespace arc7z {
namespace {

using test::wide;

// Whether the library at `path` is loaded into this process.
bool isMapped(const std::string& path) {
#if defined(_WIN32)
  return ::GetModuleHandleW(test::wide(std::filesystem::absolute(path)).c_str()) != nullptr;
#else
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(path) != std::string::npos) return true;
  }
  return false;
#endif
}

template <class F>
ArcException thrownBy(F&& f) {
  try {
    f();
  } catch (const ArcException& e) {
    return e;
  }
  ADD_FAILURE() << "no ArcException thrown";
  return ArcException(std::string(), 0);
}

TEST(SevenZipLibrary, MissingLibraryReportsModuleNotFound) {
  test::TempDir dir;
  const auto e = thrownBy([&] { SevenZipLibrary library(wide(dir / "cvl/7za.so")); });
  const std::string path = (dir / "cvl/7za.so").string();
  // The loader's own words: the system's text for its error number on Windows.
  const std::string loaderWords = test::kWindows ? "error 126: " + platform::ErrorText(126)
                                                 : path + ": cannot open shared object file: No such file or directory";
  EXPECT_EQ(std::string(e.what()), "Cannot load 7-zip library (error 126): " + loaderWords);
  EXPECT_EQ(static_cast<UInt32>(e.errorCode()), 0x8007007Eu);
}

TEST(SevenZipLibrary, LibraryWithoutCreateObjectIsUnloadedAgain) {
  const auto e = thrownBy([] { SevenZipLibrary library(wide(CVL_TEST_NO_CREATE_OBJECT)); });
  EXPECT_STREQ(e.what(), "Cannot get CreateObject (error 127)");
  EXPECT_EQ(static_cast<UInt32>(e.errorCode()), 0x8007007Fu);
  EXPECT_FALSE(isMapped(CVL_TEST_NO_CREATE_OBJECT));
}

TEST(SevenZipLibrary, PluginWithVirtualDestructorLayoutIsRefused) {
  const auto e = thrownBy([] { SevenZipLibrary library(wide(CVL_TEST_OLD_LAYOUT)); });
  EXPECT_STREQ(e.what(), "Unsupported 7-zip library (interface type 1)");
  EXPECT_EQ(static_cast<UInt32>(e.errorCode()), 0x80004001u);
  EXPECT_FALSE(isMapped(CVL_TEST_OLD_LAYOUT));
}

TEST(SevenZipLibrary, RealPluginMakesArchiveObjectsAndUnloadsWithTheLastUser) {
  {
    SevenZipLibrary library(wide(CVL_TEST_PLUGIN));
    for (const ArcFormat* format :
         {&kFormatZip, &kFormatBZip2, &kFormatSevenZip, &kFormatXz, &kFormatWim, &kFormatTar, &kFormatGZip}) {
      IInArchive* archive = library.newInArchive(*format);
      ASSERT_NE(archive, nullptr) << static_cast<int>(format->id);
      EXPECT_EQ(archive->Release(), 0u);
    }
    const ArcFormat unknown{0x77, L".none"};
    const auto e = thrownBy([&] { library.newInArchive(unknown); });
    EXPECT_STREQ(e.what(), "Cannot get class object");
    EXPECT_EQ(static_cast<UInt32>(e.errorCode()), 0x80040111u);  // CLASS_E_CLASSNOTAVAILABLE
    EXPECT_TRUE(isMapped(CVL_TEST_PLUGIN));
  }
  EXPECT_FALSE(isMapped(CVL_TEST_PLUGIN));
}

// The launcher's own plug-in, carried as bytes: what is at its path is loaded only when it holds
// them, and anything else is replaced before any of it runs.
class CarriedPlugin : public testing::Test {
 protected:
  std::span<const unsigned char> carried() const {
    return {reinterpret_cast<const unsigned char*>(carried_.data()), carried_.size()};
  }
  // Loads the plug-in at path_ and makes an archive object with it; the sizes the replacement hook was told.
  std::vector<std::optional<std::uint64_t>> load() {
    std::vector<std::optional<std::uint64_t>> told;
    const SevenZipLibrary library(wide(path_), carried(),
                                  [&](std::optional<std::uint64_t> found) { told.push_back(found); });
    EXPECT_EQ(library.newInArchive(kFormatSevenZip)->Release(), 0u);
    return told;
  }
  bool anyMarker() const { return !std::filesystem::is_empty(markers_.path()); }

  const std::string carried_ = test::ReadFile(CVL_TEST_PLUGIN);
  test::TempDir dir_, markers_;
  const std::filesystem::path path_ = dir_ / "cvl" / "7za.dll";
  // The planted library marks its loading in markers_.
  testing_support::ScopedEnvironment markerFolder_{"CVL_PLANTED_MARKERS", markers_.path().string()};
};

TEST_F(CarriedPlugin, AFileThatDiffersIsReplacedBeforeItIsLoaded) {
  {
    platform::DynamicLibrary planted;  // the markers tell a load
    ASSERT_TRUE(planted.load(CVL_TEST_PLANTED_LIBRARY));
    ASSERT_TRUE(anyMarker());
    std::filesystem::remove_all(markers_.path());
    std::filesystem::create_directory(markers_.path());
  }
  std::string lastByteChanged = carried_;
  lastByteChanged.back() = static_cast<char>(lastByteChanged.back() ^ 1);
  const struct {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"a library that runs code as it loads", test::ReadFile(CVL_TEST_PLANTED_LIBRARY)},
      {"the plug-in with its last byte changed", lastByteChanged},
      {"the plug-in and one byte more", carried_ + "x"},
      {"the plug-in cut short", carried_.substr(0, carried_.size() - 1)},
      {"an empty file", std::string()},
      {"no file", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    if (c.found) test::writeFile(path_, *c.found);
    const std::optional<std::uint64_t> foundSize =
        c.found ? std::optional<std::uint64_t>(c.found->size()) : std::nullopt;
    EXPECT_EQ(load(), std::vector{foundSize});
    EXPECT_EQ(test::ReadFile(path_), carried_);
    EXPECT_FALSE(anyMarker()) << "the planted library ran";
  }
}

TEST_F(CarriedPlugin, TheCarriedFileIsLoadedAsItIs) {
  test::writeFile(path_, carried_);
  const auto before = std::filesystem::last_write_time(path_);
  EXPECT_TRUE(load().empty());
  EXPECT_EQ(std::filesystem::last_write_time(path_), before);
}

TEST_F(CarriedPlugin, AFileThatCannotBeReplacedIsNotLoaded) {
  // A folder in its place: the write's rename cannot put a file there, whoever runs the test.
  std::filesystem::create_directories(path_ / "planted");
  const auto e = thrownBy([&] { load(); });
  EXPECT_TRUE(std::string(e.what()).starts_with("Cannot replace 7-zip library (error ")) << e.what();
  EXPECT_TRUE(std::filesystem::is_directory(path_ / "planted"));
}

// The launcher selects its locale once, on the main thread at start-up, before any plug-in is
// loaded; this program does the same.
class Utf8LocaleAtStartUp : public testing::Environment {
 public:
  void SetUp() override {
    const bool selected = platform::SelectUtf8Locale();
    // The Windows build's C runtime (msvcrt) has no UTF-8 locale, and the plug-in there reads
    // no locale: names come to it as UTF-16.
    if (!test::kWindows) {
      ASSERT_TRUE(selected);
    }
  }
};
const testing::Environment* const kUtf8LocaleAtStartUp = testing::AddGlobalTestEnvironment(new Utf8LocaleAtStartUp);

unsigned char pluginForcesUtf8(const platform::DynamicLibrary& plugin) {
  return *static_cast<const unsigned char*>(plugin.symbol("g_ForceToUTF8"));
}

TEST(SevenZipLibrary, PluginTakesTheLocaleSelectedAtStartUpAndLeavesItAlone) {
  if (test::kWindows) GTEST_SKIP() << "the Windows plug-in takes names as UTF-16 and samples no locale";
  {
    const SevenZipLibrary library(wide(CVL_TEST_PLUGIN));
    platform::DynamicLibrary same;  // the same loaded module, one more reference
    ASSERT_TRUE(same.load(CVL_TEST_PLUGIN));
    ASSERT_NE(same.symbol("g_ForceToUTF8"), nullptr);
    EXPECT_EQ(pluginForcesUtf8(same), 1);
  }
  // Without LANG the process runs in the C locale; the plug-in would then read unflagged zip
  // names byte by byte. Loading it must not change the locale behind other threads' backs.
  const std::string selected = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  {
    const SevenZipLibrary library(wide(CVL_TEST_PLUGIN));
    platform::DynamicLibrary same;
    ASSERT_TRUE(same.load(CVL_TEST_PLUGIN));
    EXPECT_EQ(pluginForcesUtf8(same), 0);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  }
  std::setlocale(LC_CTYPE, selected.c_str());
}

TEST(ArcFormat, ClassIdCarriesTheFormatIdInItsSixthTailByte) {
  const GUID id = kFormatSevenZip.classId();
  const unsigned char expected[16] = {0x69, 0x0F, 0x17, 0x23, 0xC1, 0x40, 0x8A, 0x27,
                                      0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(&id, expected, 16), 0);
  EXPECT_EQ(kFormatTar.classId().Data4[5], 0xEE);
}

TEST(ArcFormat, InterfaceIdsMatchThePluginsExports) {
  if (test::kWindows) GTEST_SKIP() << "the Windows plug-in exports its functions only, not its interface ids";
  platform::DynamicLibrary plugin;
  ASSERT_TRUE(plugin.load(CVL_TEST_PLUGIN));
  const struct {
    const char* name;
    const GUID& iid;
  } cases[] = {
      {"IID_IInArchive", IID_IInArchive},
      {"IID_IInStream", IID_IInStream},
      {"IID_IOutStream", IID_IOutStream},
      {"IID_ISequentialOutStream", IID_ISequentialOutStream},
      {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
      {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
      {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
      {"IID_IArchiveOpenSetSubArchiveName", IID_IArchiveOpenSetSubArchiveName},
      {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
      {"IID_ICompressProgressInfo", IID_ICompressProgressInfo},
      {"IID_IProgress", IID_IProgress},
      {"IID_IStreamGetSize", IID_IStreamGetSize},
      {"IID_IStreamGetProps", IID_IStreamGetProps},
      {"IID_IStreamGetProps2", IID_IStreamGetProps2},
  };
  for (const auto& c : cases) {
    const auto* exported = static_cast<const GUID*>(plugin.symbol(c.name));
    ASSERT_NE(exported, nullptr) << c.name;
    EXPECT_TRUE(*exported == c.iid) << c.name;
  }
}

TEST(SysString, SharesItsLayoutWithThePlugin) {
  if (test::kWindows) GTEST_SKIP() << "on Windows the layer and the plug-in both take system strings from oleaut32";
  platform::DynamicLibrary plugin;
  ASSERT_TRUE(plugin.load(CVL_TEST_PLUGIN));
  using AllocFunc = BSTR (*)(const wchar_t*);
  using FreeFunc = void (*)(BSTR);
  using LenFunc = unsigned (*)(BSTR);
  auto pluginAlloc = reinterpret_cast<AllocFunc>(plugin.symbol("SysAllocString"));
  auto pluginFree = reinterpret_cast<FreeFunc>(plugin.symbol("SysFreeString"));
  auto pluginLen = reinterpret_cast<LenFunc>(plugin.symbol("SysStringLen"));
  ASSERT_TRUE(pluginAlloc && pluginFree && pluginLen);

  BSTR ours = allocSysString(L"Passw\u00f6rt");
  EXPECT_EQ(pluginLen(ours), 8u);
  pluginFree(ours);  // the plug-in frees the passwords we hand it

  BSTR theirs = pluginAlloc(L"kpidPath");
  EXPECT_EQ(sysStringLength(theirs), 8u);
  EXPECT_EQ(sysStringText(theirs), L"kpidPath");
  freeSysString(theirs);

  BSTR empty = allocSysString(L"");
  EXPECT_EQ(pluginLen(empty), 0u);
  EXPECT_EQ(empty[0], L'\0');
  freeSysString(empty);
  freeSysString(nullptr);
}

}  // namespace
}  // namespace arc7z
