/*
 * Writes a QImage as an 8-bit RGB image object and returns its object number. When any pixel is
 * not fully opaque, a DeviceGray soft mask object is written first and linked through /SMask.
 */
#include "shared/report/pdfimage.h"

#include "shared/report/pdfcontent.h"
#include "shared/report/pdfdocument.h"

namespace {

constexpr int kImageLevel = 6;

QByteArray imageDict(const QImage& image, const char* colourSpace) {
  QByteArray d("/Type /XObject /Subtype /Image /Width ");
  AppendPdfNumber(d, image.width(), 0);
  d.append(" /Height ");
  AppendPdfNumber(d, image.height(), 0);
  d.append(" /ColorSpace /");
  d.append(colourSpace);
  d.append(" /BitsPerComponent 8");
  return d;
}

}  // namespace

int WritePdfImage(TPdfDocument& doc, const QImage& source) {
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width(), h = rgb.height();
  QByteArray pixels;
  pixels.reserve(qsizetype(w) * h * 3);
  // Copies w*3 bytes per scan line, so any padding at the end of a QImage line is left out.
  for (int y = 0; y < h; ++y) pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(w) * 3);

  int mask = 0;
  if (source.hasAlphaChannel()) {
    const QImage alpha = source.convertToFormat(QImage::Format_ARGB32);
    QByteArray a;
    a.reserve(qsizetype(w) * h);
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const int v = qAlpha(line[x]);
        opaque = opaque && v == 255;
        a.append(char(v));
      }
    }
    // A fully opaque alpha channel writes no mask; mask stays 0 and /SMask is omitted.
    if (!opaque) {
      mask = doc.reserve();
      doc.writeStream(mask, imageDict(source, "DeviceGray"), a, kImageLevel);
    }
  }
  QByteArray dict = imageDict(source, "DeviceRGB");
  if (mask) {
    dict.append(" /SMask ");
    AppendPdfNumber(dict, mask, 0);
    dict.append(" 0 R");
  }
  const int id = doc.reserve();
  doc.writeStream(id, dict, pixels, kImageLevel);
  return id;
}
