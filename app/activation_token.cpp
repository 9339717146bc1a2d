/*
 * Reads a launcher's token from the environment and writes one back, with isValid() guarding both
 * directions.
 */
#include "app/activation_token.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace QelActivationToken {

bool isValid(QStringView token) {
  if (token.isEmpty() || token.size() > 512) return false;
  for (const QChar c : token)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
  return true;
}

std::optional<QString> fromEnvironment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const QString token = qEnvironmentVariable(name); isValid(token)) return token;
  return std::nullopt;
}

void hand(const QString& token, QStringView platformName) {
  if (!isValid(token)) return;
  // Latin-1 loses nothing, because isValid() has already limited the token to ASCII. On other
  // platforms nothing is set.
  if (platformName.startsWith(u"wayland")) qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
}

}  // namespace QelActivationToken
