#include "ui/png-image-win32.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
// windows.h names its own FindResource; platform/resources.h declares platform::FindResource.
#undef FindResource

#include <cstring>
#include <optional>

#include "platform/resources.h"
#include "ui/premultiply.h"

namespace ui {
namespace {

// A GDI+ bitmap reading from a stream over a movable global block with the bytes. The bitmap
// holds the stream and the stream the block: both go with the bitmap.
Gdiplus::Bitmap* DecodePng(std::span<const unsigned char> png) {
  if (png.empty()) return nullptr;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, png.size());
  if (block == nullptr) return nullptr;
  void* bytes = ::GlobalLock(block);
  std::memcpy(bytes, png.data(), png.size());
  ::GlobalUnlock(block);
  IStream* stream = nullptr;
  if (::CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
    ::GlobalFree(block);
    return nullptr;
  }
  auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
  stream->Release();
  if (bitmap != nullptr && bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    bitmap = nullptr;
  }
  return bitmap;
}

}  // namespace

CImage::~CImage() { Destroy(); }

void CImage::Destroy() {
  if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_bits = nullptr;
  m_width = m_height = m_bpp = 0;
}

void CImage::Load(std::span<const unsigned char> png) {
  Destroy();
  Gdiplus::Bitmap* decoded = DecodePng(png);
  if (decoded == nullptr) return;
  const int width = static_cast<int>(decoded->GetWidth());
  const int height = static_cast<int>(decoded->GetHeight());
  const bool alpha = Gdiplus::IsAlphaPixelFormat(decoded->GetPixelFormat());

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    // Straight (not yet premultiplied) values, alpha in the top byte: the DIB's own layout.
    Gdiplus::BitmapData data{};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = bits;
    Gdiplus::Rect all(0, 0, width, height);
    if (decoded->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppARGB,
                          &data) == Gdiplus::Ok) {
      decoded->UnlockBits(&data);
      m_bitmap = bitmap;
      m_bits = static_cast<std::uint8_t*>(bits);
      m_width = width;
      m_height = height;
      m_bpp = alpha ? 32 : 24;
    } else {
      ::DeleteObject(bitmap);
    }
  }
  delete decoded;
}

void LoadPngBytes(CImage& image, std::span<const unsigned char> png) {
  image.Load(png);
  if (image.GetBPP() != 32) return;
  ::GdiFlush();
  PremultiplyRows(const_cast<std::uint8_t*>(image.GetBits()), image.GetWidth(), image.GetHeight(), image.GetPitch());
}

bool LoadPngResource(CImage& image, int id) {
  image.Destroy();
  std::optional<std::span<const unsigned char>> bytes = platform::FindResource("PNG", id);
  if (!bytes) return false;
  LoadPngBytes(image, *bytes);
  return true;
}

Gdiplus::Bitmap* DecodePngResource(int id) {
  std::optional<std::span<const unsigned char>> bytes = platform::FindResource("PNG", id);
  return bytes ? DecodePng(*bytes) : nullptr;
}

}  // namespace ui
