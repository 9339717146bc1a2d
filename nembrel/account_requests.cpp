/*
 * Ends account sessions and uploads diagnostic archives, then applies the answers to the model's
 * shared state. Sign-out drops the account first and lets its request run on by itself, tracked in
 * a map until it is answered. Deletion marks the model as deleting, waits, and touches the account
 * only if the answer still concerns the current session. Both start only from an idle model that
 * has an account, and both clear the stored account through the model's keeping part.
 */
#include "nembrel/account_requests.h"

#include <QtCore/QPointer>

#include "nembrel/account_model.h"
#include "nembrel/service_api.h"

void AccountRequests::signOut() {
  AccountState& state = model_.state_;
  if (state.activity() != AccountActivity::idle || !state.account()) return;
  // A copy, because the token is still needed after the stored account has been cleared.
  const StoredAccount signedOut = *state.account();
  state.setExpiredSessionToken(std::nullopt);
  // The sign-out goes on whether or not the store could forget the account.
  model_.keeping_.updateStoredAccount(std::nullopt);
  // An empty token: the service already ended the session. Offline: the token is simply dropped.
  if (!signedOut.token.isEmpty() && state.isOnline()) startSignOutRequest(signedOut.token);
}

void AccountRequests::cancelSignOuts() {
  // The map is emptied before the first cancel, so a completion that ran inside cancel() and
  // erased its key would not disturb this loop.
  for (auto& [key, cancellation] : std::exchange(signOutRequests_, {})) cancellation->cancel();
}

void AccountRequests::startSignOutRequest(const QString& token) {
  const std::uint64_t key = ++nextSignOutKey_;
  auto cancellation = NembrelCancellation::make();
  // Registered before the request starts: a completion that came during the call would find its
  // entry to erase, where one stored afterwards would stay in the map.
  signOutRequests_[key] = cancellation;
  // The requests live as long as the model, which the guard watches.
  QPointer<AccountModel> self(&model_);
  // Whatever the service answers stays unseen: no retry, no notice.
  NembrelEndpoints::signOut(model_.client_, token, cancellation,
                            [self, this, key](NembrelResult<NembrelClient::Empty>) {
                              if (self) signOutRequests_.erase(key);
                            });
}

// Tells whether an answer obtained with this token still concerns the account now held. For a
// request sent with token A: an account holding A matches, one holding B does not, and one with an
// empty token matches only if A is the expired token the state remembers.
bool AccountRequests::isCurrentSession(const QString& token) const {
  const std::optional<StoredAccount>& account = model_.state_.account();
  if (!account) return false;
  if (account->token == token) return true;
  if (!account->token.isEmpty()) return false;
  return model_.state_.expiredSessionToken() == token;
}

void AccountRequests::deleteAccount(std::function<void()> done) {
  // Calling an empty std::function throws, so a missing callback becomes one that does nothing and
  // the paths below need no check.
  if (!done) done = [] {};
  AccountState& state = model_.state_;
  if (state.activity() != AccountActivity::idle || !state.account() || state.account()->token.isEmpty())
    return done();
  const QString token = state.account()->token;
  state.setActivity(AccountActivity::deleting);
  AccountModel::logger().notice(QStringLiteral("Deleting account ") + shortAccountID(state.account()->accountID) +
                                QStringLiteral(" at the user's request"));
  QPointer<AccountModel> self(&model_);
  NembrelEndpoints::deleteAccount(
      model_.client_, token, NembrelCancellation::make(),
      [self, this, token, done = std::move(done)](NembrelResult<NembrelClient::Empty> answer) {
        // With the model gone this object is gone too, so only the captured callback may be used
        // here.
        if (!self) return done();
        AccountState& state = model_.state_;
        // An answer about an account that is no longer the current one changes nothing.
        if (!isCurrentSession(token)) {
          // The activity must be reset here as well, or the model would stay in deleting and
          // refuse later sign-outs and deletions.
          state.setActivity(AccountActivity::idle);
          return done();
        }
        if (std::holds_alternative<NembrelClient::Empty>(answer)) {
          state.setExpiredSessionToken(std::nullopt);
          // The result only changes the wording of the notice: the service has already deleted the
          // account, whatever the local store managed.
          const bool removed = model_.keeping_.updateStoredAccount(std::nullopt);
          AccountModel::logger().notice(QStringLiteral("Account deleted"));
          const QString& appName = model_.appName();
          QString text = QStringLiteral("Your ") + appName + QStringLiteral(" account has been deleted.");
          if (!removed)
            text += QStringLiteral(" The saved sign-in could not be removed from this device. ") + appName +
                    QStringLiteral(" will ignore it at launch.");
          state.setNotice(AccountNotice{QStringLiteral("Account Deleted"), text});
        } else {
          const auto* failure = std::get_if<NembrelError>(&answer);
          // An answer that holds neither success nor an error is treated as a transport failure,
          // so the code below has one error type to handle.
          const NembrelError error = failure ? *failure : NembrelError::transport(QStringLiteral("cancelled"));
          AccountModel::logger().error(QStringLiteral("The account deletion failed"), errorSummary(error));
          // Status 401 means the service did not accept the token, so its session is expired.
          // Other failures skip this step.
          if (error.kind() == NembrelError::Kind::status && error.code() == 401) model_.keeping_.expireSession(token);
          QString text = error.errorDescription();
          if (model_.keeping_.isRestoreSuppressed())
            text += QStringLiteral("\n\n") + AccountModel::storageFailureNotice().text;
          state.setNotice(AccountNotice{QStringLiteral("Could Not Delete Account"), text});
        }
        // The notice and the account are settled before the activity goes idle, and the callback
        // comes last, so it sees the final state.
        state.setActivity(AccountActivity::idle);
        done();
      });
}

void AccountRequests::sendDiagnostics(const QString& archive, const QString& description, const QString& email,
                                      const std::optional<QString>& category,
                                      std::function<void(NembrelDiagnostics::Result)> done) {
  const AccountState& state = model_.state_;
  const bool signedIn = state.isSignedIn();
  // The log records whether a reply address was given, not the address, and leaves out the
  // description.
  AccountModel::logger().notice(
      QStringLiteral("Sending a diagnostic archive: device ") + model_.device_.shortIdentifier() +
      QStringLiteral(", signed in = ") + (signedIn ? QStringLiteral("true") : QStringLiteral("false")) +
      QStringLiteral(", reply address given = ") +
      (email.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
  const std::optional<QString> token = state.isSignedIn() ? std::optional(state.account()->token) : std::nullopt;
  // The completion captures nothing of this object, so it needs no guard on the model. Without a
  // signed-in session the upload is still made, with no token.
  NembrelDiagnostics::sendDiagnostics(
      model_.client_, archive, description, email, model_.device_, token, category, NembrelCancellation::make(),
      [done = std::move(done)](NembrelDiagnostics::Result result) {
        if (const auto* receipt = std::get_if<DiagnosticReceipt>(&result))
          AccountModel::logger().notice(QStringLiteral("Diagnostic archive received by the service: reference ") +
                                        receipt->reference);
        if (done) done(std::move(result));
      });
}
