#include "arc7z/sevenzip-library.h"

#include "arc7z/arc-exception.h"
#include "arc7z/arc-format.h"
#include "platform/atomic-write.h"
#include "platform/encoding.h"
#include "platform/file.h"

namespace arc7z {
namespace {

// 7-Zip 23 and later answer GetModuleProp; older builds (and p7zip) lack it and put a virtual
// destructor into IUnknown, which would shift every method this layer calls.
void checkInterfaceLayout(const platform::DynamicLibrary& module) {
  auto getModuleProp = reinterpret_cast<GetModulePropFunc>(module.symbol("GetModuleProp"));
  if (getModuleProp == nullptr) {
    throw ArcException(L"Unsupported 7-zip library (no GetModuleProp: interface layout before 7-Zip 23)",
                       kErrorNotImplemented);
  }
  PROPVARIANT value{};
  const HRESULT result = getModuleProp(kModuleInterfaceType, &value);
  if (result != kResultOk || value.vt != VT_UI4 || value.ulVal != kInterfaceTypeNoVirtualDestructor) {
    const std::wstring type = result != kResultOk || value.vt != VT_UI4 ? L"unknown" : std::to_wstring(value.ulVal);
    throw ArcException(L"Unsupported 7-zip library (interface type " + type + L")", kErrorNotImplemented);
  }
}

// The loader's own words, which say which of the many reasons it was (missing, wrong machine,
// ...): on Windows the system's text for the loader's number, which the text repeats; elsewhere
// the loader's sentence, which names the file.
std::wstring loaderWords(const platform::Error& error) {
#if defined(_WIN32)
  return L"error " + std::to_wstring(error.code) + L": " + platform::Utf8ToWide(error.message);
#else
  return platform::Utf8ToWide(error.message);
#endif
}

[[noreturn]] void throwLoadFailure(const platform::Error& error) {
  std::wstring text = L"Cannot load 7-zip library (error " + std::to_wstring(error.code) + L")";
  if (!error.message.empty()) text += L": " + loaderWords(error);
  throw ArcException(text, ArcException::SystemError{error.code});
}

}  // namespace

SevenZipLibrary::SevenZipLibrary(const std::wstring& path) {
  platform::Error error;
  if (!module_.load(platform::WideToUtf8(path), &error)) throwLoadFailure(error);
  bindCreateObject();
}

SevenZipLibrary::SevenZipLibrary(const std::wstring& path, std::span<const unsigned char> carried,
                                 const ReplacedHook& replaced) {
  using Check = platform::DynamicLibrary::Check;
  const std::string file = platform::WideToUtf8(path);
  platform::Error error;
  Check check = module_.loadIfHolds(file, carried, &error);
  if (check == Check::kDiffers) {
    // Only for the log: what the write replaces.
    const auto found = platform::StatusOf(file, platform::LinkPolicy::kFollow);
    if (!platform::WriteFileAtomically(file, carried, platform::FileAccess::kPlain, &error)) {
      throw ArcException(L"Cannot replace 7-zip library (error " + std::to_wstring(error.code) + L"): " +
                             platform::Utf8ToWide(error.message),
                         ArcException::SystemError{error.code});
    }
    replaced(found ? std::optional<std::uint64_t>(found->size) : std::nullopt);
    check = module_.loadIfHolds(file, carried, &error);
    // Someone else wrote the file between our write and our read.
    if (check == Check::kDiffers)
      throw ArcException(L"Cannot load 7-zip library: it changed as it was written", kErrorFail);
  }
  if (check == Check::kFailed) throwLoadFailure(error);
  bindCreateObject();
}

void SevenZipLibrary::bindCreateObject() {
  platform::Error error;
  createObject_ = reinterpret_cast<CreateObjectFunc>(module_.symbol("CreateObject", &error));
  if (createObject_ == nullptr) {
    module_.unload();
    throw ArcException(L"Cannot get CreateObject (error " + std::to_wstring(error.code) + L")",
                       ArcException::SystemError{error.code});
  }
  try {
    checkInterfaceLayout(module_);
  } catch (...) {
    createObject_ = nullptr;
    module_.unload();
    throw;
  }
}

SevenZipLibrary::~SevenZipLibrary() = default;

IInArchive* SevenZipLibrary::newInArchive(const ArcFormat& format) const {
  const GUID classId = format.classId();
  void* object = nullptr;
  const HRESULT result = createObject_(&classId, &IID_IInArchive, &object);
  if (result != kResultOk || object == nullptr) {
    throw ArcException(L"Cannot get class object", result != kResultOk ? result : kErrorFail);
  }
  return static_cast<IInArchive*>(object);
}

}  // namespace arc7z
