#pragma once
// A value shared between copies until one of them changes it (copy on write). A store that is
// published as a snapshot holds its large parts this way, so the snapshot copies pointers, not
// contents, and the working store copies a part only when it first changes it after a snapshot
// was taken.
//
// Single writer: the holder that edits must be the only thread that copies holders of the same
// value; readers on other threads may hold and drop copies freely.

#include <memory>
#include <utility>

#include "common/sole_holder.h"

template <class T>
class QelCow {
 public:
  QelCow() : value_(std::make_shared<T>()) {}
  QelCow(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT: a value converts

  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  const T& get() const { return *value_; }

  // The value to change; copied first when another holder shares it.
  T& edit() {
    if (!qelHoldsAlone(value_)) value_ = std::make_shared<T>(std::as_const(*value_));
    return *value_;
  }

  // True when both hold the very same value (not merely equal ones).
  bool sharesWith(const QelCow& other) const { return value_ == other.value_; }

  friend bool operator==(const QelCow& a, const QelCow& b) {
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }

 private:
  std::shared_ptr<T> value_;
};
