/*
 * Makes random one-time values and SHA-256 digests as plain ASCII text. random and sha256Base64URL
 * both pass 32 bytes through base64URL, which yields 43 characters once the padding is dropped.
 */
#include "nembrel/nembrel_token.h"

#include <QtCore/QCryptographicHash>

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace NembrelToken {

QString random() {
  QByteArray bytes(32, Qt::Uninitialized);
  qsizetype filled = 0;
  // getrandom may deliver fewer bytes than asked, so each round continues at `filled`; the
  // uninitialised buffer is used only when complete.
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, size_t(bytes.size() - filled), 0);
    if (n < 0 && errno == EINTR) continue;
    // No weaker source may stand in for the kernel's generator.
    if (n <= 0) std::abort();
    filled += n;
  }
  return base64URL(bytes);
}

QString base64URL(const QByteArray& data) {
  return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sha256Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString sha256Base64URL(const QString& text) {
  return base64URL(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
}

}  // namespace NembrelToken
