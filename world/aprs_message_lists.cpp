/*
 * Keeps an accepted message in the arrival-order deque and again in the lists of its sender and
 * addressee. The deque decides what is dropped at the limit, and the per-call lists follow it by
 * message id, so the two must change together. The observer is called last, when both agree.
 */
#include "world/aprs_message_lists.h"

#include <algorithm>
#include <utility>

QelAprsMessageLists::QelAprsMessageLists(std::function<void()> changed) : changed_(std::move(changed)) {}

bool QelAprsMessageLists::isRepeat(const QelAprsMessage& message) const {
  const auto list = byCall_.find(message.sender);
  if (list == byCall_.end()) return false;
  const double window = message.number ? kNumberedRepeatWindow : kUnnumberedRepeatWindow;
  // The walk covers the whole list, since received times need not be in order. The window counts
  // from the filed copy: with an unnumbered message filed at 0 s, a copy at 20 s is dropped and
  // one at 35 s is filed.
  for (auto filed = list->second.rbegin(); filed != list->second.rend(); ++filed) {
    // An older new message (a negative difference) counts too.
    if (filed->addressee == message.addressee && filed->kind == message.kind &&
        filed->number == message.number && filed->text == message.text &&
        message.received - filed->received < window)
      return true;
  }
  return false;
}

bool QelAprsMessageLists::file(const QelAprsMessage& message) {
  if (isRepeat(message)) return false;
  messages_.push_back(message);
  byCall_[message.sender].push_back(message);
  if (message.addressee != message.sender) byCall_[message.addressee].push_back(message);
  while (messages_.size() > kLimit) {
    const QelAprsMessage removed = std::move(messages_.front());
    messages_.pop_front();
    removeFromCall(removed.sender, removed.id);
    removeFromCall(removed.addressee, removed.id);
  }
  ++revision_;
  if (changed_) changed_();
  return true;
}

void QelAprsMessageLists::removeFromCall(const std::string& callsign, const std::string& id) {
  const auto list = byCall_.find(callsign);
  if (list == byCall_.end()) return;
  std::erase_if(list->second, [&](const QelAprsMessage& message) { return message.id == id; });
  // Dropping the emptied list keeps byCall_ free of call signs without messages.
  if (list->second.empty()) byCall_.erase(list);
}

std::vector<QelAprsMessage> QelAprsMessageLists::messages(const std::string& callsign) const {
  const auto list = byCall_.find(callsign);
  if (list == byCall_.end()) return {};
  return std::vector<QelAprsMessage>(list->second.rbegin(), list->second.rend());
}

void QelAprsMessageLists::clear() {
  messages_.clear();
  byCall_.clear();
  ++revision_;
  if (changed_) changed_();
}
