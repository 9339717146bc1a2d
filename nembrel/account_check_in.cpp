// The account model's check-in side: reachability, the check-in loop, one check-in at a time, and
// what an answer does to the status, the snapshot and the stored account.

#include "nembrel/account_check_in.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "common/qt/main_queue.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/service_api.h"

// One check-in under way, held by checkIn_ and by the completions of its request. The first waiter
// belongs to the caller that started it, later ones to callers that joined.
struct AccountCheckIns::CheckIn {
  std::shared_ptr<NembrelCancellation> cancellation = NembrelCancellation::make();
  bool cancelled = false;
  std::vector<AccountBoolDone> waiters;

  // The flag is set before the request is cancelled, so a completion that runs inside cancel()
  // already sees it and drops its answer.
  void cancel() {
    cancelled = true;
    // Keeps the cancellation alive while an abort finishes the request right here.
    const auto keep = cancellation;
    keep->cancel();
  }
};

// One run of the check-in loop. The id lets a late answer notice that its loop was replaced;
// sleepUntil is empty while a turn waits for its answer and after the loop has finished.
struct AccountCheckIns::Loop {
  std::uint64_t id = 0;
  bool finished = false;
  int failures = 0;
  std::optional<QelClock::TimePoint> sleepUntil;
};

namespace account_check_in_detail {

// No account gives nullopt and an expired session gives an empty token, so comparing two results
// tells these states apart.
std::optional<QString> tokenOf(const std::optional<StoredAccount>& account) {
  return account ? std::optional(account->token) : std::nullopt;
}

}  // namespace account_check_in_detail

AccountCheckIns::AccountCheckIns(AccountModel& model, std::shared_ptr<NetworkConnectivity> connectivity,
                                 AccountCredentialState appleCredentialState)
    : model_(model), connectivity_(std::move(connectivity)), appleCredentialState_(std::move(appleCredentialState)) {}

AccountCheckIns::~AccountCheckIns() {
  // Answers still on their way find the model gone (every completion holds it weakly).
  if (checkIn_) checkIn_->cancelled = true;
  // The running check-in above is only marked: cancel() could finish its request right here and
  // run completions in the middle of destruction.
  if (connectivity_) connectivity_->stop();
}

AccountLoopState AccountCheckIns::loopState() const {
  if (!loop_) return AccountLoopState::notStarted;
  return loop_->finished ? AccountLoopState::finished : AccountLoopState::running;
}

std::optional<QelClock::TimePoint> AccountCheckIns::nextCheckInDue() const {
  return loop_ ? loop_->sleepUntil : std::nullopt;
}

int AccountCheckIns::failuresInARow() const { return loop_ ? loop_->failures : 0; }

// Does nothing while a loop exists, even a finished one; after stop() it can start again.
void AccountCheckIns::start() {
  if (loop_) return;
  if (connectivity_) {
    // The monitor reports on a context of its own; each change reaches the model on the main
    // thread, and only while the model exists.
    QPointer<AccountModel> self(&model_);
    connectivity_->start([self](bool online) {
      qelPostToMain([self, online] {
        if (self) self->connectivityChanged(online);
      });
    });
  }
  // Does not wait for the first connectivity report. If the state is offline, the loop finishes at
  // once but stays in place, which is what lets connectivityChanged() start a new one later.
  startCheckInLoop();
}

// The loop goes first, so the waiter of the cancelled check-in finds none and schedules no further
// turn. The local copy keeps the check-in alive while finishCheckIn() clears checkIn_.
void AccountCheckIns::stop() {
  loop_.reset();
  if (loopTimer_) loopTimer_->stop();
  if (const auto running = checkIn_) running->cancel();
  if (connectivity_) connectivity_->stop();
}

// The state is set first because loopTurn() reads it. Each online report replaces an existing
// loop, which resets the failure count and checks in at once. Going offline cancels the request
// but leaves the loop, which finishes at its next turn.
void AccountCheckIns::connectivityChanged(bool online) {
  model_.state_.setOnline(online);
  if (online) {
    if (loop_) startCheckInLoop();
  } else if (const auto running = checkIn_) {
    running->cancel();
  }
}

// The new id makes answers meant for an earlier loop harmless to this one. The timer is made once
// and reused, and the first turn runs now instead of at the first tick.
void AccountCheckIns::startCheckInLoop() {
  loop_ = std::make_unique<Loop>();
  loop_->id = ++nextLoopID_;
  if (!loopTimer_) {
    loopTimer_ = new QTimer(&model_);
    loopTimer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(AccountModel::kLoopInterval));
    QObject::connect(loopTimer_, &QTimer::timeout, &model_, &AccountModel::loopPass);
  }
  loopTimer_->start();
  loopTurn(loop_->id);
}

void AccountCheckIns::loopTurn(std::uint64_t loopID) {
  if (!loop_ || loop_->id != loopID) return;
  // Cleared until the answer comes, so timer passes in between start no second turn.
  loop_->sleepUntil.reset();
  if (!model_.state_.isOnline()) {
    loop_->finished = true;
    loopTimer_->stop();
    return;
  }
  // The check-ins live as long as the model, which the guard watches.
  QPointer<AccountModel> self(&model_);
  // With zero spacing the loop is not held back by a check-in that ended just before; if one is
  // running, it joins that one.
  checkInIfDue(Duration::zero(), [self, this, loopID](bool applied) {
    if (!self || !loop_ || loop_->id != loopID) return;
    Loop& loop = *loop_;
    Duration delay;
    if (applied) {
      loop.failures = 0;
      delay = CheckInSchedule::interval;
    } else {
      // The count is raised before it is used: the first failure asks for the delay of 1, the
      // second of 2, and a success starts again from 0.
      delay = CheckInSchedule::retryDelay(++loop.failures);
    }
    loop.sleepUntil = model_.clock_->monotonicNow() + delay;
  }, false);
}

// The timer only polls, so a turn begins at the first tick at or after sleepUntil, not exactly on
// it.
void AccountCheckIns::loopPass() {
  if (!loop_ || loop_->finished || !loop_->sleepUntil) return;
  if (model_.clock_->monotonicNow() < *loop_->sleepUntil) return;
  loopTurn(loop_->id);
}

// Offline or cancelled callers get false, a running check-in is joined, one that ended too
// recently gives false, and otherwise a new one starts. Joining comes before the spacing test, so
// minimumSpacing does not apply to a caller that joins.
void AccountCheckIns::checkInIfDue(Duration minimumSpacing, AccountBoolDone done, bool cancelled) {
  using account_check_in_detail::tokenOf;
  AccountState& state = model_.state_;
  if (!done) done = [](bool) {};
  if (!state.isOnline() || cancelled) return done(false);
  if (checkIn_) {
    // Join the running check-in; a caller whose account changed since it started gets a fresh one.
    const bool sameAccount = checkInToken_ == tokenOf(state.account());
    QPointer<AccountModel> self(&model_);
    // For a changed account the joined result says nothing, so it is ignored and the caller asks
    // again. That works because finishCheckIn() clears checkIn_ before it calls the waiters.
    checkIn_->waiters.push_back([self, sameAccount, done = std::move(done)](bool result) {
      if (sameAccount || !self) return done(sameAccount && result);
      self->checkInIfDue(Duration::zero(), done);
    });
    return;
  }
  if (lastCheckInEnded_) {
    const Duration elapsed = model_.clock_->monotonicNow() - *lastCheckInEnded_;
    // Failed check-ins count as well. With a spacing of 60 s, a call 20 s after the last end is
    // skipped and one at exactly 60 s goes ahead.
    if (elapsed < minimumSpacing) {
      AccountModel::logger().debug(QStringLiteral("Check-in skipped: the last one ended ") + durationText(elapsed) +
                     QStringLiteral(" ago"));
      return done(false);
    }
  }
  const std::optional<QString> token = tokenOf(state.account());
  const std::uint64_t generation = model_.keeping_.sessionGeneration();
  checkInToken_ = token;
  state.setCheckingIn(true);
  auto checkIn = std::make_shared<CheckIn>();
  checkIn->waiters.push_back(std::move(done));
  // Set before the request starts, so that an answer arriving right away is recognised by
  // finishCheckIn() as the current check-in.
  checkIn_ = checkIn;
  QPointer<AccountModel> self(&model_);
  performCheckIn(token, generation, checkIn, [self, this, checkIn](bool result) {
    if (self) {
      finishCheckIn(checkIn, result);
    } else {
      // The model is gone and this object with it, so no member may be touched; the waiters are
      // reached through the captured check-in.
      for (auto& waiter : std::exchange(checkIn->waiters, {})) waiter(false);
    }
  });
}

void AccountCheckIns::finishCheckIn(const std::shared_ptr<CheckIn>& checkIn, bool result) {
  if (checkIn_ == checkIn) {
    checkIn_.reset();
    model_.state_.setCheckingIn(false);
    lastCheckInEnded_ = model_.clock_->monotonicNow();
  }
  // The list is emptied before the calls, since a waiter may start another check-in from here.
  for (auto& waiter : std::exchange(checkIn->waiters, {})) waiter(result);
}

// The token as stored, not the one sent, is kept for comparing with the account when the answer
// comes, so an empty token still differs from no account.
void AccountCheckIns::performCheckIn(const std::optional<QString>& token, std::uint64_t generation,
                                     const std::shared_ptr<CheckIn>& checkIn, AccountBoolDone done) {
  // An empty token (an expired session) is sent as no token.
  const std::optional<QString> sent = token && !token->isEmpty() ? token : std::nullopt;
  QPointer<AccountModel> self(&model_);
  NembrelEndpoints::checkIn(
      model_.client_, model_.device_, sent, checkIn->cancellation,
      [self, this, token, sent, generation, checkIn, done = std::move(done)](NembrelResult<CheckInResponse> result) {
        if (!self) return done(false);
        const auto* response = std::get_if<CheckInResponse>(&result);
        if (!response) {
          AccountModel::logger().debug(QStringLiteral("Check-in unavailable; cached account state retained"));
          return done(false);
        }
        // An answer for an account that is no longer the current one is dropped.
        if (checkIn->cancelled || model_.keeping_.sessionGeneration() != generation ||
            account_check_in_detail::tokenOf(model_.state_.account()) != token)
          return done(false);
        model_.state_.setStatus(response->status, false);
        model_.keeping_.storeServiceSnapshot(response->status);
        // The session part of an answer matters only when a token was sent; the status above is
        // taken either way.
        if (sent) {
          switch (response->session) {
            case CheckInResponse::Session::expired:
            case CheckInResponse::Session::revoked: model_.keeping_.expireSession(*sent); break;
            case CheckInResponse::Session::valid:
              if (response->account) applyAccountSummary(*response->account, *sent);
              break;
            case CheckInResponse::Session::none: break;
          }
        }
        done(true);
      });
}

// Both token and account ID must match the current account. Only the email and name are taken
// over, and nothing is stored when neither changed.
void AccountCheckIns::applyAccountSummary(const AccountSummary& summary, const QString& token) {
  const std::optional<StoredAccount>& account = model_.state_.account();
  if (!account || account->token != token || account->accountID != summary.accountID) return;
  StoredAccount updated = *account;
  updated.email = summary.email;
  updated.name = summary.name;
  if (updated != *account) model_.keeping_.updateStoredAccount(updated);
}

void AccountCheckIns::verifyAppleCredential(std::function<void()> done) {
  if (!done) done = [] {};
  const std::optional<StoredAccount>& account = model_.state_.account();
  if (!model_.state_.isOnline() || model_.isDirectDistribution()) return done();
  if (!account || account->token.isEmpty()) return done();
  // Copied because `account` refers to the model's state, which may change before the answer
  // comes.
  const QString token = account->token;
  QPointer<AccountModel> self(&model_);
  appleCredentialState_(account->appleUserID,
                        [self, this, token, done = std::move(done)](std::optional<AppleCredentialState> state) {
                          // An unknown state (nullopt) or any state but revoked leaves the account
                          // alone, and so does a revocation that arrives after the token has
                          // changed. `done` is called in each case, even when the model is gone.
                          if (self && state == AppleCredentialState::revoked && model_.state_.account() &&
                              model_.state_.account()->token == token) {
                            AccountModel::logger().notice(
                                QStringLiteral("Apple reports the credential revoked; forgetting the account"));
                            model_.state_.setExpiredSessionToken(std::nullopt);
                            model_.keeping_.updateStoredAccount(std::nullopt);
                          }
                          done();
                        });
}
