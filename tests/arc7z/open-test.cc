// Opening archives with the real plug-in, and the callback that answers it meanwhile.
#include <gtest/gtest.h>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/arc-input-archive.h"
#include "arc7z/callback.h"
#include "arc7z/sevenzip-library.h"
#include "arc7z/sys-string.h"
#include "util/com-ptr.h"
#include "fixtures.h"

namespace arc7z {
namespace {

namespace fs = std::filesystem;
using test::wide;

// Members are built in declaration order, and extractor_ is built from library_, so library_ must
// stay declared above it; dir_ gives each test its own scratch folder for archives it writes.
class OpenTest : public ::testing::Test {
 protected:
  // Passes only if constructing the archive throws an ArcException whose text is the message, a
  // space and the archive path in single quotes, with error code 110; an archive that opens is
  // reported and then destroyed at the end of the try block.
  void expectOpenFails(const fs::path& archive, const std::string& message) {
    try {
      ArcInputArchive opened(extractor_, wide(archive));
      ADD_FAILURE() << "opened " << archive;
    } catch (const ArcException& e) {
      EXPECT_EQ(e.what(), message + " '" + archive.string() + "'");
      EXPECT_EQ(e.errorCode(), 110);
    }
  }

  test::TempDir dir_;
  SevenZipLibrary library_{wide(CVL_TEST_PLUGIN)};
  ArcExtractor extractor_{library_, kFormatSevenZip};
};

TEST_F(OpenTest, MissingArchiveFile) { expectOpenFails(dir_ / "none.7z", "Cannot open archive file"); }

// A 7z extractor gives the same message for plain text, an empty file and a real zip, and the zip
// then opens with a zip-format extractor to show the file itself is sound.
TEST_F(OpenTest, FilesOfOtherKindsAreNot7zArchives) {
  const fs::path zipArchive = test::archive("readme.zip");  // readme.txt, made by 7z -tzip
  test::writeFile(dir_ / "text.7z", "Not an archive, just text.\n");
  test::writeFile(dir_ / "empty.7z", "");
  expectOpenFails(dir_ / "text.7z", "Cannot open archive");
  expectOpenFails(dir_ / "empty.7z", "Cannot open archive");
  expectOpenFails(zipArchive, "Cannot open archive");

  const ArcExtractor zip(library_, kFormatZip);
  const ArcInputArchive opened(zip, wide(zipArchive));
  EXPECT_EQ(opened.itemsCount(), 1u);
}

TEST_F(OpenTest, EncryptedHeadersNeedThePassword) {
  const fs::path archive = test::archive("encrypted-headers.7z");  // secret.txt, password S3cret
  expectOpenFails(archive, "Cannot open archive");

  ArcExtractor withPassword(library_, kFormatSevenZip);
  withPassword.setPassword(L"S3cret");
  const ArcInputArchive opened(withPassword, wide(archive));
  ASSERT_EQ(opened.itemsCount(), 1u);
  EXPECT_EQ(opened.itemProperty(0, kpidPath).getString(), L"secret.txt");
  EXPECT_FALSE(opened.isItemFolder(0));

  // The hook is asked exactly once during a successful open, so the plug-in's password request is
  // answered without repeated prompting.
  ArcExtractor withHook(library_, kFormatSevenZip);
  int asked = 0;
  withHook.setPasswordHook([&] {
    ++asked;
    return std::wstring(L"S3cret");
  });
  EXPECT_EQ(ArcInputArchive(withHook, wide(archive)).itemsCount(), 1u);
  EXPECT_EQ(asked, 1);
}

class OpenCallbackTest : public OpenTest {
 protected:
  // The archive file holds 1234 filler bytes so that kpidSize can be checked exactly, and a second
  // volume sits beside it for GetStream to find.
  void SetUp() override {
    test::writeFile(dir_ / "pkg.7z", std::string(1234, 'p'));
    test::writeFile(dir_ / "pkg.7z.002", "volume two");
    callback_ = util::ComPtr<OpenCallback>::share(new OpenCallback(extractor_, wide(dir_ / "pkg.7z")));
  }
  ArcPropVariant property(PROPID id) {
    ArcPropVariant value;
    // OpenCallback answers several interfaces, so GetProperty is called through its
    // IArchiveOpenVolumeCallback side; any result other than kResultOk fails the test, and the
    // value is still returned.
    EXPECT_EQ(static_cast<IArchiveOpenVolumeCallback*>(callback_.get())->GetProperty(id, &value), kResultOk);
    return value;
  }
  util::ComPtr<OpenCallback> callback_;
};

TEST_F(OpenCallbackTest, DescribesTheArchiveFile) {
  EXPECT_EQ(property(kpidName).getString(), L"pkg.7z");
  EXPECT_FALSE(property(kpidIsDir).getBool());
  EXPECT_EQ(property(kpidSize).uhVal, 1234u);
  EXPECT_TRUE(property(kpidAttrib).isUInt32());
  EXPECT_EQ(property(kpidMTime).kind(), ArcPropKind::kFileTime);
  // Property ids the callback does not describe come back as empty values rather than as errors.
  for (PROPID other : {0u, 3u, 5u, 8u, 13u, 53u}) EXPECT_TRUE(property(other).isEmpty()) << other;

  // Once a sub-archive name is set, the name reported is that one and the size becomes empty,
  // since the file's size no longer describes it.
  callback_->SetSubArchiveName(L"inner.tar");
  EXPECT_EQ(property(kpidName).getString(), L"inner.tar");
  EXPECT_TRUE(property(kpidSize).isEmpty());
}

TEST_F(OpenCallbackTest, HandsOutVolumesBesideTheArchive) {
  IInStream* stream = nullptr;
  ASSERT_EQ(callback_->GetStream(L"pkg.7z.002", &stream), kResultOk);
  ASSERT_NE(stream, nullptr);
  char bytes[16] = {};
  UInt32 read = 0;
  ASSERT_EQ(stream->Read(bytes, sizeof bytes, &read), kResultOk);
  EXPECT_EQ(std::string(bytes, read), "volume two");
  EXPECT_EQ(stream->Release(), 0u);

  // A missing volume gives kResultFalse and a null stream; after a sub-archive name is set, even
  // an existing volume is refused.
  EXPECT_EQ(callback_->GetStream(L"pkg.7z.003", &stream), kResultFalse);
  EXPECT_EQ(stream, nullptr);
  callback_->SetSubArchiveName(L"x");
  EXPECT_EQ(callback_->GetStream(L"pkg.7z.002", &stream), kResultFalse);
}

TEST_F(OpenCallbackTest, VolumesOfAnArchiveInTheCurrentFolderAreFoundThere) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  auto relative = util::ComPtr<OpenCallback>::share(new OpenCallback(extractor_, L"pkg.7z"));
  IInStream* stream = nullptr;
  const HRESULT result = relative->GetStream(L"pkg.7z.002", &stream);
  // The current folder is restored before any assertion, so a failing ASSERT cannot leave the
  // process inside dir_.
  fs::current_path(previous);
  ASSERT_EQ(result, kResultOk);  // not "/pkg.7z.002"
  ASSERT_NE(stream, nullptr);
  stream->Release();
}

TEST_F(OpenCallbackTest, MissingPasswordAbortsWithItsMessage) {
  BSTR password = nullptr;
  EXPECT_EQ(callback_->CryptoGetTextPassword(&password), kErrorAbort);
  EXPECT_EQ(password, nullptr);
  EXPECT_EQ(callback_->errorMessage(), L"Password is not defined");

  // The callback reads the extractor's password when asked, so setting it after construction takes
  // effect; the returned system string belongs to the caller and is freed here.
  extractor_.setPassword(L"pw");
  ASSERT_EQ(callback_->CryptoGetTextPassword(&password), kResultOk);
  EXPECT_EQ(sysStringText(password), L"pw");
  freeSysString(password);

  void* object = nullptr;
  // Only the interfaces an opening needs are offered; the password interface returns this same
  // object with a reference added, which is released.
  EXPECT_EQ(callback_->QueryInterface(IID_IArchiveExtractCallback, &object), kErrorNoInterface);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(callback_->QueryInterface(IID_ICryptoGetTextPassword, &object), kResultOk);
  EXPECT_EQ(object, static_cast<ICryptoGetTextPassword*>(callback_.get()));
  static_cast<ICryptoGetTextPassword*>(object)->Release();
}

}  // namespace
}  // namespace arc7z
