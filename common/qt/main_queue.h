#pragma once
// The Qt main thread as an executor: work posted here runs on the thread of the QCoreApplication,
// in posting order, when its event loop next runs.

#include <functional>
#include <memory>

#include "common/executor.h"

// Queues `work` for the main thread; false (and the work is dropped) when there is no
// QCoreApplication to run it.
bool qelPostToMain(std::function<void()> work);

// Whether the calling thread is the QCoreApplication's thread (false without an application).
bool qelIsMainThread();

class QelMainQueue final : public QelExecutor {
 public:
  // The one shared instance.
  static const std::shared_ptr<QelMainQueue>& shared();

  void post(std::function<void()> work) override { qelPostToMain(std::move(work)); }
  bool isCurrent() const override { return qelIsMainThread(); }
  static bool isMainThread() { return qelIsMainThread(); }
};
