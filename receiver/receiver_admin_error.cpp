/*
 * Picks the sentence shown for a failed request, trying the most specific source first: fixed text
 * for link failures and cancelling, then the box's own message, then a table keyed by the box's
 * code, and last a general sentence that quotes the code.
 */
#include "receiver/receiver_admin_error.h"

#include <string_view>
#include <utility>

std::string QelReceiverAdminError::localizedDescription() const {
  switch (kind_) {
    case Kind::notConnected: return "Tolvane isn't connected to the receiver.";
    case Kind::disconnected: return "The connection to the receiver was lost.";
    case Kind::timedOut: return "The receiver didn't answer in time.";
    case Kind::cancelled: return "Cancelled.";
    // Only a refusal by the box gets past the switch; its text depends on what the box sent.
    case Kind::server: break;
  }
  // An empty message counts as none, so the user never sees a blank error.
  if (message_ && !message_->empty()) return *message_;
  constexpr std::pair<std::string_view, std::string_view> texts[] = {
      {"not-allowed", "Restarting and shutting down from the app are switched off on this receiver."},
      {"busy", "The receiver is busy listening or writing serial numbers. Try again when it's done."},
      {"failed", "The receiver couldn't do it."},
      {"unknown-op", "The receiver doesn't know how to do that. It may need updating."},
      {"invalid", "The receiver didn't understand the request."},
      {"unauthorized", "This device needs the receiver's admin code to change anything."},
      {"bad-code", "That isn't the receiver's admin code."},
      {"locked", "Too many wrong codes. Try again in a few minutes."},
      {"claimed", "Another device already manages this receiver. Enter its admin code to manage it here too."},
  };
  // Codes must match exactly, case included: "Busy" would miss the table and be quoted by the
  // sentence below.
  for (const auto& [code, text] : texts)
    if (code == code_) return std::string(text);
  return "The receiver said no (" + code_ + ").";
}
