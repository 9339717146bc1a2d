/*
 * Work items go to one serial queue with a shared cancel flag they read only as they start; the
 * drain marker is one more item, so it posts to the main thread after its predecessors.
 */
#include "world/world_background.h"

#include <utility>

QelWorldBackground::QelWorldBackground() = default;

QelWorldBackground::~QelWorldBackground() {
  cancel();
  queue_.shutdown();
}

void QelWorldBackground::run(std::function<void(bool cancelled)> work) {
  queue_.async([cancelled = cancelled_, work = std::move(work)] { work(cancelled->load()); });
}

void QelWorldBackground::cancel() { cancelled_->store(true); }

void QelWorldBackground::drain(std::shared_ptr<QelExecutor> mainThread, std::function<void()> done) {
  queue_.async([mainThread = std::move(mainThread), drained = drained_, done = std::move(done)]() mutable {
    mainThread->post([drained, done = std::move(done)] {
      *drained = true;
      if (done) done();
    });
  });
}
