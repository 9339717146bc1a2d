// The account model's ways out (sign-out, account deletion) and the diagnostics upload.

#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/service_api.h"

// Signs out on this device first and tells the service afterwards, so the user never waits for the
// network. It does nothing while a sign-in or a deletion runs.
void AccountModel::signOut() {
  if (activity_ != Activity::idle || !account_) return;
  // A copy, because updateStoredAccount clears account_ and the token is still needed for the
  // request.
  const StoredAccount signedOut = *account_;
  expiredSessionToken_.reset();
  // The sign-out goes on whether or not the store could forget the account.
  updateStoredAccount(std::nullopt);
  // An empty token: the service already ended the session. Offline: the token is simply dropped.
  if (!signedOut.token.isEmpty() && isOnline_) startSignOutRequest(signedOut.token);
}

void AccountModel::startSignOutRequest(const QString& token) {
  // Each request gets its own key, so an answer erases only its own entry even when several
  // sign-outs overlap.
  const std::uint64_t key = ++nextSignOutKey_;
  auto cancellation = NembrelCancellation::make();
  // Entered before the request starts, so the answer finds the entry to erase however soon it
  // comes.
  signOutRequests_[key] = cancellation;
  QPointer<AccountModel> self(this);
  // Whatever the service answers stays unseen: no retry, no notice.
  NembrelEndpoints::signOut(client_, token, cancellation, [self, key](NembrelResult<NembrelClient::Empty>) {
    if (self) self->signOutRequests_.erase(key);
  });
}

// Tells whether an answer obtained with this token still concerns the stored account. For token A
// it is true while the account holds A, and also when the account holds an empty token and A is
// the expired one. If the account holds B, it is false even if A is still remembered as expired.
bool AccountModel::isCurrentSession(const QString& token) const {
  if (!account_) return false;
  if (account_->token == token) return true;
  if (!account_->token.isEmpty()) return false;
  return expiredSessionToken_ == token;
}

// Needs a live session, as the request is made with its token; an expired one returns at once. The
// deleting activity blocks signOut and both sign-in flows until the answer is handled.
void AccountModel::deleteAccount(std::function<void()> done) {
  if (!done) done = [] {};
  if (activity_ != Activity::idle || !account_ || account_->token.isEmpty()) return done();
  const QString token = account_->token;
  setActivity(Activity::deleting);
  logger().notice(QStringLiteral("Deleting account ") + shortAccountID(account_->accountID) +
                  QStringLiteral(" at the user's request"));
  QPointer<AccountModel> self(this);
  NembrelEndpoints::deleteAccount(
      client_, token, NembrelCancellation::make(),
      [self, token, done = std::move(done)](NembrelResult<NembrelClient::Empty> answer) {
        if (!self) return done();
        // An answer about an account that is no longer the current one changes nothing.
        if (!self->isCurrentSession(token)) {
          self->setActivity(Activity::idle);
          return done();
        }
        if (std::holds_alternative<NembrelClient::Empty>(answer)) {
          self->expiredSessionToken_.reset();
          // False means the store could not forget the account. The deletion at the service stands
          // all the same, so the notice still reports success and only adds a sentence about the
          // device.
          const bool removed = self->updateStoredAccount(std::nullopt);
          logger().notice(QStringLiteral("Account deleted"));
          QString text = QStringLiteral("Your ") + self->appName_ + QStringLiteral(" account has been deleted.");
          if (!removed)
            text += QStringLiteral(" The saved sign-in could not be removed from this device. ") + self->appName_ +
                    QStringLiteral(" will ignore it at launch.");
          self->setNotice(Notice{QStringLiteral("Account Deleted"), text});
        } else {
          const auto* failure = std::get_if<NembrelError>(&answer);
          const NembrelError error = failure ? *failure : NembrelError::transport(QStringLiteral("cancelled"));
          logger().error(QStringLiteral("The account deletion failed"), errorSummary(error));
          // A 401 says the service does not accept this token any more, so the session is expired
          // as well; other failures leave the user signed in and able to try again.
          if (error.kind() == NembrelError::Kind::status && error.code() == 401) self->expireSession(token);
          QString text = error.errorDescription();
          // Setting a notice replaces the one on show, so the storage problem is added to this
          // text instead of being lost behind it.
          if (self->defaults_.boolValue(self->storage_.suppressAccountRestoreKey))
            text += QStringLiteral("\n\n") + storageFailureNotice().text;
          self->setNotice(Notice{QStringLiteral("Could Not Delete Account"), text});
        }
        self->setActivity(Activity::idle);
        done();
      });
}

// Works signed in or out and does not look at the activity, so it can run beside a sign-in. The
// log says whether a reply address was given, not which one. A failure is not logged here but only
// passed to done, which may be empty.
void AccountModel::sendDiagnostics(const QString& archive, const QString& description, const QString& email,
                                   const std::optional<QString>& category, DiagnosticsDone done) {
  const bool signedIn = isSignedIn();
  logger().notice(QStringLiteral("Sending a diagnostic archive: device ") + device_.shortIdentifier() +
                  QStringLiteral(", signed in = ") + (signedIn ? QStringLiteral("true") : QStringLiteral("false")) +
                  QStringLiteral(", reply address given = ") +
                  (email.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
  // An expired session sends no token at all, not an empty one.
  const std::optional<QString> token = isSignedIn() ? std::optional(account_->token) : std::nullopt;
  NembrelDiagnostics::sendDiagnostics(client_, archive, description, email, device_, token, category,
                                      NembrelCancellation::make(), [done = std::move(done)](NembrelDiagnostics::Result result) {
                                        if (const auto* receipt = std::get_if<DiagnosticReceipt>(&result))
                                          logger().notice(QStringLiteral("Diagnostic archive received by the service: reference ") +
                                                          receipt->reference);
                                        if (done) done(std::move(result));
                                      });
}
