#pragma once
// A list that only grows at its end and is taken whole, stored in blocks of a fixed size: adding
// never moves what is stored (a vector that doubles moves every item and faults fresh memory in
// each time), and each block stays small enough to come from the heap rather than being mapped
// and unmapped on its own.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class QelBlockList {
 public:
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kBlockItems = std::max<size_t>(1, kBlockBytes / sizeof(T));

  // The item as stored; its address holds until the list is taken or destroyed.
  T& add(T item) {
    if (blocks_.empty() || blocks_.back().size() == kBlockItems) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockItems);
    }
    ++size_;
    return blocks_.back().emplace_back(std::move(item));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Every item in adding order, moved into one vector; the list is empty afterwards.
  std::vector<T> takeAll() {
    std::vector<T> all;
    all.reserve(size_);
    // Each block goes as soon as its items are moved out, so the list and the array are not
    // both held whole.
    for (auto& block : blocks_) {
      for (auto& item : block) all.push_back(std::move(item));
      std::vector<T>().swap(block);
    }
    blocks_.clear();
    size_ = 0;
    return all;
  }

 private:
  std::vector<std::vector<T>> blocks_;
  size_t size_ = 0;
};
