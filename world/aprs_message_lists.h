#pragma once
// The APRS messages the world holds in memory: all of them in arrival order and, per call sign,
// those it sent or that were addressed to it, so the inspector of a station can show them. The
// same message often arrives several times (digipeated copies, retries, radio and APRS-IS), so
// filing drops a repeat of a message the sender sent within a short window, and the store keeps
// the latest 1000 messages. Call signs are used exactly as received (no case folding).
//
// Main thread only; nothing is written to disk.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/aprs/aprs_message.h"

class QelAprsMessageLists {
 public:
  static constexpr size_t kLimit = 1000;
  // Seconds within which an identical message counts as a repeat: numbered and unnumbered.
  static constexpr double kNumberedRepeatWindow = 1800;
  static constexpr double kUnnumberedRepeatWindow = 30;

  // `changed` runs after the revision moved.
  explicit QelAprsMessageLists(std::function<void()> changed = {});

  // Files the message under its sender and, when different, its addressee, and answers true; a
  // repeat changes nothing and answers false.
  bool file(const QelAprsMessage& message);
  // Forgets every message (the map was cleared); the revision moves even when nothing was kept.
  void clear();

  // Every filed message, oldest first.
  const std::deque<QelAprsMessage>& messages() const { return messages_; }
  const std::unordered_map<std::string, std::vector<QelAprsMessage>>& byCall() const { return byCall_; }
  // The messages of a call sign, newest first; empty when none. The call sign is not folded.
  std::vector<QelAprsMessage> messages(const std::string& callsign) const;
  uint64_t revision() const { return revision_; }

 private:
  bool isRepeat(const QelAprsMessage& message) const;
  void removeFromCall(const std::string& callsign, const std::string& id);

  std::function<void()> changed_;
  std::deque<QelAprsMessage> messages_;
  std::unordered_map<std::string, std::vector<QelAprsMessage>> byCall_;
  uint64_t revision_ = 0;
};
