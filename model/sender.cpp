/*
 * Converts senders between their local and internet forms and works out under which other senders
 * the same target may be filed. Escaping and unescaping rest on one replacement helper and must
 * undo each other, so their replacement orders are mirrored. The ICAO address is always taken from
 * the unescaped sender, so both forms of a sender yield the same one. The identity keys combine
 * the counterpart sender with that address to link aircraft and glider tracks.
 */
#include "model/sender.h"

#include "common/text.h"
#include "model/track.h"

namespace sender_detail {

// Builds the result in one left-to-right pass, so inserted text is never searched again. `from`
// must not be empty, or the search would never advance.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t found; (found = text.find(from, start)) != std::string::npos;
       start = found + from.size()) {
    out.append(text, start, found - start);
    out.append(to);
  }
  // `start` leaves 0 only after a match, so the text is untouched here.
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

// An empty text passes, so callers check the length too.
bool isAsciiHexDigits(std::string_view text) {
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Characters counted as Unicode scalars (UTF-8 lead bytes).
size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace sender_detail

// For example, "a%b@c" becomes "a%25b%40c@net".
std::string QelTrack::internetSender(std::string_view sender) {
  std::string text(sender);
  // "%" first, so that the "%" of an inserted "%40" is not escaped again.
  sender_detail::replaceAll(text, "%", "%25");
  sender_detail::replaceAll(text, "@", "%40");
  text.append(kQelInternetSenderSuffix);
  return text;
}

std::string QelTrack::unescapedSender(std::string_view sender) {
  if (!sender.ends_with(kQelInternetSenderSuffix)) return std::string(sender);
  std::string text(sender.substr(0, sender.size() - kQelInternetSenderSuffix.size()));
  // "%40" first, so that an escaped "%" followed by "40" ("%2540") comes back as "%40".
  sender_detail::replaceAll(text, "%40", "@");
  sender_detail::replaceAll(text, "%25", "%");
  return text;
}

std::optional<std::string> QelTrack::icaoFromOgnSender(std::string_view sender,
                                                       const QelGlider* glider) {
  // A matching sender wins over the glider record: "ica4b1234" gives "4B1234".
  if (sender.size() == 9 && qelAsciiUpper(sender.substr(0, 3)) == "ICA" &&
      sender_detail::isAsciiHexDigits(sender.substr(3)))
    return qelAsciiUpper(sender.substr(3));
  // The record's address is held to six characters, but not to hex digits.
  if (!glider || glider->addressType != 1 || !glider->address ||
      sender_detail::characterCount(*glider->address) != 6)
    return std::nullopt;
  return qelAsciiUpper(*glider->address);
}

bool QelTrack::isInternet() const {
  return origin == QelTrackOrigin::internet ||
         std::string_view(sender).ends_with(kQelInternetSenderSuffix);
}

std::string QelTrack::counterpartSender() const {
  if (!isInternet()) return internetSender(sender);
  return unescapedSender(sender);  // unchanged without the suffix
}

std::optional<std::string> QelTrack::icaoAddress() const {
  const QelTrackKind trackKind = kind();
  if (trackKind == QelTrackKind::glider)
    return icaoFromOgnSender(unescapedSender(sender), glider ? &*glider : nullptr);
  if (trackKind != QelTrackKind::aircraft) return std::nullopt;
  // "4b1234" and "4b1234@net" both give "4B1234".
  const std::string local = unescapedSender(sender);
  if (local.size() != 6 || !sender_detail::isAsciiHexDigits(local)) return std::nullopt;
  return qelAsciiUpper(local);
}

std::vector<QelTrackIdentityKey> QelTrack::identityKeys(
    const std::set<std::string>& ognSenders) const {
  const QelTrackKind trackKind = kind();
  std::vector<QelTrackIdentityKey> keys;
  if (trackKind != QelTrackKind::glider) keys.push_back({counterpartSender(), trackKind});
  const auto address = icaoAddress();
  if (!address) return keys;
  // The address is upper-cased by now, so a glider "ICA4b1234" yields "4B1234" and "4B1234@net".
  if (trackKind == QelTrackKind::glider) {
    keys.push_back({*address, QelTrackKind::aircraft});
    keys.push_back({internetSender(*address), QelTrackKind::aircraft});
  }
  // A std::set is already in ascending byte order, which is scalar order for UTF-8.
  for (const std::string& ognSender : ognSenders)
    if (ognSender != sender) keys.push_back({ognSender, QelTrackKind::glider});
  return keys;
}
