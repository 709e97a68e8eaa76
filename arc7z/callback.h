#pragma once
// The layer's objects that answer 7-Zip while it opens an archive. Callback holds what every
// callback shares: the reference count, the operation's settings and the last error text.
#include <atomic>
#include <string>

#include "arc7z/file-utils.h"
#include "arc7z/sevenzip.h"

namespace arc7z {

class ArcHandler;

class Callback {
 public:
  explicit Callback(const ArcHandler& handler) : handler_(handler) {}
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;
  virtual ~Callback();
  virtual std::wstring errorMessage() const;

 protected:
  UInt32 addReference() { return ++references_; }
  UInt32 releaseReference();
  // Hands out the handler's password, or the password hook's non-empty answer; otherwise sets
  // "Password is not defined" and returns `whenUndefined`.
  HRESULT providePassword(BSTR* password, HRESULT whenUndefined);
  // For a catch-all around a method 7-Zip calls, which must not throw: keeps the exception's text
  // as the error text and answers with its code, so that the failure comes back out of the
  // plug-in as what it was. An ArcException keeps its own code, a lack of memory is
  // E_OUTOFMEMORY, any other exception `otherwise`.
  HRESULT answerCurrentException(HRESULT otherwise) noexcept;

  const ArcHandler& handler_;
  std::wstring errorMessage_;

 private:
  std::atomic<UInt32> references_{0};
};

class OpenCallback : public Callback,
                     public IArchiveOpenCallback,
                     public IArchiveOpenVolumeCallback,
                     public IArchiveOpenSetSubArchiveName,
                     public ICryptoGetTextPassword {
 public:
  // Throws ArcException "Invalid path '<path>'!" when the archive file cannot be found.
  OpenCallback(const ArcHandler& handler, const std::wstring& archivePath);
  // For an archive that is no file: `displayName` gives its name, and no volume lies beside it.
  enum NoFile { kNoFile };
  OpenCallback(const ArcHandler& handler, const std::wstring& displayName, NoFile);

  HRESULT ARC7Z_STDCALL QueryInterface(const GUID& iid, void** object) override;
  RefCount ARC7Z_STDCALL AddRef() override { return addReference(); }
  RefCount ARC7Z_STDCALL Release() override { return releaseReference(); }

  HRESULT ARC7Z_STDCALL SetTotal(const UInt64* files, const UInt64* bytes) override;
  HRESULT ARC7Z_STDCALL SetCompleted(const UInt64* files, const UInt64* bytes) override;
  HRESULT ARC7Z_STDCALL GetProperty(PROPID propID, PROPVARIANT* value) override;
  HRESULT ARC7Z_STDCALL GetStream(const wchar_t* name, IInStream** inStream) override;
  HRESULT ARC7Z_STDCALL SetSubArchiveName(const wchar_t* name) override;
  HRESULT ARC7Z_STDCALL CryptoGetTextPassword(BSTR* password) override;

 protected:
  ~OpenCallback() override;

 private:
  bool subArchiveMode_ = false;
  std::wstring subArchiveName_;
  FileItem archiveFile_;
  bool isFile_ = true;
  std::wstring displayName_;
};

}  // namespace arc7z
