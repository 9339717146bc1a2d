// The account model's check-in side: reachability, the check-in loop, one check-in at a time, and
// what an answer does to the status, the snapshot and the stored account.

#include <QtCore/QTimer>

#include "common/qt/main_queue.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/service_api.h"

struct AccountModel::CheckIn {
  std::shared_ptr<NembrelCancellation> cancellation = NembrelCancellation::make();
  bool cancelled = false;
  std::vector<BoolDone> waiters;

  void cancel() {
    cancelled = true;
    // Keeps the cancellation alive while an abort finishes the request right here.
    const auto keep = cancellation;
    keep->cancel();
  }
};

struct AccountModel::Loop {
  std::uint64_t id = 0;
  bool finished = false;
  int failures = 0;
  std::optional<QelClock::TimePoint> sleepUntil;
};

namespace account_check_in_detail {

std::optional<QString> tokenOf(const std::optional<StoredAccount>& account) {
  return account ? std::optional(account->token) : std::nullopt;
}

}  // namespace account_check_in_detail

AccountModel::LoopState AccountModel::loopState() const {
  if (!loop_) return LoopState::notStarted;
  return loop_->finished ? LoopState::finished : LoopState::running;
}

std::optional<QelClock::TimePoint> AccountModel::nextCheckInDue() const {
  return loop_ ? loop_->sleepUntil : std::nullopt;
}

int AccountModel::failuresInARow() const { return loop_ ? loop_->failures : 0; }

void AccountModel::start() {
  if (loop_) return;
  if (connectivity_) {
    // The monitor reports on a context of its own; each change reaches the model on the main
    // thread, and only while the model exists.
    QPointer<AccountModel> self(this);
    connectivity_->start([self](bool online) {
      qelPostToMain([self, online] {
        if (self) self->connectivityChanged(online);
      });
    });
  }
  startCheckInLoop();
}

void AccountModel::stop() {
  loop_.reset();
  if (loopTimer_) loopTimer_->stop();
  if (const auto running = checkIn_) running->cancel();
  for (auto& [key, cancellation] : std::exchange(signOutRequests_, {})) cancellation->cancel();
  if (connectivity_) connectivity_->stop();
}

void AccountModel::connectivityChanged(bool online) {
  setOnline(online);
  if (online) {
    if (loop_) startCheckInLoop();
  } else if (const auto running = checkIn_) {
    running->cancel();
  }
}

void AccountModel::startCheckInLoop() {
  loop_ = std::make_unique<Loop>();
  loop_->id = ++nextLoopID_;
  if (!loopTimer_) {
    loopTimer_ = new QTimer(this);
    loopTimer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kLoopInterval));
    connect(loopTimer_, &QTimer::timeout, this, &AccountModel::loopPass);
  }
  loopTimer_->start();
  loopTurn(loop_->id);
}

void AccountModel::loopTurn(std::uint64_t loopID) {
  if (!loop_ || loop_->id != loopID) return;
  loop_->sleepUntil.reset();
  if (!isOnline_) {
    loop_->finished = true;
    loopTimer_->stop();
    return;
  }
  QPointer<AccountModel> self(this);
  checkInIfDue(Duration::zero(), [self, loopID](bool applied) {
    if (!self || !self->loop_ || self->loop_->id != loopID) return;
    Loop& loop = *self->loop_;
    Duration delay;
    if (applied) {
      loop.failures = 0;
      delay = CheckInSchedule::interval;
    } else {
      delay = CheckInSchedule::retryDelay(++loop.failures);
    }
    loop.sleepUntil = self->clock_->monotonicNow() + delay;
  });
}

void AccountModel::loopPass() {
  if (!loop_ || loop_->finished || !loop_->sleepUntil) return;
  if (clock_->monotonicNow() < *loop_->sleepUntil) return;
  loopTurn(loop_->id);
}

void AccountModel::checkInIfDue(Duration minimumSpacing, BoolDone done, bool cancelled) {
  using account_check_in_detail::tokenOf;
  if (!done) done = [](bool) {};
  if (!isOnline_ || cancelled) return done(false);
  if (checkIn_) {
    // Join the running check-in; a caller whose account changed since it started gets a fresh one.
    const bool sameAccount = checkInToken_ == tokenOf(account_);
    QPointer<AccountModel> self(this);
    checkIn_->waiters.push_back([self, sameAccount, done = std::move(done)](bool result) {
      if (sameAccount || !self) return done(sameAccount && result);
      self->checkInIfDue(Duration::zero(), done);
    });
    return;
  }
  if (lastCheckInEnded_) {
    const Duration elapsed = clock_->monotonicNow() - *lastCheckInEnded_;
    if (elapsed < minimumSpacing) {
      logger().debug(QStringLiteral("Check-in skipped: the last one ended ") + durationText(elapsed) +
                     QStringLiteral(" ago"));
      return done(false);
    }
  }
  const std::optional<QString> token = tokenOf(account_);
  const std::uint64_t generation = sessionGeneration_;
  checkInToken_ = token;
  setCheckingIn(true);
  auto checkIn = std::make_shared<CheckIn>();
  checkIn->waiters.push_back(std::move(done));
  checkIn_ = checkIn;
  QPointer<AccountModel> self(this);
  performCheckIn(token, generation, checkIn, [self, checkIn](bool result) {
    if (self) {
      self->finishCheckIn(checkIn, result);
    } else {
      for (auto& waiter : std::exchange(checkIn->waiters, {})) waiter(false);
    }
  });
}

void AccountModel::finishCheckIn(const std::shared_ptr<CheckIn>& checkIn, bool result) {
  if (checkIn_ == checkIn) {
    checkIn_.reset();
    setCheckingIn(false);
    lastCheckInEnded_ = clock_->monotonicNow();
  }
  for (auto& waiter : std::exchange(checkIn->waiters, {})) waiter(result);
}

void AccountModel::performCheckIn(const std::optional<QString>& token, std::uint64_t generation,
                                  const std::shared_ptr<CheckIn>& checkIn, BoolDone done) {
  // An empty token (an expired session) is sent as no token.
  const std::optional<QString> sent = token && !token->isEmpty() ? token : std::nullopt;
  QPointer<AccountModel> self(this);
  NembrelEndpoints::checkIn(
      client_, device_, sent, checkIn->cancellation,
      [self, token, sent, generation, checkIn, done = std::move(done)](NembrelResult<CheckInResponse> result) {
        if (!self) return done(false);
        const auto* response = std::get_if<CheckInResponse>(&result);
        if (!response) {
          logger().debug(QStringLiteral("Check-in unavailable; cached account state retained"));
          return done(false);
        }
        // An answer for an account that is no longer the current one is dropped.
        if (checkIn->cancelled || self->sessionGeneration_ != generation ||
            account_check_in_detail::tokenOf(self->account_) != token)
          return done(false);
        self->setStatus(response->status, false);
        self->storeServiceSnapshot(response->status);
        if (sent) {
          switch (response->session) {
            case CheckInResponse::Session::expired:
            case CheckInResponse::Session::revoked: self->expireSession(*sent); break;
            case CheckInResponse::Session::valid:
              if (response->account) self->applyAccountSummary(*response->account, *sent);
              break;
            case CheckInResponse::Session::none: break;
          }
        }
        done(true);
      });
}

void AccountModel::applyAccountSummary(const AccountSummary& summary, const QString& token) {
  if (!account_ || account_->token != token || account_->accountID != summary.accountID) return;
  StoredAccount updated = *account_;
  updated.email = summary.email;
  updated.name = summary.name;
  if (updated != *account_) updateStoredAccount(updated);
}

void AccountModel::expireSession(const QString& token) {
  if (!account_ || account_->token != token || token.isEmpty()) return;
  logger().notice(QStringLiteral("The session for account ") + shortAccountID(account_->accountID) +
                  QStringLiteral(" expired"));
  expiredSessionToken_ = token;
  StoredAccount expired = *account_;
  expired.token.clear();
  updateStoredAccount(expired);
}

void AccountModel::requestCheckIn() { checkInIfDue(Duration::zero()); }

void AccountModel::verifyAppleCredential(std::function<void()> done) {
  if (!done) done = [] {};
  if (!isOnline_ || isDirectDistribution()) return done();
  if (!account_ || account_->token.isEmpty()) return done();
  const QString token = account_->token;
  QPointer<AccountModel> self(this);
  appleCredentialState_(account_->appleUserID,
                        [self, token, done = std::move(done)](std::optional<AppleCredentialState> state) {
                          if (self && state == AppleCredentialState::revoked && self->account_ &&
                              self->account_->token == token) {
                            logger().notice(QStringLiteral("Apple reports the credential revoked; forgetting the account"));
                            self->expiredSessionToken_.reset();
                            self->updateStoredAccount(std::nullopt);
                          }
                          done();
                        });
}
