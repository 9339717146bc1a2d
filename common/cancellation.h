#pragma once
// Cooperative cancellation: a shared flag that work tests at its own safe points.

#include <atomic>
#include <exception>
#include <memory>

// The error of work that stopped because it was cancelled.
class QelCancelledError : public std::exception {
 public:
  const char* what() const noexcept override { return "The operation was cancelled."; }
};

// Copies share one flag: cancelling any copy cancels them all. Thread-safe.
class QelCancellationToken {
 public:
  QelCancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { flag_->store(true, std::memory_order_release); }
  bool isCancelled() const { return flag_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};
