#include "ui/png-image-win32.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <optional>

#include "platform/resources.h"
#include "ui/premultiply.h"
#include "util/com-ptr.h"

namespace ui {
namespace {

// A GDI+ bitmap reading from a stream over a movable global block with the bytes. The bitmap
// holds the stream and the stream the block: both go with the bitmap.
Gdiplus::Bitmap* DecodePng(std::span<const unsigned char> png) {
  if (png.empty()) return nullptr;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, png.size());
  if (block == nullptr) return nullptr;
  void* bytes = ::GlobalLock(block);
  if (bytes == nullptr) {
    ::GlobalFree(block);
    return nullptr;
  }
  std::memcpy(bytes, png.data(), png.size());
  ::GlobalUnlock(block);
  util::ComPtr<IStream> stream;
  if (::CreateStreamOnHGlobal(block, TRUE, stream.put()) != S_OK) {
    ::GlobalFree(block);
    return nullptr;
  }
  auto* bitmap = Gdiplus::Bitmap::FromStream(stream.get());
  if (bitmap != nullptr && bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    bitmap = nullptr;
  }
  return bitmap;
}

// The picture drawn once at `width` x `height` with GDI+'s high-quality bicubic filter into a
// bitmap with premultiplied alpha, where the filter weighs each colour by its alpha: the soft
// edges take no colour from the transparent pixels beside them. The edges are sampled as if the
// picture were mirrored beyond them, not faded into the transparent black around it. Null when
// GDI+ fails.
Gdiplus::Bitmap* Resample(Gdiplus::Bitmap& picture, int width, int height) {
  auto* scaled = new Gdiplus::Bitmap(width, height, PixelFormat32bppPARGB);
  if (scaled->GetLastStatus() == Gdiplus::Ok) {
    Gdiplus::Graphics graphics(scaled);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    const Gdiplus::Rect all(0, 0, width, height);
    if (graphics.DrawImage(&picture, all, 0, 0, static_cast<INT>(picture.GetWidth()),
                           static_cast<INT>(picture.GetHeight()), Gdiplus::UnitPixel, &edges) == Gdiplus::Ok) {
      return scaled;
    }
  }
  delete scaled;
  return nullptr;
}

// `picture` at `width` x `height` (Resample) where a size is given and differs from its own;
// else, or where GDI+ cannot scale it, `picture` itself. Takes `picture` either way.
Gdiplus::Bitmap* AtSize(Gdiplus::Bitmap* picture, int width, int height) {
  if (picture == nullptr || width <= 0 || height <= 0) return picture;
  if (static_cast<int>(picture->GetWidth()) == width && static_cast<int>(picture->GetHeight()) == height) {
    return picture;
  }
  Gdiplus::Bitmap* scaled = Resample(*picture, width, height);
  if (scaled == nullptr) return picture;
  delete picture;
  return scaled;
}

}  // namespace

CImage::~CImage() { Destroy(); }

void CImage::Destroy() {
  if (m_bitmap != nullptr) ::DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_bits = nullptr;
  m_width = m_height = m_bpp = 0;
}

void CImage::Load(std::span<const unsigned char> png, int scaledWidth, int scaledHeight) {
  Destroy();
  Gdiplus::Bitmap* decoded = DecodePng(png);
  if (decoded == nullptr) return;
  const bool alpha = Gdiplus::IsAlphaPixelFormat(decoded->GetPixelFormat());
  decoded = AtSize(decoded, scaledWidth, scaledHeight);
  if (decoded == nullptr) return;
  const int width = static_cast<int>(decoded->GetWidth());
  const int height = static_cast<int>(decoded->GetHeight());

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

void LoadPngBytes(CImage& image, std::span<const unsigned char> png, int width, int height) {
  image.Load(png, width, height);
  if (image.GetBPP() != 32) return;
  ::GdiFlush();
  PremultiplyRows(const_cast<std::uint8_t*>(image.GetBits()), image.GetWidth(), image.GetHeight(), image.GetPitch());
}

bool LoadPngResource(CImage& image, int id, int width, int height) {
  image.Destroy();
  std::optional<std::span<const unsigned char>> bytes = platform::FindEmbeddedResource("PNG", id);
  if (!bytes) return false;
  LoadPngBytes(image, *bytes, width, height);
  return true;
}

Gdiplus::Bitmap* DecodePngResource(int id, int width, int height) {
  std::optional<std::span<const unsigned char>> bytes = platform::FindEmbeddedResource("PNG", id);
  return bytes ? AtSize(DecodePng(*bytes), width, height) : nullptr;
}

}  // namespace ui
