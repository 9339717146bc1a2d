#pragma once
// State that a reader shares with its owner across threads: one value guarded by a mutex inside
// the box. Boxes are shared, never copied: hold one through std::shared_ptr
// (std::make_shared<QelLockedBox<T>>()).

#include <mutex>
#include <utility>

template <typename T>
class QelLockedBox {
 public:
  QelLockedBox() = default;
  explicit QelLockedBox(T initial) : value(std::move(initial)) {}
  QelLockedBox(const QelLockedBox&) = delete;
  QelLockedBox& operator=(const QelLockedBox&) = delete;

  // A copy of the value.
  T get() const {
    std::lock_guard lock(mutex);
    return value;
  }

  void set(T newValue) {
    std::lock_guard lock(mutex);
    value = std::move(newValue);
  }

  // Runs fn on the value under the lock and returns what fn returns (a value: a reference into
  // the box would outlive the lock). fn must not block or touch this box again.
  template <typename Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex);
    return std::forward<Fn>(fn)(value);
  }

  template <typename Fn>
  decltype(auto) with(Fn&& fn) const {
    std::lock_guard lock(mutex);
    return std::forward<Fn>(fn)(static_cast<const T&>(value));
  }

 private:
  mutable std::mutex mutex;
  T value{};  // guarded by mutex
};
