#pragma once
// Keeps a history's recorder busy (its queue blocked) until released, at the latest when it goes,
// so that a failed check never leaves the history unable to finish.

#include <future>

#include "history/qt/history.h"

class QelBusyRecorder {
 public:
  explicit QelBusyRecorder(QelHistory& history) {
    history.writeQueue().async([released = released_.get_future().share()] { released.wait(); });
  }
  ~QelBusyRecorder() { release(); }
  QelBusyRecorder(const QelBusyRecorder&) = delete;
  QelBusyRecorder& operator=(const QelBusyRecorder&) = delete;

  void release() {
    if (done_) return;
    done_ = true;
    released_.set_value();
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
};
