/*
 * Runs delayed work on single-shot QTimers; the map from token to timer records what still waits,
 * and firing or cancelling removes the entry.
 */
#include "feeds/bluetooth/bridge_timers.h"

#include <QtCore/QTimer>

#include <map>

namespace {

class QelQtBridgeTimers final : public QelBridgeTimers {
 public:
  Token schedule(double seconds, std::function<void()> work) override {
    const Token token = next_++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, token, work = std::move(work)] {
      // The entry goes before the work runs, so work that cancels its own token finds nothing.
      // deleteLater keeps the timer, and this running closure with it, alive until the event loop
      // has control again.
      if (const auto found = timers_.find(token); found != timers_.end()) {
        found->second->deleteLater();
        timers_.erase(found);
      }
      work();
    });
    timers_[token] = timer;
    // A negative wait becomes 0; fractions of a millisecond are cut off, so 0.0015 s gives 1 ms.
    timer->start(int(std::max(0.0, seconds) * 1000));
    return token;
  }

  void cancel(Token token) override {
    const auto found = timers_.find(token);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
  }

 private:
  std::map<Token, QTimer*> timers_;
  Token next_ = 1;
};

}  // namespace

std::shared_ptr<QelBridgeTimers> QelBridgeTimers::mainThread() {
  static const auto timers = std::make_shared<QelQtBridgeTimers>();
  return timers;
}
