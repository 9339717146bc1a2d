/*
 * Closes and opens the gate, and holds each paused resume until the next open() moves the list out
 * and runs it.
 */
#include "sources/handoff_gate.h"

#include <utility>

void QelHandoffGate::close() {
  std::lock_guard lock(mutex_);
  open_.store(false, std::memory_order_release);
}

void QelHandoffGate::open() {
  std::vector<std::function<void()>> resumes;
  {
    std::lock_guard lock(mutex_);
    open_.store(true, std::memory_order_release);
    resumes.swap(paused_);
  }
  // Outside the lock: a resume may post, and the gate may close again meanwhile.
  for (auto& resume : resumes) resume();
}

bool QelHandoffGate::pause(std::function<void()> resume) {
  std::lock_guard lock(mutex_);
  // Checked under the lock that open() takes, so no resume can slip in just after open() emptied
  // the list.
  if (open_.load(std::memory_order_relaxed)) return false;
  paused_.push_back(std::move(resume));
  return true;
}

size_t QelHandoffGate::pausedCount() const {
  std::lock_guard lock(mutex_);
  return paused_.size();
}
