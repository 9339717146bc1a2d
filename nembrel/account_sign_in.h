#pragma once
// The account model's two Sign in with Apple flows: the native one (Apple's own sheet, which Linux
// does not have) and the web one (the system browser, the service's start and completion requests,
// and the link that comes back). Both end in adoptSignedInAccount and a check-in at once. A flow
// that waited for the service drops its answer when the account changed meanwhile.
//
// A part of AccountModel; main thread only.

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "nembrel/account_model_values.h"
#include "nembrel/account_records.h"
#include "nembrel/apple_sign_in.h"

class AccountModel;

class AccountSignInFlows {
 public:
  AccountSignInFlows(AccountModel& model, AccountOpenBrowser openBrowser, AccountAuthorizeApple authorizeApple)
      : model_(model), openBrowser_(std::move(openBrowser)), authorizeApple_(std::move(authorizeApple)) {}
  AccountSignInFlows(const AccountSignInFlows&) = delete;
  AccountSignInFlows& operator=(const AccountSignInFlows&) = delete;

  // The native attempt's nonce and state while it runs.
  const std::optional<QString>& pendingNonce() const { return pendingNonce_; }
  const std::optional<QString>& pendingState() const { return pendingState_; }

  // Fills the request and starts an attempt; leaves it untouched while busy or offline.
  void signInWithApple(AppleIDRequest& request);
  void completeAppleSignIn(const AppleAuthorizationResult& result, std::function<void()> done);
  // The whole native flow through authorizeApple (on Linux it ends with the unavailable notice).
  void runNativeAppleSignIn(QWidget* anchor, std::function<void()> done);
  // Stores the account the service signed in (both flows end here).
  void adoptSignedInAccount(const AccountSummary& summary, const QString& token, const QString& appleUserID);
  void signInWithAppleOnWeb(QWidget* anchor, std::function<void()> done);

 private:
  void endNativeSignIn();
  void takeUpNativeResult(const AppleAuthorizationResult& result, std::function<void()> done);
  void handleNativeError(const SignInError& error);
  void webFailure(const SignInError& error, const std::optional<QString>& tokenAtStart, std::function<void()> done);
  bool tokenChangedSince(const std::optional<QString>& tokenAtStart) const;

  AccountModel& model_;
  AccountOpenBrowser openBrowser_;
  AccountAuthorizeApple authorizeApple_;
  std::optional<QString> pendingNonce_;
  std::optional<QString> pendingState_;
  std::optional<std::uint64_t> nativeSignInGeneration_;
};
