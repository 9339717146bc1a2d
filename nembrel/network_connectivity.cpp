/*
 * Follows the online state through a replaceable path monitor and tells the subscriber given to
 * start about changes. start and stop both raise run_, and apply drops a reading whose generation
 * is no longer current. The last state outlives a restart, so a new subscriber hears nothing until
 * a reading differs from it.
 */
#include "nembrel/network_connectivity.h"

std::shared_ptr<NetworkConnectivity> NetworkConnectivity::create(MonitorFactory makeMonitor) {
  if (!makeMonitor) makeMonitor = [] { return std::make_unique<QelQtNetworkPathMonitor>(); };
  // The constructor is private, which rules out make_shared; shared ownership is required because
  // start calls weak_from_this.
  return std::shared_ptr<NetworkConnectivity>(new NetworkConnectivity(std::move(makeMonitor)));
}

NetworkConnectivity::~NetworkConnectivity() = default;

bool NetworkConnectivity::isOnline() const {
  std::lock_guard lock(mutex_);
  return online_;
}

void NetworkConnectivity::start(std::function<void(bool online)> onChange) {
  auto monitor = makeMonitor_();
  long long generation = 0;
  std::unique_ptr<QelNetworkPathMonitor> replaced;
  {
    std::lock_guard lock(mutex_);
    generation = ++run_;
    replaced = std::exchange(monitor_, nullptr);
  }
  replaced.reset();
  // This object owns the monitor, so a shared pointer in its handler would form a cycle that keeps
  // both alive.
  std::weak_ptr<NetworkConnectivity> weak = weak_from_this();
  monitor->setUpdateHandler([weak, generation, onChange](const QelNetworkPathUpdate& update) {
    if (const auto self = weak.lock())
      self->apply(generation, update.status == QelNetworkPathUpdate::Status::satisfied, onChange);
  });
  QelNetworkPathMonitor* started = monitor.get();
  {
    std::lock_guard lock(mutex_);
    // A stop or start in between wins: this monitor is then dropped unstarted.
    if (run_ != generation) return;
    monitor_ = std::move(monitor);
  }
  started->start();
}

void NetworkConnectivity::stop() {
  std::unique_ptr<QelNetworkPathMonitor> stopped;
  {
    std::lock_guard lock(mutex_);
    ++run_;
    stopped = std::exchange(monitor_, nullptr);
  }
}

void NetworkConnectivity::apply(long long generation, bool online, const std::function<void(bool)>& onChange) {
  {
    std::lock_guard lock(mutex_);
    // Starting from false, a first reading of offline changes nothing and is not reported.
    if (run_ != generation || online_ == online) return;
    online_ = online;
  }
  if (onChange) onChange(online);
}
