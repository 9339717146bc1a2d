/*
 * Encodes text with libqrencode into a square grid of dark and light flags, then enlarges that
 * grid into a greyscale picture, where a text that gives no grid becomes a null image.
 */
#include "nembrel/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace QRCode {

std::optional<Modules> modules(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (bytes.isEmpty()) return std::nullopt;
  // Version 0 lets the library pick the smallest symbol that holds the bytes.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  if (!code || code->width < 1) return std::nullopt;
  Modules result{code->width, std::vector<bool>(size_t(code->width) * size_t(code->width))};
  // Only the lowest bit of a libqrencode module byte means dark; the higher bits say what the
  // module is part of.
  for (size_t i = 0; i < result.dark.size(); ++i) result.dark[i] = (code->data[i] & 1) != 0;
  return result;
}

QImage image(const QString& text, int scale) {
  if (scale < 1) return {};
  const auto code = modules(text);
  if (!code) return {};
  // Multiplied in 64 bits so a huge scale cannot overflow before the limit: 25 modules at scale 16
  // give 400 pixels, at 1000 they give 25000 and a null image.
  const qint64 pixels = qint64(code->width) * scale;
  if (pixels > 16384) return {};
  QImage result{int(pixels), int(pixels), QImage::Format_Grayscale8};
  result.fill(255);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->at(x, y))
        for (int row = 0; row < scale; ++row) {
          uchar* line = result.scanLine(y * scale + row);
          std::fill(line + x * scale, line + (x + 1) * scale, uchar(0));
        }
  return result;
}

}  // namespace QRCode
