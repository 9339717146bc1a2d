#pragma once
// QR codes of links, for showing a link that another device scans (libqrencode, error correction
// level M, the text's UTF-8 bytes in 8-bit mode). Pure functions, any thread.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>
#include <vector>

namespace QRCode {

// The code's modules, row by row, without a quiet zone; true is a dark module.
struct Modules {
  int width = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};

// Nothing when the text cannot be encoded (empty, or too long for a QR code).
std::optional<Modules> modules(const QString& text);
// The modules as black squares of scale × scale pixels on white; a null image for a scale below 1
// or a text that cannot be encoded.
QImage image(const QString& text, int scale);

}  // namespace QRCode
