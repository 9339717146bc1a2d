#pragma once
// The native Sign in with Apple side: the Apple ID request the account model fills, what an
// authorisation hands back, Apple's errors, the credential states, and the bridge that would show
// Apple's own sheet. That sheet exists only on Apple's systems: on Linux the bridge reports itself
// unavailable (AppleAuthorizationError::unavailable) and the web flow is the way to sign in.
//
// Errors of a sign-in are either the service client's (NembrelError) or Apple's.

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "nembrel/nembrel_error.h"

enum class AppleIDScope { fullName, email };

struct AppleIDRequest {
  std::vector<AppleIDScope> requestedScopes;
  std::optional<QString> nonce;  // the hash Apple puts into the identity token
  std::optional<QString> state;
};

struct ApplePersonName {
  QString givenName;
  QString familyName;
  // The parts that are present, joined with a blank ("" when none is).
  QString formatted() const;
};

struct AppleIDCredential {
  QString user;
  std::optional<QString> state;
  std::optional<QByteArray> identityToken;
  std::optional<QByteArray> authorizationCode;
  std::optional<ApplePersonName> fullName;
};

// What an authorisation gives: an Apple ID credential, or a credential of another kind (absent).
struct AppleAuthorization {
  std::optional<AppleIDCredential> credential;
};

class AppleAuthorizationError {
 public:
  // Apple's codes, and one of this platform: the native sheet does not exist here.
  enum class Code { unknown = 1000, canceled = 1001, invalidResponse = 1002, notHandled = 1003, failed = 1004,
                    unavailable = 1099 };

  explicit AppleAuthorizationError(Code code) : code_(code) {}
  Code code() const { return code_; }
  QString errorDescription() const;
  // "AppleAuthorizationError (code 1001)".
  QString safeDescription() const;
  bool operator==(const AppleAuthorizationError&) const = default;

 private:
  Code code_;
};

using SignInError = std::variant<NembrelError, AppleAuthorizationError>;
QString errorDescription(const SignInError& error);
QString errorSummary(const SignInError& error);

using AppleAuthorizationResult = std::variant<AppleAuthorization, SignInError>;

enum class AppleCredentialState { revoked, authorized, notFound, transferred };

// Shows Apple's sheet for one request. Not on Linux: perform() ends at once (on the next turn of the
// event loop) with AppleAuthorizationError::unavailable.
class NativeAppleSignIn {
 public:
  explicit NativeAppleSignIn(QWidget* anchor) : anchor_(anchor) {}

  static bool isAvailable() { return false; }
  // Why the sheet cannot be shown here, for the user.
  static QString unavailableReason();

  void perform(const AppleIDRequest& request, std::function<void(AppleAuthorizationResult)> done);

 private:
  QPointer<QWidget> anchor_;
};
