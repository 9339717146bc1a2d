// The world's set-up and shut-down runs: started once, their waiters run at the end.

#include "world/world_run_state.h"

// Guards the set-up and shut-down runs with flags and two lists of waiters. A begin call answers
// true only to the caller that must do the work, and the matching end call releases the waiters.
// The observed fields are stored before changed_ runs, so an observer reads the new value.
void QelWorldRunState::setIsSetup(bool value) {
  if (isSetup_ == value) return;
  isSetup_ = value;
  changed_();
}

void QelWorldRunState::setIsLoaded(bool loaded) {
  if (isLoaded_ == loaded) return;
  isLoaded_ = loaded;
  changed_();
}

void QelWorldRunState::setIsTerminating(bool value) {
  if (isTerminating_ == value) return;
  isTerminating_ = value;
  changed_();
}

void QelWorldRunState::setLoadError(std::string error) {
  loadError_ = std::move(error);
  changed_();
}

bool QelWorldRunState::beginSetup(std::function<void()> done) {
  if (setupStarted_) {
    if (!setupEnded_) {
      if (done) setupWaiters_.push_back(std::move(done));
    } else if (done) {
      done();
    }
    return false;
  }
  // A world that is terminating or holds a load error starts no run: done is answered at once and
  // setupStarted_ stays false.
  if (isSetup_ || loadError_ || isTerminating_) {
    if (done) done();
    return false;
  }
  setIsSetup(true);
  setupStarted_ = true;
  if (done) setupWaiters_.push_back(std::move(done));
  return true;
}

void QelWorldRunState::endSetup() {
  if (setupEnded_) return;
  setupEnded_ = true;
  if (!isTerminating_) setIsLoaded(true);
  // Emptying the member first lets a waiter add another without changing the vector being looped
  // over.
  auto waiters = std::exchange(setupWaiters_, {});
  for (auto& waiter : waiters) waiter();
}

bool QelWorldRunState::beginTermination(std::function<void()> done) {
  if (terminationStarted_) {
    if (terminated_) {
      if (done) done();
    } else if (done) {
      terminationWaiters_.push_back(std::move(done));
    }
    return false;
  }
  terminationStarted_ = true;
  if (done) terminationWaiters_.push_back(std::move(done));
  setIsTerminating(true);
  return true;
}

void QelWorldRunState::endTermination() {
  // Set before the waiters run, so one that calls beginTermination again is answered at once.
  terminated_ = true;
  auto waiters = std::exchange(terminationWaiters_, {});
  for (auto& waiter : waiters) waiter();
}
