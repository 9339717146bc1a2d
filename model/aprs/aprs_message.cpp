#include "model/aprs/aprs_message.h"

#include <charconv>
#include <cmath>

namespace aprs_message_detail {

// Shortest round-trip text of a double in plain decimal notation, with ".0" after a whole number.
std::string secondsText(double seconds) {
  char buffer[400];  // the longest fixed form of a double has about 330 characters
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  if (std::isfinite(seconds) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace aprs_message_detail

std::string QelAprsMessage::makeId(std::string_view sender, std::string_view addressee,
                                   const std::optional<std::string>& number, std::string_view text,
                                   QelDate received) {
  std::string id;
  id.reserve(sender.size() + addressee.size() + text.size() + 24);
  id += sender;
  id += '>';
  id += addressee;
  id += ':';
  id += number ? std::string_view(*number) : text;
  id += '@';
  id += aprs_message_detail::secondsText(received.sinceReference);
  return id;
}

std::string QelAprsMessage::idFromFields() const {
  return makeId(sender, addressee, number, text, received);
}

QelAprsMessage QelAprsMessage::markedViaInternet() const {
  if (viaInternet) return *this;
  QelAprsMessage copy = *this;
  copy.viaInternet = true;
  copy.id = copy.idFromFields();
  return copy;
}
