#pragma once
// Unguessable one-time values and the digests sent in their place. No state; any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace NembrelToken {

// 43 URL-safe Base64 characters: 32 bytes of the system's secure random generator.
QString random();
// URL-safe Base64 without padding ("+" → "-", "/" → "_", no "=").
QString base64URL(const QByteArray& data);
// The SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(const QString& text);
// The same digest as 43 URL-safe Base64 characters.
QString sha256Base64URL(const QString& text);

}  // namespace NembrelToken
