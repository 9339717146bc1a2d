// The account model's two Sign in with Apple flows: the native one (Apple's own sheet, which Linux
// does not have) and the web one (the system browser, the service's start and completion requests,
// and the link that comes back). Both end in adoptSignedInAccount and a check-in at once.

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

std::optional<QString> utf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QString> tokenOf(const std::optional<StoredAccount>& account) {
  return account ? std::optional(account->token) : std::nullopt;
}

}  // namespace account_sign_in_detail

void AccountModel::signInWithApple(AppleIDRequest& request) {
  if (activity_ != Activity::idle || !isOnline_) return;
  setActivity(Activity::signingIn);
  nativeSignInGeneration_ = sessionGeneration_;
  const QString nonce = NembrelToken::random();
  const QString state = NembrelToken::random();
  pendingNonce_ = nonce;
  pendingState_ = state;
  request.requestedScopes = {AppleIDScope::fullName, AppleIDScope::email};
  request.nonce = NembrelToken::sha256Hex(nonce);
  request.state = state;
  logger().info(QStringLiteral("Sign in with Apple requested"));
}

void AccountModel::endNativeSignIn() {
  setActivity(Activity::idle);
  pendingNonce_.reset();
  pendingState_.reset();
  nativeSignInGeneration_.reset();
}

void AccountModel::handleNativeError(const SignInError& error) {
  if (const auto* apple = std::get_if<AppleAuthorizationError>(&error);
      apple && apple->code() == AppleAuthorizationError::Code::canceled) {
    logger().info(QStringLiteral("Apple sign-in cancelled"));
    return;
  }
  logger().error(QStringLiteral("Sign-in failed"), errorSummary(error));
  setNotice(Notice{account_sign_in_detail::signInFailedTitle(), errorDescription(error)});
}

void AccountModel::completeAppleSignIn(const AppleAuthorizationResult& result, std::function<void()> done) {
  if (!done) done = [] {};
  if (activity_ != Activity::signingIn || !nativeSignInGeneration_) return done();
  takeUpNativeResult(result, std::move(done));
}

void AccountModel::takeUpNativeResult(const AppleAuthorizationResult& result, std::function<void()> done) {
  using namespace account_sign_in_detail;
  const std::uint64_t generation = *nativeSignInGeneration_;
  const std::optional<QString> tokenAtStart = tokenOf(account_);
  setNotice(std::nullopt);
  if (sessionGeneration_ != generation) {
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
  if (credential && pendingNonce_ && credential->state && credential->state == pendingState_ &&
      credential->identityToken)
    identityToken = utf8(*credential->identityToken);
  if (!identityToken) {
    logger().error(QStringLiteral("Apple returned an authorization this app cannot use"));
    setNotice(Notice{signInFailedTitle(), appleSignInFailedText()});
    endNativeSignIn();
    return done();
  }
  logger().notice(QStringLiteral("Apple sign-in returned; asking the service for a session"));
  const QString sessionToken = NembrelToken::random();
  const QString name = credential->fullName ? credential->fullName->formatted() : QString();
  const std::optional<QString> code =
      credential->authorizationCode ? utf8(*credential->authorizationCode) : std::nullopt;
  const QString appleUserID = credential->user;
  QPointer<AccountModel> self(this);
  NembrelEndpoints::signIn(
      client_, *identityToken, *pendingNonce_, sessionToken, device_.id, name, code, NembrelCancellation::make(),
      [self, generation, tokenAtStart, sessionToken, appleUserID,
       done = std::move(done)](NembrelResult<AccountSummary> answer) mutable {
        if (!self) return done();
        const bool current = self->sessionGeneration_ == generation && tokenOf(self->account_) == tokenAtStart;
        const auto* summary = std::get_if<AccountSummary>(&answer);
        if (!current || !summary) {
          if (current) {
            const auto* error = std::get_if<NembrelError>(&answer);
            self->handleNativeError(error ? *error : NembrelError::transport(QStringLiteral("cancelled")));
          }
          self->endNativeSignIn();
          return done();
        }
        self->adoptSignedInAccount(*summary, sessionToken, appleUserID);
        self->checkInIfDue(Duration::zero(), [self, done = std::move(done)](bool) {
          if (self) self->endNativeSignIn();
          done();
        });
      });
}

void AccountModel::runNativeAppleSignIn(QWidget* anchor, std::function<void()> done) {
  if (!done) done = [] {};
  logger().info(QStringLiteral("Sign in with Apple pressed"));
  if (activity_ != Activity::idle || !isOnline_) {
    logger().info(QStringLiteral("Sign in with Apple not started: ") +
                  (isOnline_ ? QStringLiteral("busy") : QStringLiteral("offline")));
    return done();
  }
  AppleIDRequest request;
  signInWithApple(request);
  QPointer<AccountModel> self(this);
  authorizeApple_(request, anchor, [self, done = std::move(done)](AppleAuthorizationResult result) {
    if (!self) return done();
    self->completeAppleSignIn(result, done);
  });
}

void AccountModel::adoptSignedInAccount(const AccountSummary& summary, const QString& token,
                                        const QString& appleUserID) {
  const StoredAccount account{summary.accountID, token, appleUserID, summary.email, summary.name};
  setNotice(std::nullopt);
  updateStoredAccount(account);
  expiredSessionToken_.reset();
  logger().notice(QStringLiteral("Signed in: account ") + shortAccountID(account.accountID));
}

bool AccountModel::tokenChangedSince(const std::optional<QString>& tokenAtStart) const {
  return account_sign_in_detail::tokenOf(account_) != tokenAtStart;
}

void AccountModel::webFailure(const SignInError& error, const std::optional<QString>& tokenAtStart,
                              std::function<void()> done) {
  using namespace account_sign_in_detail;
  if (!tokenChangedSince(tokenAtStart)) {
    logger().error(QStringLiteral("Web sign-in failed"), errorSummary(error));
    const auto* nembrel = std::get_if<NembrelError>(&error);
    const QString text = nembrel && nembrel->kind() == NembrelError::Kind::transport ? nembrel->errorDescription()
                                                                                    : appleSignInFailedText();
    setNotice(Notice{signInFailedTitle(), text});
  }
  setActivity(Activity::idle);
  done();
}

void AccountModel::signInWithAppleOnWeb(QWidget* anchor, std::function<void()> done) {
  if (!done) done = [] {};
  if (activity_ != Activity::idle) return done();
  const std::optional<QString> tokenAtStart = account_sign_in_detail::tokenOf(account_);
  setActivity(Activity::signingIn);
  setNotice(std::nullopt);
  const QString state = NembrelToken::random();
  const QString nonce = NembrelToken::random();
  const QString verifier = NembrelToken::random();
  logger().info(QStringLiteral("Web Sign in with Apple requested"));
  const QString nonceHash = NembrelToken::sha256Hex(nonce);
  const QString verifierHash = NembrelToken::sha256Base64URL(verifier);
  QPointer<QWidget> guardedAnchor(anchor);
  QPointer<AccountModel> self(this);

  // Each step ends quietly when the stored account changed while it waited.
  auto complete = [self, tokenAtStart, state, verifier](const QString& ticket, std::function<void()> done) {
    self->logger().notice(QStringLiteral("Web Apple sign-in returned; asking the service for a session"));
    const QString sessionToken = NembrelToken::random();
    NembrelEndpoints::completeAppleWebSignIn(
        self->client_, state, ticket, verifier, sessionToken, NembrelCancellation::make(),
        [self, tokenAtStart, sessionToken, done = std::move(done)](NembrelResult<AppleWebSignInResult> answer) mutable {
          if (!self) return done();
          if (const auto* result = std::get_if<AppleWebSignInResult>(&answer)) {
            if (self->tokenChangedSince(tokenAtStart)) {
              self->setActivity(Activity::idle);
              return done();
            }
            self->adoptSignedInAccount(result->account, sessionToken, result->appleUserID);
            return self->checkInIfDue(Duration::zero(), [self, done = std::move(done)](bool) {
              if (self) self->setActivity(Activity::idle);
              done();
            });
          }
          const auto* error = std::get_if<NembrelError>(&answer);
          self->webFailure(error ? *error : NembrelError::transport(QStringLiteral("cancelled")), tokenAtStart,
                           std::move(done));
        });
  };

  auto returned = [self, tokenAtStart, state, complete](BrowserResult result, std::function<void()> done) {
    if (const auto* error = std::get_if<SignInError>(&result)) return self->webFailure(*error, tokenAtStart, done);
    const std::optional<QString>& link = std::get<std::optional<QString>>(result);
    if (!link) {
      logger().info(QStringLiteral("Web Apple sign-in closed without returning"));
      self->setActivity(Activity::idle);
      return done();
    }
    if (self->tokenChangedSince(tokenAtStart)) {
      self->setActivity(Activity::idle);
      return done();
    }
    const QString scheme = self->client_.configuration.authCallbackScheme;
    const AppleWebSignIn::CallbackOutcome outcome = AppleWebSignIn::callbackTicket(*link, scheme, state);
    switch (outcome.kind) {
      case AppleWebSignIn::CallbackOutcome::Kind::refused:
        logger().warning(AppleWebSignIn::refusedLinkLine(*link));
        return self->webFailure(NembrelError::invalidResponse(), tokenAtStart, done);
      case AppleWebSignIn::CallbackOutcome::Kind::cancelled:
        logger().info(QStringLiteral("Web Apple sign-in cancelled"));
        self->setActivity(Activity::idle);
        return done();
      case AppleWebSignIn::CallbackOutcome::Kind::ticket: return complete(outcome.ticket, done);
    }
  };

  NembrelEndpoints::startAppleWebSignIn(
      client_, state, nonceHash, verifierHash, device_.id, NembrelCancellation::make(),
      [self, tokenAtStart, guardedAnchor, returned, done = std::move(done)](NembrelResult<QUrl> answer) mutable {
        if (!self) return done();
        const auto* url = std::get_if<QUrl>(&answer);
        if (!url) {
          const auto* error = std::get_if<NembrelError>(&answer);
          return self->webFailure(error ? *error : NembrelError::transport(QStringLiteral("cancelled")), tokenAtStart,
                                  std::move(done));
        }
        if (self->tokenChangedSince(tokenAtStart)) {
          self->setActivity(Activity::idle);
          return done();
        }
        self->openBrowser_(*url, self->client_.configuration.authCallbackScheme, guardedAnchor.data(),
                           [self, returned, done = std::move(done)](BrowserResult result) {
                             if (!self) return done();
                             returned(std::move(result), done);
                           });
      });
}
