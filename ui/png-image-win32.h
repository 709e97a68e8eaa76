#pragma once
// A picture held the way the controls draw it on Windows: a top-down 32-bit DIB section, with
// premultiplied alpha when the PNG has an alpha channel (as AlphaBlend wants it). GDI+ decodes,
// so GdiplusStartup must have run.
#include <cstdint>
#include <span>

typedef struct HBITMAP__* HBITMAP;
namespace Gdiplus {
class Bitmap;
}

namespace ui {

class CImage {
 public:
  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  bool IsNull() const { return m_bitmap == nullptr; }
  void Destroy();
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBPP() const { return m_bitmap ? m_bpp : 0; }  // 32 with an alpha channel, else 24
  // Rows of 32-bit pixels, alpha in the top byte, GetPitch() bytes apart; null when empty.
  const std::uint8_t* GetBits() const { return m_bits; }
  int GetPitch() const { return m_width * 4; }
  HBITMAP Handle() const { return m_bitmap; }

  // Decodes PNG bytes, scaled once to `width` x `height` where a size is given (GDI+'s
  // high-quality bicubic filter over premultiplied alpha; the picture's own size where GDI+
  // cannot scale it); the image stays empty when they are no picture. The pixels come out
  // straight, not premultiplied.
  void Load(std::span<const unsigned char> png, int width = 0, int height = 0);

 private:
  HBITMAP m_bitmap = nullptr;
  std::uint8_t* m_bits = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_bpp = 0;
};

// Fills `image` from the executable's resource ("PNG", id), premultiplied, at `width` x `height`
// where a size is given (see CImage::Load), else at the picture's own. False when there is no
// such resource; a resource that does not decode leaves the image empty and still gives true.
bool LoadPngResource(CImage& image, int id, int width = 0, int height = 0);

// The decode and premultiply step of LoadPngResource, over given bytes.
void LoadPngBytes(CImage& image, std::span<const unsigned char> png, int width = 0, int height = 0);

// The PNG resource ("PNG", id) as a GDI+ bitmap, or null when it is missing or does not decode.
// At its own size the bitmap reads from a memory stream that it keeps (and frees with itself);
// at another `width` x `height` it is the picture scaled once, as CImage::Load scales, with
// premultiplied alpha. The caller deletes it.
Gdiplus::Bitmap* DecodePngResource(int id, int width = 0, int height = 0);

}  // namespace ui
