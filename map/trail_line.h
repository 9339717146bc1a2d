#pragma once
// The points of a trail's path (QelTrackPath::Entry), with the count of those gone from its front.
// Most trails of a flood of new senders are a single point, whose path is a mark and the point:
// a path of up to two points is held in the list itself, and only a longer one takes a block of
// its own, grown as a std::vector grows (or as reserve() asks).

#include <QtCore/QPointF>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>

class QelTrailLine {
 public:
  static constexpr size_t kInline = 2;

  QelTrailLine() = default;
  QelTrailLine(const QelTrailLine&) = delete;
  QelTrailLine& operator=(const QelTrailLine&) = delete;
  // The moved-from list is empty, with its block (if any) taken.
  QelTrailLine(QelTrailLine&& other) noexcept { take(other); }
  QelTrailLine& operator=(QelTrailLine&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~QelTrailLine() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return data_ == local() ? kInline : heapCapacity_; }
  QPointF* data() { return data_; }
  const QPointF* data() const { return data_; }
  QPointF& operator[](size_t i) { return data_[i]; }
  const QPointF& operator[](size_t i) const { return data_[i]; }
  QPointF& back() { return data_[size_ - 1]; }
  const QPointF& back() const { return data_[size_ - 1]; }
  std::span<const QPointF> points() const { return std::span<const QPointF>(data_, size_); }

  // The elements before `from` went from the front of the path and are not its own.
  size_t from() const { return from_; }
  void setFrom(size_t from) { from_ = uint32_t(from); }

  void push_back(QPointF p) {
    if (size_ == capacity()) reallocate(std::max<size_t>(2 * capacity(), size_ + 1));
    data_[size_++] = p;
  }
  void emplace_back(double x, double y) { push_back(QPointF(x, y)); }
  void reserve(size_t count) {
    if (count > capacity()) reallocate(count);
  }
  // To fewer elements (or more, of zero points).
  void resize(size_t count) {
    reserve(count);
    for (size_t i = size_; i < count; ++i) data_[i] = QPointF();
    size_ = uint32_t(count);
  }
  // Empty, keeping its room; nothing gone from the front.
  void clear() {
    size_ = 0;
    from_ = 0;
  }
  // Drops the first `count` elements, the rest moving to the front.
  void eraseFront(size_t count) {
    std::memmove(static_cast<void*>(data_), data_ + count, (size_ - count) * sizeof(QPointF));
    size_ -= uint32_t(count);
  }

 private:
  QPointF* local() { return std::launder(reinterpret_cast<QPointF*>(local_)); }
  const QPointF* local() const { return std::launder(reinterpret_cast<const QPointF*>(local_)); }

  void reallocate(size_t count) {
    auto* points = static_cast<QPointF*>(::operator new(count * sizeof(QPointF)));
    std::memcpy(static_cast<void*>(points), data_, size_ * sizeof(QPointF));
    release();
    data_ = points;
    heapCapacity_ = count;
  }
  void release() {
    if (data_ != local()) ::operator delete(data_);
    data_ = local();
  }
  void take(QelTrailLine& other) {
    size_ = other.size_;
    from_ = other.from_;
    if (other.data_ != other.local()) {
      data_ = other.data_;
      heapCapacity_ = other.heapCapacity_;
    } else {
      data_ = local();
      std::memcpy(static_cast<void*>(local_), other.local_, sizeof local_);
    }
    other.data_ = other.local();
    other.size_ = 0;
    other.from_ = 0;
  }

  // The points: in `local_` or in a block of their own, `heapCapacity_` long.
  QPointF* data_ = local();
  uint32_t size_ = 0;
  uint32_t from_ = 0;
  union {
    size_t heapCapacity_;
    alignas(QPointF) std::byte local_[kInline * sizeof(QPointF)];
  };
};
// A std::vector, the start beside it and the room of two points.
static_assert(sizeof(QelTrailLine) == 48);
