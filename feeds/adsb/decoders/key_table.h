#pragma once
// A fixed set of keys looked up by text: open addressing over a power-of-two table with a short
// FNV-1a hash, cheaper than std::unordered_map for the few dozen short keys of a feed object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <size_t N>
class QelKeyTable {
 public:
  static constexpr int kMissing = -1;

  explicit constexpr QelKeyTable(const std::array<std::string_view, N>& keys) : keys_(keys) {
    for (auto& slot : slots_) slot = kEmpty;
    for (size_t i = 0; i < N; ++i) {
      size_t at = hash(keys[i]) & kMask;
      while (slots_[at] != kEmpty) at = (at + 1) & kMask;
      slots_[at] = static_cast<int16_t>(i);
    }
  }

  // The key's index in the array given at construction, or kMissing.
  constexpr int find(std::string_view key) const noexcept {
    for (size_t at = hash(key) & kMask;; at = (at + 1) & kMask) {
      const int16_t index = slots_[at];
      if (index == kEmpty) return kMissing;
      if (keys_[static_cast<size_t>(index)] == key) return index;
    }
  }

 private:
  static constexpr int16_t kEmpty = -1;
  // At least four slots per key keeps probe runs short.
  static constexpr size_t kSize = [] {
    size_t size = 16;
    while (size < N * 4) size *= 2;
    return size;
  }();
  static constexpr size_t kMask = kSize - 1;

  static constexpr uint32_t hash(std::string_view key) noexcept {
    uint32_t h = 2166136261u;
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ (h >> 15);
  }

  std::array<std::string_view, N> keys_;
  std::array<int16_t, kSize> slots_{};
};
