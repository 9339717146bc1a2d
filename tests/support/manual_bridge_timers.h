#pragma once
// The Bluetooth bridge's waits on a clock the test moves: advance() runs every wait that falls due,
// in deadline order (ties in scheduling order), on the calling thread.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "feeds/bluetooth/bridge_timers.h"

class QelManualBridgeTimers final : public QelBridgeTimers {
 public:
  Token schedule(double seconds, std::function<void()> work) override {
    const Token token = next_++;
    waits_.emplace(std::make_pair(now_ + seconds, token), std::move(work));
    return token;
  }
  void cancel(Token token) override {
    for (auto it = waits_.begin(); it != waits_.end(); ++it)
      if (it->first.second == token) {
        waits_.erase(it);
        return;
      }
  }
  void advance(double seconds) {
    const double until = now_ + seconds;
    while (!waits_.empty() && waits_.begin()->first.first <= until + 1e-9) {
      auto first = waits_.begin();
      now_ = std::max(now_, first->first.first);
      auto work = std::move(first->second);
      waits_.erase(first);
      work();
    }
    now_ = until;
  }
  size_t pendingCount() const { return waits_.size(); }
  double now() const { return now_; }

 private:
  std::map<std::pair<double, Token>, std::function<void()>> waits_;
  double now_ = 0;
  Token next_ = 1;
};
