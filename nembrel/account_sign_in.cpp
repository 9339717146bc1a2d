// The account model's two Sign in with Apple flows: the native one (Apple's own sheet, which Linux
// does not have) and the web one (the system browser, the service's start and completion requests,
// and the link that comes back). Both end in adoptSignedInAccount and a check-in at once.

#include "nembrel/account_sign_in.h"

#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>

#include "nembrel/account_model.h"
#include "nembrel/apple_web_sign_in.h"
#include "nembrel/nembrel_token.h"
#include "nembrel/service_api.h"

namespace account_sign_in_detail {

const QString& signInFailedTitle() {
  static const QString title = QStringLiteral("Sign In Failed");
  return title;
}

const QString& appleSignInFailedText() {
  static const QString text = QStringLiteral("Apple sign-in could not be completed. Try again.");
  return text;
}

// The Stateless flag makes a sequence cut off at the end an error instead of holding it for a next
// call, so the bytes E2 82, a euro sign without its last byte, give nothing. The decoding happens
// when the result is converted to QString, so hasError() has to be asked after that line.
std::optional<QString> utf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// No account gives nothing, while an account kept with an empty token gives an empty string. The
// two compare as different, so an expiry and a sign-out both count as a change.
std::optional<QString> tokenOf(const std::optional<StoredAccount>& account) {
  return account ? std::optional(account->token) : std::nullopt;
}

}  // namespace account_sign_in_detail

// Begins the attempt that completeAppleSignIn later takes up. While another activity runs it
// returns before touching the pending values, so a running attempt keeps its own nonce and state.
void AccountSignInFlows::signInWithApple(AppleIDRequest& request) {
  if (model_.state_.activity() != AccountActivity::idle || !model_.state_.isOnline()) return;
  model_.state_.setActivity(AccountActivity::signingIn);
  // Remembered so that takeUpNativeResult can tell whether the session was replaced while the
  // sheet was open.
  nativeSignInGeneration_ = model_.keeping_.sessionGeneration();
  const QString nonce = NembrelToken::random();
  const QString state = NembrelToken::random();
  pendingNonce_ = nonce;
  pendingState_ = state;
  request.requestedScopes = {AppleIDScope::fullName, AppleIDScope::email};
  // Apple gets only the hash, which its identity token carries back. The raw nonce stays in
  // pendingNonce_ and goes to the service together with that token, so the two can be matched.
  request.nonce = NembrelToken::sha256Hex(nonce);
  request.state = state;
  AccountModel::logger().info(QStringLiteral("Sign in with Apple requested"));
}

// Clearing the generation is what makes completeAppleSignIn ignore a second or late result of the
// same attempt.
void AccountSignInFlows::endNativeSignIn() {
  model_.state_.setActivity(AccountActivity::idle);
  pendingNonce_.reset();
  pendingState_.reset();
  nativeSignInGeneration_.reset();
}

// Only reports the error: both callers must still end the attempt with endNativeSignIn. A
// cancellation by the user is logged but raises no notice.
void AccountSignInFlows::handleNativeError(const SignInError& error) {
  if (const auto* apple = std::get_if<AppleAuthorizationError>(&error);
      apple && apple->code() == AppleAuthorizationError::Code::canceled) {
    AccountModel::logger().info(QStringLiteral("Apple sign-in cancelled"));
    return;
  }
  AccountModel::logger().error(QStringLiteral("Sign-in failed"), errorSummary(error));
  model_.state_.setNotice(AccountNotice{account_sign_in_detail::signInFailedTitle(), errorDescription(error)});
}

void AccountSignInFlows::completeAppleSignIn(const AppleAuthorizationResult& result, std::function<void()> done) {
  if (!done) done = [] {};
  // The web flow uses signingIn too, so the activity alone does not prove that a native attempt is
  // waiting; the generation does. This check also lets takeUpNativeResult dereference the
  // generation.
  if (model_.state_.activity() != AccountActivity::signingIn || !nativeSignInGeneration_) return done();
  takeUpNativeResult(result, std::move(done));
}

// Works through the result in order: a replaced session ends the attempt, then an error is
// reported, then the credential is checked, and only then is the service asked. Each of these
// early exits ends the attempt and calls done.
void AccountSignInFlows::takeUpNativeResult(const AppleAuthorizationResult& result, std::function<void()> done) {
  using namespace account_sign_in_detail;
  // Copied, because endNativeSignIn resets the member while the service callback still needs the
  // number.
  const std::uint64_t generation = *nativeSignInGeneration_;
  // Taken when the sheet returns, not when it opened. The generation covers the time before this
  // point, and both are compared again when the service answers.
  const std::optional<QString> tokenAtStart = tokenOf(model_.state_.account());
  model_.state_.setNotice(std::nullopt);
  if (model_.keeping_.sessionGeneration() != generation) {
    endNativeSignIn();
    return done();
  }
  if (const auto* error = std::get_if<SignInError>(&result)) {
    handleNativeError(*error);
    endNativeSignIn();
    return done();
  }
  const auto& credential = std::get<AppleAuthorization>(result).credential;
  std::optional<QString> identityToken;
  // The returned state must equal the one sent. Its presence is tested separately because two
  // empty optionals compare equal, which would let a missing state match a missing pending one.
  if (credential && pendingNonce_ && credential->state && credential->state == pendingState_ &&
      credential->identityToken)
    identityToken = utf8(*credential->identityToken);
  if (!identityToken) {
    AccountModel::logger().error(QStringLiteral("Apple returned an authorization this app cannot use"));
    model_.state_.setNotice(AccountNotice{signInFailedTitle(), appleSignInFailedText()});
    endNativeSignIn();
    return done();
  }
  AccountModel::logger().notice(QStringLiteral("Apple sign-in returned; asking the service for a session"));
  // The session token is made here and sent along; the answer brings only the account summary, so
  // the callback must keep this value to store it.
  const QString sessionToken = NembrelToken::random();
  // Apple gives the name only when a user first authorizes the app, so an empty name is normal and
  // does not stop the sign-in.
  const QString name = credential->fullName ? credential->fullName->formatted() : QString();
  // Unlike the identity token, an absent or undecodable authorization code is not an error; the
  // request goes out without it.
  const std::optional<QString> code =
      credential->authorizationCode ? utf8(*credential->authorizationCode) : std::nullopt;
  const QString appleUserID = credential->user;
  // This object is part of the model, so a null self means that this and model_ are gone too.
  // Callbacks must test self before they use either.
  QPointer<AccountModel> self(&model_);
  NembrelEndpoints::signIn(
      model_.client_, *identityToken, *pendingNonce_, sessionToken, model_.device_.id, name, code,
      NembrelCancellation::make(),
      [self, this, generation, tokenAtStart, sessionToken, appleUserID,
       done = std::move(done)](NembrelResult<AccountSummary> answer) mutable {
        if (!self) return done();
        const bool current = model_.keeping_.sessionGeneration() == generation &&
                             tokenOf(model_.state_.account()) == tokenAtStart;
        const auto* summary = std::get_if<AccountSummary>(&answer);
        // An answer that came too late is dropped without a notice, even if it is an error. An
        // answer still current but without a summary is reported, and one that holds no
        // NembrelError either counts as a cancelled transport.
        if (!current || !summary) {
          if (current) {
            const auto* error = std::get_if<NembrelError>(&answer);
            handleNativeError(error ? *error : NembrelError::transport(QStringLiteral("cancelled")));
          }
          endNativeSignIn();
          return done();
        }
        adoptSignedInAccount(*summary, sessionToken, appleUserID);
        // The activity stays signingIn until the check-in reports back, which keeps signOut,
        // deleteAccount and another sign-in from starting in between. The check-in's bool is not
        // used: the account is already stored.
        self->checkInIfDue(AccountModel::Duration::zero(), [self, this, done = std::move(done)](bool) {
          if (self) endNativeSignIn();
          done();
        });
      });
}

void AccountSignInFlows::runNativeAppleSignIn(QWidget* anchor, std::function<void()> done) {
  if (!done) done = [] {};
  AccountModel::logger().info(QStringLiteral("Sign in with Apple pressed"));
  // Tested here as well as in signInWithApple, which returns without saying whether it filled the
  // request; otherwise an empty request would go on to authorizeApple_.
  if (model_.state_.activity() != AccountActivity::idle || !model_.state_.isOnline()) {
    AccountModel::logger().info(QStringLiteral("Sign in with Apple not started: ") +
                                (model_.state_.isOnline() ? QStringLiteral("busy") : QStringLiteral("offline")));
    return done();
  }
  AppleIDRequest request;
  signInWithApple(request);
  QPointer<AccountModel> self(&model_);
  authorizeApple_(request, anchor, [self, this, done = std::move(done)](AppleAuthorizationResult result) {
    if (!self) return done();
    completeAppleSignIn(result, done);
  });
}

// Leaves the activity alone, since the callers go idle only after their check-in.
void AccountSignInFlows::adoptSignedInAccount(const AccountSummary& summary, const QString& token,
                                              const QString& appleUserID) {
  const StoredAccount account{summary.accountID, token, appleUserID, summary.email, summary.name};
  // Cleared before the store update, so that a notice raised during that update would stay on
  // show.
  model_.state_.setNotice(std::nullopt);
  model_.keeping_.updateStoredAccount(account);
  model_.state_.setExpiredSessionToken(std::nullopt);
  AccountModel::logger().notice(QStringLiteral("Signed in: account ") + shortAccountID(account.accountID));
}

// Compares tokens, not account IDs. If the flow began with token A, a sign-out, an expiry that
// leaves an empty token and a new session B all count as changes; a new name under the same token
// does not.
bool AccountSignInFlows::tokenChangedSince(const std::optional<QString>& tokenAtStart) const {
  return account_sign_in_detail::tokenOf(model_.state_.account()) != tokenAtStart;
}

// Ends the web attempt on an error: the activity goes idle in either case, but the log line and
// the notice appear only if the account is still the one the attempt began with. It calls done
// unchecked, so done must not be empty.
void AccountSignInFlows::webFailure(const SignInError& error, const std::optional<QString>& tokenAtStart,
                                    std::function<void()> done) {
  using namespace account_sign_in_detail;
  if (!tokenChangedSince(tokenAtStart)) {
    AccountModel::logger().error(QStringLiteral("Web sign-in failed"), errorSummary(error));
    const auto* nembrel = std::get_if<NembrelError>(&error);
    // Only a transport error shows its own description; the rest get the general text, with the
    // summary left to the log.
    const QString text = nembrel && nembrel->kind() == NembrelError::Kind::transport ? nembrel->errorDescription()
                                                                                    : appleSignInFailedText();
    model_.state_.setNotice(AccountNotice{signInFailedTitle(), text});
  }
  model_.state_.setActivity(AccountActivity::idle);
  done();
}

// Runs in three steps: the start request at the bottom, then the browser, whose result goes to
// returned, which hands a ticket to complete. The lambdas stand in reverse order because each
// needs the next one. The caller's done travels along as a parameter, and whichever step ends the
// flow calls it.
void AccountSignInFlows::signInWithAppleOnWeb(QWidget* anchor, std::function<void()> done) {
  if (!done) done = [] {};
  // The network state is not tested here, unlike in the native flow; a start request that fails
  // ends in webFailure.
  if (model_.state_.activity() != AccountActivity::idle) return done();
  const std::optional<QString> tokenAtStart = account_sign_in_detail::tokenOf(model_.state_.account());
  model_.state_.setActivity(AccountActivity::signingIn);
  model_.state_.setNotice(std::nullopt);
  const QString state = NembrelToken::random();
  const QString nonce = NembrelToken::random();
  // The start request carries only the hash of the verifier, and the completion request the
  // verifier itself, so the service can tie the two to the same app.
  const QString verifier = NembrelToken::random();
  AccountModel::logger().info(QStringLiteral("Web Sign in with Apple requested"));
  const QString nonceHash = NembrelToken::sha256Hex(nonce);
  const QString verifierHash = NembrelToken::sha256Base64URL(verifier);
  // The widget may be closed while the start request runs; the browser step then gets a null
  // anchor instead of a dangling pointer.
  QPointer<QWidget> guardedAnchor(anchor);
  QPointer<AccountModel> self(&model_);

  // Each step ends quietly when the stored account changed while it waited.
  auto complete = [self, this, tokenAtStart, state, verifier](const QString& ticket, std::function<void()> done) {
    AccountModel::logger().notice(QStringLiteral("Web Apple sign-in returned; asking the service for a session"));
    const QString sessionToken = NembrelToken::random();
    NembrelEndpoints::completeAppleWebSignIn(
        model_.client_, state, ticket, verifier, sessionToken, NembrelCancellation::make(),
        [self, this, tokenAtStart, sessionToken,
         done = std::move(done)](NembrelResult<AppleWebSignInResult> answer) mutable {
          if (!self) return done();
          if (const auto* result = std::get_if<AppleWebSignInResult>(&answer)) {
            // Asked again because the account may have changed during this last request; adopting
            // the answer would then overwrite the newer account. The error path needs no such test
            // here, as webFailure makes its own.
            if (tokenChangedSince(tokenAtStart)) {
              model_.state_.setActivity(AccountActivity::idle);
              return done();
            }
            adoptSignedInAccount(result->account, sessionToken, result->appleUserID);
            return self->checkInIfDue(AccountModel::Duration::zero(), [self, this, done = std::move(done)](bool) {
              if (self) model_.state_.setActivity(AccountActivity::idle);
              done();
            });
          }
          const auto* error = std::get_if<NembrelError>(&answer);
          webFailure(error ? *error : NembrelError::transport(QStringLiteral("cancelled")), tokenAtStart,
                     std::move(done));
        });
  };

  // Does not test self: the browser callback below does that before calling it.
  auto returned = [self, this, tokenAtStart, state, complete](AccountBrowserResult result, std::function<void()> done) {
    if (const auto* error = std::get_if<SignInError>(&result)) return webFailure(*error, tokenAtStart, done);
    const std::optional<QString>& link = std::get<std::optional<QString>>(result);
    // No link means the browser step ended without coming back to the app, which is treated like a
    // cancellation and shows no notice.
    if (!link) {
      AccountModel::logger().info(QStringLiteral("Web Apple sign-in closed without returning"));
      model_.state_.setActivity(AccountActivity::idle);
      return done();
    }
    // Stands before the link is read, so a ticket for an outdated attempt is never exchanged.
    if (tokenChangedSince(tokenAtStart)) {
      model_.state_.setActivity(AccountActivity::idle);
      return done();
    }
    const QString scheme = model_.client_.configuration.authCallbackScheme;
    const AppleWebSignIn::CallbackOutcome outcome = AppleWebSignIn::callbackTicket(*link, scheme, state);
    switch (outcome.kind) {
      case AppleWebSignIn::CallbackOutcome::Kind::refused:
        AccountModel::logger().warning(AppleWebSignIn::refusedLinkLine(*link));
        return webFailure(NembrelError::invalidResponse(), tokenAtStart, done);
      case AppleWebSignIn::CallbackOutcome::Kind::cancelled:
        AccountModel::logger().info(QStringLiteral("Web Apple sign-in cancelled"));
        model_.state_.setActivity(AccountActivity::idle);
        return done();
      case AppleWebSignIn::CallbackOutcome::Kind::ticket: return complete(outcome.ticket, done);
    }
  };

  NembrelEndpoints::startAppleWebSignIn(
      model_.client_, state, nonceHash, verifierHash, model_.device_.id, NembrelCancellation::make(),
      [self, this, tokenAtStart, guardedAnchor, returned, done = std::move(done)](NembrelResult<QUrl> answer) mutable {
        if (!self) return done();
        const auto* url = std::get_if<QUrl>(&answer);
        if (!url) {
          const auto* error = std::get_if<NembrelError>(&answer);
          return webFailure(error ? *error : NembrelError::transport(QStringLiteral("cancelled")), tokenAtStart,
                            std::move(done));
        }
        // Without this test the browser would still open for an attempt whose result could no
        // longer be used.
        if (tokenChangedSince(tokenAtStart)) {
          model_.state_.setActivity(AccountActivity::idle);
          return done();
        }
        openBrowser_(*url, model_.client_.configuration.authCallbackScheme, guardedAnchor.data(),
                     [self, returned, done = std::move(done)](AccountBrowserResult result) {
                       if (!self) return done();
                       returned(std::move(result), done);
                     });
      });
}
