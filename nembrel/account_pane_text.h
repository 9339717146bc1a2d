#pragma once
// The fixed English texts of the account and support sections, shown as they are (not looked up
// for translation).

#include <QtCore/QString>

namespace AccountPaneText {

inline QString signInOptional() { return QStringLiteral("Sign-in is optional."); }
inline QString signInAgain() { return QStringLiteral("Sign in again to use account services."); }
inline QString appleSignInUnavailable() { return QStringLiteral("Apple sign-in is not available for this build yet."); }
inline QString supportUnavailable() {
  return QStringLiteral("Support uploads are unavailable. You can still export logs.");
}
inline QString deletionExplanation() {
  return QStringLiteral(
      "This removes your account and signs out your devices. Support submissions remain until their retention "
      "period ends.");
}
// The offline line: the saved-account sentence, or "Offline. " (with its blank) and the host's hint.
inline QString offline(bool savedAccount, const QString& hint) {
  if (savedAccount) return QStringLiteral("Offline. Your saved account remains on this device.");
  return QStringLiteral("Offline. ") + hint;
}

}  // namespace AccountPaneText
