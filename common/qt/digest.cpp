/*
 * Hashes a text only after a byte-by-byte check that it is well-formed UTF-8, then returns the
 * digest as Base64. An empty text is valid and gets a digest too.
 */
#include "common/qt/digest.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QCryptographicHash>

namespace digest_detail {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequences.
bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Lead bytes C0 and C1 could only start overlong forms, so they fall to the final branch and
    // are refused, as are stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      // After E0 a second byte below A0 would be overlong; after ED one above 9F would form a
      // surrogate.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
      // U+10FFFF.
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must precede the reads below: with two bytes left, a lead byte of E2 needs three and is
    // refused.
    if (n - i < length) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace digest_detail

std::optional<std::string> qelSha256Base64(std::string_view text) {
  if (!digest_detail::isValidUtf8(text)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
  const QByteArray base64 = hash.result().toBase64();
  return std::string(base64.constData(), size_t(base64.size()));
}
