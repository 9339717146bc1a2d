/*
 * Sorts an addressed message into its kind and fills the draft. decodeMessage cuts the field into
 * addressee and text, then tries the kinds in a fixed order, and the first that fits ends the
 * search. Telemetry definitions and acknowledgements are told by the start of the text; then a
 * message number is split off, and bulletins are told by the addressee, queries, items and NTS
 * messages by the text. What fits none of these ends as a plain message. Builder makes the message
 * record in each case.
 */
#include "feeds/aprs/decoders/message_reader.h"

#include <string>
#include <utility>

#include "common/text.h"
#include "feeds/aprs/decoders/object_reader.h"
#include "feeds/aprs/decoders/telemetry_reader.h"

namespace message_reader_detail {

using namespace QelAprsDecoder;

// The byte length of the UTF-8 character starting at `at`.
size_t characterLength(std::string_view text, size_t at) {
  // Continuation bytes (10xxxxxx) belong to the character before them. The result is at least 1,
  // so a loop that steps by it comes to an end.
  size_t end = at + 1;
  while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((uint8_t(c) & 0xC0) != 0x80) ++count;
  return count;
}

// The byte offset of the character number `n` (from 0), or the text's size when it has fewer.
size_t characterOffset(std::string_view text, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i < n && at < text.size(); ++i) at += characterLength(text, at);
  return at;
}

// A number of 1 to 5 letters or digits.
bool isNumber(std::string_view text) { return !text.empty() && isValidMessageNumber(text); }

// The text split once at "}", empty parts kept.
std::pair<std::string_view, std::optional<std::string_view>> splitAtBrace(std::string_view text) {
  const size_t brace = text.find('}');
  if (brace == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, brace), text.substr(brace + 1)};
}

std::optional<std::string> nonEmpty(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

// Keeps references only, so it must not outlive the context and the addressee it was built from.
struct Builder {
  const Context& context;
  const std::string& addressee;

  QelAprsMessage make(QelAprsMessage::Kind kind, std::string text,
                      std::optional<std::string> number, std::optional<std::string> replyAck,
                      std::optional<std::string> group) const {
    QelAprsMessage message;
    message.kind = kind;
    message.sender = context.source;
    message.addressee = addressee;
    message.text = std::move(text);
    message.number = std::move(number);
    message.replyAck = std::move(replyAck);
    message.group = std::move(group);
    message.viaInternet = false;
    message.received = context.received;
    // Comes last because it works from the fields set above.
    message.id = message.idFromFields();
    return message;
  }
};

constexpr std::string_view kDefinitionPrefixes[] = {"PARM.", "UNIT.", "EQNS.", "BITS."};
constexpr std::string_view kWeatherServicePrefixes[] = {"NWS-", "NWS_", "SKY", "CWA", "BOM"};

// "N", then "#" or a capital letter, then a backslash.
bool looksLikeNts(std::string_view text) {
  return text.size() >= 3 && text[0] == 'N' && (text[1] == '#' || isUpper(uint8_t(text[1]))) &&
         text[2] == '\\';
}

}  // namespace message_reader_detail

namespace QelAprsDecoder {

// The empty text passes because a reply-ack may be empty, as in "{12}"; isNumber adds the demand
// for at least one character.
bool isValidMessageNumber(std::string_view text) {
  if (text.size() > 5) return false;
  for (const char c : text)
    if (!isLetter(uint8_t(c)) && !isDigit(uint8_t(c))) return false;
  return true;
}

void decodeMessage(Bytes info, Draft& draft, const Context& context) {
  namespace d = message_reader_detail;
  using MK = QelAprsMessage::Kind;
  using PK = QelAprsPacket::Kind;
  draft.kind = PK::message;
  // Bytes 1 to 9 hold the addressee, byte 10 is the second ":" and the text starts at 11, so a
  // field of exactly 11 bytes is a message with empty text.
  if (info.size() < 11 || info[10] != ':') {
    draft.isInvalid = true;
    return;
  }
  std::string addresseeStorage, textStorage;
  const std::string addressee(trimBlanks(escapedView(info.subspan(1, 9), addresseeStorage)));
  if (addressee.empty()) {
    draft.isInvalid = true;
    return;
  }
  const std::string_view fullText = escapedView(info.subspan(11), textStorage);
  const d::Builder build{context, addressee};

  // Tested before the number is split off, so a "{" in a definition stays in its text.
  for (const std::string_view prefix : d::kDefinitionPrefixes) {
    if (!fullText.starts_with(prefix)) continue;
    draft.kind = PK::telemetryDefinition;
    draft.subject = addressee;
    draft.station.telemetryDefinition =
        decodeTelemetryDefinition(prefix, fullText.substr(prefix.size()), context.received);
    draft.message = build.make(MK::telemetryDefinition, std::string(fullText), std::nullopt,
                               std::nullopt, std::nullopt);
    return;
  }

  constexpr std::pair<std::string_view, std::pair<MK, PK>> kAcknowledgements[] = {
      {"ack", {MK::ack, PK::ack}}, {"rej", {MK::reject, PK::reject}}};
  // "ack12}34" gives number "12" and reply-ack "34". "acknowledged" leaves "nowledged", too long
  // for a number, so it goes on as message text.
  for (const auto& [prefix, kinds] : kAcknowledgements) {
    if (!fullText.starts_with(prefix)) continue;
    const auto [number, replyAck] = d::splitAtBrace(trimBlanks(fullText.substr(3)));
    if (!d::isNumber(number)) continue;
    draft.kind = kinds.second;
    draft.station.canMessage = true;
    draft.message =
        build.make(kinds.first, {}, std::string(number), d::nonEmpty(replyAck), std::nullopt);
    return;
  }

  // The message number and reply-ack behind "{".
  std::string_view text = fullText;
  std::optional<std::string> number, replyAck;
  // "Hello{12}34" becomes text "Hello", number "12" and reply-ack "34"; "Hello{12}" is the same
  // without a reply-ack. In "see {this one}" the space rules out a number, so the text keeps its
  // brace.
  if (const size_t brace = text.find('{'); brace != std::string_view::npos) {
    const auto [candidate, reply] = d::splitAtBrace(text.substr(brace + 1));
    if (d::isNumber(candidate) && (!reply || isValidMessageNumber(*reply))) {
      number = std::string(candidate);
      replyAck = d::nonEmpty(reply);
      text = text.substr(0, brace);
    }
  }
  draft.station.canMessage = true;

  const std::string upperAddressee = qelAsciiUpper(addressee);
  if (upperAddressee.starts_with("BLN") && d::characterCount(addressee) >= 4) {
    // Measured in characters, not bytes, so a character of several bytes is not cut apart.
    // "BLN4WX" becomes a group bulletin with group "WX 4", "BLN4" a bulletin with "4" and "BLNQ"
    // an announcement with "Q"; a bare "BLN" does not get here.
    const size_t at = d::characterOffset(addressee, 3);
    const std::string_view character =
        std::string_view(addressee).substr(at, d::characterLength(addressee, at));
    const std::string_view rest = std::string_view(addressee).substr(at + character.size());
    const bool numeric = character.size() == 1 && isDigit(uint8_t(character[0]));
    if (numeric && !rest.empty()) {
      draft.kind = PK::bulletin;
      draft.message = build.make(MK::groupBulletin, std::string(text), number, std::nullopt,
                                 std::string(rest) + " " + std::string(character));
    } else {
      draft.kind = numeric ? PK::bulletin : PK::announcement;
      draft.message = build.make(numeric ? MK::bulletin : MK::announcement, std::string(text),
                                 number, std::nullopt, std::string(character));
    }
    return;
  }

  for (const std::string_view prefix : d::kWeatherServicePrefixes) {
    if (!upperAddressee.starts_with(prefix)) continue;
    // "SKY-ABC_" without its prefix is "-ABC_"; the separators at both ends go too, which leaves
    // "ABC".
    std::string_view group = std::string_view(addressee).substr(prefix.size());
    while (!group.empty() && (group.front() == '-' || group.front() == '_')) group.remove_prefix(1);
    while (!group.empty() && (group.back() == '-' || group.back() == '_')) group.remove_suffix(1);
    draft.kind = PK::nwsBulletin;
    draft.message =
        build.make(MK::nws, std::string(text), number, std::nullopt, d::nonEmpty(group));
    return;
  }

  if (text.starts_with('?')) {
    draft.kind = PK::directedQuery;
    draft.message = build.make(MK::query, std::string(text), number, std::nullopt, std::nullopt);
    return;
  }

  if (info.size() > 11 && info[11] == ')') {
    size_t end = 11;
    while (end < info.size() && info[end] != '{') ++end;
    // Taken from the raw bytes, not the escaped text, and ended at the first "{" whether or not a
    // valid number follows it.
    const Bytes itemBytes = info.subspan(11, end - 11);
    // The item gets a draft of its own, so one that fails to decode leaves the message's draft
    // alone and the text goes on as an ordinary message.
    Draft item = Draft::start(context);
    decodeItem(itemBytes, 0, item, context);
    if (!item.isInvalid) {
      QelAprsPacket packet;
      packet.kind = PK::item;
      packet.source = context.source;
      packet.destination = context.destination.text();
      packet.subject = std::move(item.subject);
      packet.location = item.location;
      packet.station = std::move(item.station);
      packet.station.originator = context.source;
      packet.station.destination = packet.destination;
      packet.station.packetCounts["item"] = 1;
      packet.station.received = context.received;
      packet.received = context.received;
      draft.items.push_back(std::move(packet));
      draft.message =
          build.make(MK::itemInMessage, std::string(text), number, replyAck, std::nullopt);
      return;
    }
  }

  const bool nts = text.starts_with("NTS") || d::looksLikeNts(text);
  // The packet kind stays message, as set at the start; only the message's own kind tells NTS
  // messages apart.
  draft.message =
      build.make(nts ? MK::nts : MK::message, std::string(text), number, replyAck, std::nullopt);
}

}  // namespace QelAprsDecoder
