#pragma once
// The network path as the internet feeds see it: the latest snapshot from a path monitor, kept
// under a lock so any thread may read it. Until the monitor's first update (or for ever, when no
// monitor backend exists) the path counts as usable, not expensive, not constrained.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "common/network_path_snapshot.h"

class QObject;

// One update from a path monitor.
struct QelNetworkPathUpdate {
  enum class Status {
    satisfied,
    unsatisfied,
    // Usable once a connection is brought up, which has not happened.
    requiresConnection,
  };
  Status status = Status::satisfied;
  bool isExpensive = false;
  bool isConstrained = false;
};

// Watches the network path and calls its handler with each update, on a context of its own.
class QelNetworkPathMonitor {
 public:
  using UpdateHandler = std::function<void(const QelNetworkPathUpdate&)>;

  virtual ~QelNetworkPathMonitor() = default;
  // Installed once, before start().
  virtual void setUpdateHandler(UpdateHandler handler) = 0;
  // Starts watching; the current path is reported as the first update when it is known.
  virtual void start() = 0;
};

// The monitor over QNetworkInformation's default backend. It watches from the application's main
// thread; without an application object or a backend it never reports. Reachability "online" is
// a satisfied path; "disconnected", "local" and "site" are not (no internet); "unknown" (the
// backend cannot tell) leaves the path usable. Expensive means a cellular medium or a metered
// connection; Qt knows nothing of low data use, so the path is never constrained.
class QelQtNetworkPathMonitor : public QelNetworkPathMonitor {
 public:
  QelQtNetworkPathMonitor() = default;
  ~QelQtNetworkPathMonitor() override;

  void setUpdateHandler(UpdateHandler handler) override { updateHandler = std::move(handler); }
  void start() override;

 private:
  UpdateHandler updateHandler;
  // Lives on the main thread and carries the backend's signal connections; deleted from there.
  QObject* context = nullptr;
};

class QelNetworkPath : public QelNetworkPathProviding {
 public:
  // The process's one instance over QNetworkInformation, made and started on first use and kept
  // for the life of the process.
  static std::shared_ptr<QelNetworkPath> shared();
  // A path over the given monitor (nullptr: none), already started. The monitor's handler holds
  // the path weakly: updates that arrive after the path is gone are dropped.
  static std::shared_ptr<QelNetworkPath> create(std::unique_ptr<QelNetworkPathMonitor> monitor);

  QelNetworkPathSnapshot snapshot() const override;

 private:
  explicit QelNetworkPath(std::unique_ptr<QelNetworkPathMonitor> monitor);
  void store(const QelNetworkPathUpdate& update);

  mutable std::mutex mutex;
  QelNetworkPathSnapshot state;  // guarded by mutex
  std::unique_ptr<QelNetworkPathMonitor> monitor;
};
