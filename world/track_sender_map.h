#pragma once
// The published tracks by sender: a hash table whose entries are the track references themselves
// (the sender is read from the track), kept in one array with open addressing. A publication
// that changed every track builds it anew, and a table of a hundred thousand separately
// allocated nodes costs more than the rest of that publication together.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/track_snapshot.h"

class QelTrackSenderMap {
 public:
  QelTrackSenderMap() = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Room for `count` senders without growing.
  void reserve(size_t count) {
    if (count * 2 > entries_.size()) rehash(count);
  }

  // The track of `sender`, or null.
  const QelTrackRef* find(std::string_view sender) const {
    if (entries_.empty()) return nullptr;
    for (size_t at = slotFor(hashOf(sender));; at = next(at)) {
      const Entry& entry = entries_[at];
      if (!entry.track) return nullptr;
      if (entry.track->sender == sender) return &entry.track;
    }
  }
  bool contains(std::string_view sender) const { return find(sender) != nullptr; }
  size_t count(std::string_view sender) const { return contains(sender) ? 1 : 0; }
  const QelTrackRef& at(std::string_view sender) const {
    const QelTrackRef* found = find(sender);
    if (!found) throw std::out_of_range("no track of this sender");
    return *found;
  }

  // Files `track` under its sender, replacing the track there. Returns the one replaced (null
  // when the sender is new).
  QelTrackRef put(QelTrackRef track) {
    reserve(size_ + 1);
    const size_t hash = hashOf(track->sender);
    for (size_t at = slotFor(hash);; at = next(at)) {
      Entry& entry = entries_[at];
      if (!entry.track) {
        entry = {hash, std::move(track)};
        ++size_;
        return nullptr;
      }
      if (entry.hash == hash && entry.track->sender == track->sender)
        return std::exchange(entry.track, std::move(track));
    }
  }
  // Removes the sender's track when it is `track`. Returns whether it did.
  bool remove(const QelTrackRef& track) {
    if (entries_.empty()) return false;
    size_t at = slotFor(hashOf(track->sender));
    while (entries_[at].track != track) {
      if (!entries_[at].track) return false;
      at = next(at);
    }
    entries_[at] = {};
    --size_;
    // Entries after the hole that would no longer be found move back into it.
    for (size_t hole = at, probe = next(at); entries_[probe].track; probe = next(probe)) {
      const size_t home = slotFor(entries_[probe].hash);
      const bool moves =
          hole <= probe ? (home <= hole || home > probe) : (home <= hole && home > probe);
      if (!moves) continue;
      entries_[hole] = std::move(entries_[probe]);
      entries_[probe] = {};
      hole = probe;
    }
    return true;
  }

  // The same senders holding the same track objects.
  bool operator==(const QelTrackSenderMap& other) const {
    if (size_ != other.size_) return false;
    for (const Entry& entry : entries_)
      if (entry.track) {
        const QelTrackRef* found = other.find(entry.track->sender);
        if (!found || *found != entry.track) return false;
      }
    return true;
  }

 private:
  struct Entry {
    size_t hash = 0;
    QelTrackRef track;
  };

  static size_t hashOf(std::string_view sender) { return std::hash<std::string_view>{}(sender); }
  size_t slotFor(size_t hash) const { return hash & (entries_.size() - 1); }
  size_t next(size_t at) const { return (at + 1) & (entries_.size() - 1); }
  void rehash(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(capacity));
    size_ = 0;
    for (Entry& entry : old)
      if (entry.track) {
        size_t at = slotFor(entry.hash);
        while (entries_[at].track) at = next(at);
        entries_[at] = std::move(entry);
        ++size_;
      }
  }

  std::vector<Entry> entries_;  // a power of two, at most half full
  size_t size_ = 0;
};

using QelTrackSenderSnapshot = std::shared_ptr<const QelTrackSenderMap>;
