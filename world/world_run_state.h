#pragma once
// Where the world's one start-up run and its one shut-down stand, and who waits for their end.
// Set-up and shut-down each start once; a request after the start waits for the end (or is
// answered at once when the run has ended). The world's run steps (world_setup.cpp) ask and
// advance it.
//
// Observation: isSetup, isLoaded, isTerminating and loadError notify through one change callback,
// the flags only on a real change, loadError at every assignment.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QelWorldRunState {
 public:
  explicit QelWorldRunState(std::function<void()> changed) : changed_(std::move(changed)) {}

  bool isSetup() const { return isSetup_; }
  bool isLoaded() const { return isLoaded_; }
  void setIsLoaded(bool loaded);
  bool isTerminating() const { return isTerminating_; }
  bool isTerminated() const { return terminated_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  void setLoadError(std::string error);

  // Starts the set-up run and answers true, once; otherwise `done` waits for the run's end or
  // runs at once (the run has ended, failed to load, or the world is quitting).
  bool beginSetup(std::function<void()> done);
  bool isSetupRunning() const { return setupStarted_ && !setupEnded_; }
  bool hasSetupEnded() const { return setupEnded_; }
  // Runs `work` when the set-up run has ended.
  void whenSetupEnds(std::function<void()> work) { setupWaiters_.push_back(std::move(work)); }
  // Ends the set-up run once: loaded unless the world is quitting, the waiters run.
  void endSetup();
  // The run waits for the recent tracks' reload; a reload that sees the quit never answers.
  bool isAwaitingReload() const { return awaitingReload_; }
  void setAwaitingReload(bool awaiting) { awaitingReload_ = awaiting; }

  // Starts the shut-down and answers true, once (the world is terminating from then on);
  // otherwise `done` waits for its end or runs at once when it has ended.
  bool beginTermination(std::function<void()> done);
  // The shut-down has ended: terminated, the waiters run.
  void endTermination();

 private:
  void setIsSetup(bool value);
  void setIsTerminating(bool value);

  std::function<void()> changed_;
  bool isSetup_ = false;
  bool isLoaded_ = false;
  bool isTerminating_ = false;
  bool terminated_ = false;
  std::optional<std::string> loadError_;
  // Set-up: started once; waiters run when it has ended.
  bool setupStarted_ = false;
  bool setupEnded_ = false;
  bool awaitingReload_ = false;
  std::vector<std::function<void()>> setupWaiters_;
  // Shut-down: started once; waiters run when it has ended.
  bool terminationStarted_ = false;
  std::vector<std::function<void()>> terminationWaiters_;
};
