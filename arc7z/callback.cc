/*
 * Implements the objects that answer 7-Zip while it opens an archive, on top of a base class
 * shared with the other callbacks. The base class counts references, hands out passwords, and
 * turns exceptions into result codes. Each method 7-Zip calls wraps its work in a catch-all that
 * goes through answerCurrentException, so no exception leaves the plug-in, and the failure's text
 * stays in errorMessage_. OpenCallback answers from the archive file's properties, or with only a
 * name once SetSubArchiveName has been called or when it was built with kNoFile. GetStream opens
 * volumes that lie beside the archive file.
 */
#include "arc7z/callback.h"

#include <exception>
#include <new>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-handler.h"
#include "arc7z/arc-propvariant.h"
#include "arc7z/file-streams.h"
#include "arc7z/sys-string.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "util/com-ptr.h"

namespace arc7z {

Callback::~Callback() = default;

std::wstring Callback::errorMessage() const { return errorMessage_; }

// Must only be called from inside a catch block: the bare throw rethrows the exception being
// handled so the typed catches can sort it. ArcException is tried first, so it keeps its own code
// even if it is also a std::exception.
HRESULT Callback::answerCurrentException(HRESULT otherwise) noexcept {
  // Any failure to convert the text is swallowed so the method stays noexcept; the previous error
  // text then remains in place.
  const auto keepText = [this](const char* text) {
    try {
      errorMessage_ = platform::Utf8ToWide(text);
    } catch (...) {  // no memory for the text: the code still tells what happened
    }
  };
  try {
    throw;
  } catch (const ArcException& e) {
    keepText(e.what());
    // A code that reads as success would let 7-Zip go on as if nothing had happened.
    return e.errorCode() != kResultOk ? e.errorCode() : otherwise;
  } catch (const std::bad_alloc&) {
    // No text is kept here, because converting one would need memory again.
    return kErrorOutOfMemory;
  } catch (const std::exception& e) {
    keepText(e.what());
    return otherwise;
  } catch (...) {
    return otherwise;
  }
}

// The object deletes itself when the last reference goes, so the caller must not touch it after a
// result of 0. The count starts at 0, so the first AddRef or successful QueryInterface brings it
// to 1.
UInt32 Callback::releaseReference() {
  const UInt32 left = --references_;
  if (left == 0) delete this;
  return left;
}

// A defined password wins, and the hook is asked only when none is defined. An empty answer from
// either counts as undefined: a hook returning L"" yields whenUndefined with the message set. The
// out pointer is nulled first, so no failing return leaves a stale value in it.
HRESULT Callback::providePassword(BSTR* password, HRESULT whenUndefined) {
  *password = nullptr;
  std::wstring text;
  try {
    if (handler_.isPasswordDefined()) {
      text = handler_.password();
    } else if (handler_.passwordHook()) {
      text = handler_.passwordHook()();
    }
  } catch (...) {
    // An exception from the hook becomes kErrorAbort, unless it is an ArcException carrying a code
    // of its own.
    return answerCurrentException(kErrorAbort);
  }
  if (text.empty()) {
    errorMessage_ = L"Password is not defined";
    return whenUndefined;
  }
  *password = allocSysString(text);
  return *password != nullptr ? kResultOk : kErrorOutOfMemory;
}

OpenCallback::OpenCallback(const ArcHandler& handler, const std::wstring& archivePath)
    : Callback(handler), archiveFile_(archivePath) {}

OpenCallback::OpenCallback(const ArcHandler& handler, const std::wstring& displayName, NoFile)
    : Callback(handler), isFile_(false), displayName_(displayName) {}

OpenCallback::~OpenCallback() = default;

// Each interface is answered with the matching base-class subobject. IUnknown always gets the
// IArchiveOpenVolumeCallback one, so every IUnknown request yields the same pointer.
HRESULT ARC7Z_STDCALL OpenCallback::QueryInterface(const GUID& iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IArchiveOpenVolumeCallback) {
    *object = static_cast<IArchiveOpenVolumeCallback*>(this);
  } else if (iid == IID_IArchiveOpenCallback) {
    *object = static_cast<IArchiveOpenCallback*>(this);
  } else if (iid == IID_IArchiveOpenSetSubArchiveName) {
    *object = static_cast<IArchiveOpenSetSubArchiveName*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *object = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return kErrorNoInterface;
  }
  addReference();
  return kResultOk;
}

// Progress while opening is ignored; answering OK lets opening go on.
HRESULT ARC7Z_STDCALL OpenCallback::SetTotal(const UInt64*, const UInt64*) { return kResultOk; }

HRESULT ARC7Z_STDCALL OpenCallback::SetCompleted(const UInt64*, const UInt64*) { return kResultOk; }

// In sub-archive mode, or for an archive that is no file, only kpidName gets a value. Any property
// left unset stays empty and still returns success, which reports it as absent. detach moves a
// string answer into the caller's PROPVARIANT.
HRESULT ARC7Z_STDCALL OpenCallback::GetProperty(PROPID propID, PROPVARIANT* value) {
  try {
    ArcPropVariant answer;
    if (subArchiveMode_ || !isFile_) {
      if (propID == kpidName) answer = ArcPropVariant(subArchiveMode_ ? subArchiveName_ : fileName(displayName_, true));
    } else {
      switch (propID) {
        case kpidName: answer = ArcPropVariant(archiveFile_.name()); break;
        case kpidIsDir: answer = ArcPropVariant(archiveFile_.isFolder()); break;
        case kpidSize: answer = ArcPropVariant(archiveFile_.size()); break;
        case kpidAttrib: answer = ArcPropVariant(archiveFile_.attributes()); break;
        case kpidCTime: answer = ArcPropVariant(archiveFile_.creationTime()); break;
        case kpidATime: answer = ArcPropVariant(archiveFile_.lastAccessTime()); break;
        case kpidMTime: answer = ArcPropVariant(archiveFile_.lastWriteTime()); break;
        default: break;
      }
    }
    answer.detach(value);
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorFail);
  }
}

// Answers kResultFalse, meaning no such volume, for a sub-archive, a non-file archive, a folder
// archive, or a path that is missing or names a directory. A null or empty name opens the
// archive's own path.
HRESULT ARC7Z_STDCALL OpenCallback::GetStream(const wchar_t* name, IInStream** inStream) {
  *inStream = nullptr;
  try {
    if (subArchiveMode_ || !isFile_ || archiveFile_.isFolder()) return kResultFalse;
    std::wstring path = archiveFile_.path();
    if (name != nullptr && *name != L'\0') {
      // A volume lies beside the archive; an archive in the current folder has no folder part.
      const auto separator = lastPathSeparator(path);
      // For example, an archive at /data/game.7z.001 with the name game.7z.002 gives
      // /data/game.7z.002.
      path = separator == std::wstring::npos ? std::wstring(name) : path.substr(0, separator + 1) + name;
    }
    const auto status = platform::StatusOf(platform::WideToUtf8(path), platform::LinkPolicy::kFollow);
    if (!status || status->isDirectory) return kResultFalse;
    auto stream = util::ComPtr<CInFileStream>::share(new CInFileStream);
    if (platform::Error error; !stream->open(path, &error)) {
      // A code of 0 carries no system error number to translate, so the generic failure is
      // returned.
      return error.code == 0 ? kErrorFail : resultFromErrorNumber(error.code);
    }
    *inStream = stream.detach();
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorFail);
  }
}

HRESULT ARC7Z_STDCALL OpenCallback::SetSubArchiveName(const wchar_t* name) {
  try {
    // Once set, sub-archive mode stays on for the object's life. A null name becomes an empty one.
    subArchiveMode_ = true;
    subArchiveName_ = name != nullptr ? name : L"";
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorFail);
  }
}

HRESULT ARC7Z_STDCALL OpenCallback::CryptoGetTextPassword(BSTR* password) {
  // When no password is available, opening aborts; extraction answers kErrorFail instead.
  return providePassword(password, kErrorAbort);
}

}  // namespace arc7z
