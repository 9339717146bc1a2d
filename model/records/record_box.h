#pragma once
// An optional per-kind record held by value, but stored on the heap and shared between copies
// until one of them changes it (copy on write). Waypoints and tracks carry seven such records of a
// few kilobytes each, almost all absent; boxing them keeps a stored point small and makes copying
// a waypoint or publishing a track cheap; records box their own rarely present parts the same way.
// Reads look like std::optional (has_value, *, ->); writes go through assignment, emplace() or
// mutate().

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/record_fields.h"
#include "common/sole_holder.h"

template <class T>
class QelRecordBox {
 public:
  using value_type = T;

  QelRecordBox() noexcept = default;
  QelRecordBox(std::nullopt_t) noexcept {}
  QelRecordBox(const T& value) : value_(std::make_shared<T>(value)) {}
  QelRecordBox(T&& value) : value_(std::make_shared<T>(std::move(value))) {}
  QelRecordBox(const std::optional<T>& value) {
    if (value) value_ = std::make_shared<T>(*value);
  }
  QelRecordBox(std::optional<T>&& value) {
    if (value) value_ = std::make_shared<T>(std::move(*value));
  }

  QelRecordBox& operator=(std::nullopt_t) noexcept {
    value_.reset();
    return *this;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // Reading an absent box is a programming error, as with std::optional; value() checks.
  const T& operator*() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }

  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : T(std::forward<U>(fallback));
  }

  void reset() noexcept { value_.reset(); }

  // Replaces the content with a new record built from `args`.
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_shared<T>(std::forward<Args>(args)...);
    return *value_;
  }

  // The record for changing in place: copied first when another box shares it, created empty when
  // absent.
  T& mutate() {
    if (!value_) value_ = std::make_shared<T>();
    else if (!qelHoldsAlone(value_)) value_ = std::make_shared<T>(std::as_const(*value_));
    return *value_;
  }

  std::optional<T> optional() const {
    if (!value_) return std::nullopt;
    return *value_;
  }

  friend bool operator==(const QelRecordBox& a, const QelRecordBox& b) {
    if (a.value_ == b.value_) return true;
    if (!a.value_ || !b.value_) return false;
    return *a.value_ == *b.value_;
  }
  friend bool operator==(const QelRecordBox& a, std::nullopt_t) noexcept { return !a.value_; }

 private:
  std::shared_ptr<T> value_;
};

// The field-table machinery treats a box as an optional: a presence marker in the hash, left out
// of the JSON form when absent.
namespace record_fields_detail {
template <class T>
struct IsOptional<QelRecordBox<T>> : std::true_type {};
}  // namespace record_fields_detail
