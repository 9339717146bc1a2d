/*
 * Turns sign-in errors into texts for the user and the log, and answers each native request with
 * the unavailable error, since no Apple sheet exists here.
 */
#include "nembrel/apple_sign_in.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>

QString ApplePersonName::formatted() const {
  QStringList parts;
  if (!givenName.isEmpty()) parts << givenName;
  if (!familyName.isEmpty()) parts << familyName;
  return parts.join(QLatin1Char(' '));
}

QString AppleAuthorizationError::errorDescription() const {
  switch (code_) {
    case Code::canceled: return QStringLiteral("The sign-in was cancelled.");
    case Code::unavailable: return NativeAppleSignIn::unavailableReason();
    default: return QStringLiteral("Apple sign-in could not be completed. Try again.");
  }
}

QString AppleAuthorizationError::safeDescription() const {
  return QStringLiteral("AppleAuthorizationError (code %1)").arg(int(code_));
}

QString errorDescription(const SignInError& error) {
  return std::visit([](const auto& e) { return e.errorDescription(); }, error);
}

// The variant holds exactly two types, so what is not a NembrelError must be Apple's; a third type
// would make std::get throw.
QString errorSummary(const SignInError& error) {
  if (const auto* nembrel = std::get_if<NembrelError>(&error)) return errorSummary(*nembrel);
  return std::get<AppleAuthorizationError>(error).safeDescription();
}

QString NativeAppleSignIn::unavailableReason() {
  return QStringLiteral("Sign in with Apple is unavailable on this platform: sign in through the web instead.");
}

void NativeAppleSignIn::perform(const AppleIDRequest&, std::function<void(AppleAuthorizationResult)> done) {
  // Never before the caller's own call returns, as Apple's controller would answer.
  QTimer::singleShot(0, [done = std::move(done)] {
    // Nothing of the bridge is captured, so the callback still runs when the NativeAppleSignIn is
    // destroyed before the timer fires; it needs a running event loop.
    done(SignInError(AppleAuthorizationError(AppleAuthorizationError::Code::unavailable)));
  });
}
