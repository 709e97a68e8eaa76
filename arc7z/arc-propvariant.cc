/*
 * ArcPropVariant owns one PROPVARIANT: constructors set the type tag and value, the string one
 * allocating a BSTR, and clear, move and detach keep a single owner for it. The getters check the
 * tag and throw ArcException on a mismatch, so callers test kind or isUInt32 first.
 */
#include "arc7z/arc-propvariant.h"

#include <cstring>

#include "arc7z/arc-exception.h"
#include "arc7z/sys-string.h"

namespace arc7z {
namespace {

// Zeroing the whole union sets vt to VT_EMPTY (0) and drops any pointer without freeing it, so it
// is used only on fresh or handed-over values.
void makeEmpty(PROPVARIANT& v) { std::memset(static_cast<void*>(&v), 0, sizeof v); }

}  // namespace

ArcPropVariant::ArcPropVariant() noexcept : PROPVARIANT() { makeEmpty(*this); }

// Delegating first makes the object complete and empty, so its destructor runs when the allocation
// check throws.
ArcPropVariant::ArcPropVariant(std::wstring_view value) : ArcPropVariant() {
  BSTR text = allocSysString(value);
  if (text == nullptr) {
    throw ArcException(L"Could not allocate memory for ArcPropVariant string", kErrorFail);
  }
  vt = VT_BSTR;
  bstrVal = text;
}

ArcPropVariant::ArcPropVariant(UInt32 value) noexcept : ArcPropVariant() {
  vt = VT_UI4;
  ulVal = value;
}

ArcPropVariant::ArcPropVariant(UInt64 value) noexcept : ArcPropVariant() {
  vt = VT_UI8;
  uhVal = value;
}

ArcPropVariant::ArcPropVariant(bool value) noexcept : ArcPropVariant() {
  vt = VT_BOOL;
  boolVal = value ? kVariantTrue : kVariantFalse;
}

ArcPropVariant::ArcPropVariant(FILETIME value) noexcept : ArcPropVariant() {
  vt = VT_FILETIME;
  filetime = value;
}

// Copies the bits, then empties `other`, so only this object frees a BSTR.
ArcPropVariant::ArcPropVariant(ArcPropVariant&& other) noexcept : PROPVARIANT(other) { makeEmpty(other); }

ArcPropVariant& ArcPropVariant::operator=(ArcPropVariant&& other) noexcept {
  if (this != &other) {
    // The old value, BSTR included, is freed before the other's bits are taken.
    clear();
    static_cast<PROPVARIANT&>(*this) = other;
    makeEmpty(other);
  }
  return *this;
}

ArcPropVariant::~ArcPropVariant() { clear(); }

void ArcPropVariant::clear() noexcept { clearPropVariant(*this); }

// `target` is overwritten without being cleared; afterwards it owns the value and this object is
// empty.
void ArcPropVariant::detach(PROPVARIANT* target) noexcept {
  *target = *this;
  makeEmpty(*this);
}

bool ArcPropVariant::isUInt32() const { return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT; }

ArcPropKind ArcPropVariant::kind() const {
  switch (vt) {
    case VT_EMPTY: return ArcPropKind::kEmpty;
    case VT_BOOL: return ArcPropKind::kBoolean;
    case VT_BSTR: return ArcPropKind::kString;
    case VT_UI1: return ArcPropKind::kUint8;
    case VT_UI2: return ArcPropKind::kUint16;
    case VT_UI4:
    case VT_UINT: return ArcPropKind::kUint32;
    case VT_UI8: return ArcPropKind::kUint64;
    case VT_I1: return ArcPropKind::kInt8;
    case VT_I2: return ArcPropKind::kInt16;
    case VT_I4:
    case VT_INT: return ArcPropKind::kInt32;
    case VT_I8: return ArcPropKind::kInt64;
    case VT_FILETIME: return ArcPropKind::kFileTime;
  }
  throw ArcException(L"Property type not supported", kErrorInvalidArgument);
}

bool ArcPropVariant::getBool() const {
  if (vt != VT_BOOL) throw ArcException(L"ArcPropVariant is not a bool", kErrorFail);
  // Any non-zero boolVal counts as true, so VARIANT_TRUE (-1) and 1 both read as true.
  return boolVal != 0;
}

std::wstring ArcPropVariant::getString() const {
  if (vt != VT_BSTR) throw ArcException(L"ArcPropVariant is not a string", kErrorFail);
  return sysStringText(bstrVal);
}

UInt32 ArcPropVariant::getUInt32() const {
  switch (vt) {
    // Smaller unsigned widths are widened, so a VT_UI2 holding 300 returns 300; isUInt32 accepts
    // exactly these four tags.
    case VT_UI1: return bVal;
    case VT_UI2: return uiVal;
    case VT_UI4: return ulVal;
    case VT_UINT: return uintVal;
  }
  throw ArcException(L"ArcPropVariant is not a 32-bits unsigned integer", kErrorFail);
}

FILETIME ArcPropVariant::getFileTime() const {
  if (vt != VT_FILETIME) throw ArcException(L"ArcPropVariant is not a FILETIME", kErrorFail);
  return filetime;
}

}  // namespace arc7z
