#pragma once
// Whether the computer is online, readable from any thread, and one subscriber told of each change.
// The request pipeline refuses to send while it says no; the account model starts and stops it.
//
// Each start makes a new path monitor and counts a new generation: a reading of a monitor that a
// later start or a stop replaced is never reported, and equal readings are reported once. The lock
// is never held while a monitor is made, started or dropped, nor while the subscriber runs.

#include <functional>
#include <memory>
#include <mutex>

#include "common/qt/network_path.h"

class NetworkConnectivity : public std::enable_shared_from_this<NetworkConnectivity> {
 public:
  using MonitorFactory = std::function<std::unique_ptr<QelNetworkPathMonitor>()>;

  // Default: the system's monitor (QNetworkInformation).
  static std::shared_ptr<NetworkConnectivity> create(MonitorFactory makeMonitor = {});
  ~NetworkConnectivity();

  bool isOnline() const;
  // `onChange` runs on the monitor's context, never on the caller's thread within start().
  void start(std::function<void(bool online)> onChange);
  void stop();

 private:
  explicit NetworkConnectivity(MonitorFactory makeMonitor) : makeMonitor_(std::move(makeMonitor)) {}
  void apply(long long generation, bool online, const std::function<void(bool)>& onChange);

  MonitorFactory makeMonitor_;
  mutable std::mutex mutex_;
  bool online_ = false;                             // guarded
  std::unique_ptr<QelNetworkPathMonitor> monitor_;  // guarded
  long long run_ = 0;                               // guarded
};

// The connectivity's readings as a path monitor, for the account model: its one subscriber.
class NetworkConnectivityMonitor final : public QelNetworkPathMonitor {
 public:
  explicit NetworkConnectivityMonitor(std::shared_ptr<NetworkConnectivity> connectivity)
      : connectivity_(std::move(connectivity)) {}
  ~NetworkConnectivityMonitor() override { connectivity_->stop(); }

  void setUpdateHandler(UpdateHandler handler) override { handler_ = std::move(handler); }
  void start() override {
    connectivity_->start([handler = handler_](bool online) {
      if (handler)
        handler({online ? QelNetworkPathUpdate::Status::satisfied : QelNetworkPathUpdate::Status::unsatisfied});
    });
  }

 private:
  std::shared_ptr<NetworkConnectivity> connectivity_;
  UpdateHandler handler_;
};
