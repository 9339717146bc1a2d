#include "feeds/datalink/decoders/datalink_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/text.h"
#include "feeds/datalink/decoders/datalink_json.h"

namespace datalink_decoder_detail {

using namespace datalink_json;

// The registration of an ACARS header: full stops and spaces gone from both ends, then every
// space left inside; an empty result is no registration.
std::optional<std::string> cleanedRegistration(const QelJsonValue* value) {
  auto raw = text(value);
  if (!raw) return std::nullopt;
  std::string_view view = *raw;
  while (!view.empty() && (view.front() == '.' || view.front() == ' ')) view.remove_prefix(1);
  while (!view.empty() && (view.back() == '.' || view.back() == ' ')) view.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(view.size());
  for (const char c : view)
    if (c != ' ') cleaned += c;
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

// A block identifier that starts with a number was sent by the aircraft.
std::optional<bool> directionOfBlock(const std::optional<std::string>& blockId) {
  if (!blockId || blockId->empty()) return std::nullopt;
  size_t i = 0;
  return qelIsUnicodeNumber(qelNextCodePoint(*blockId, i));
}

// The decoder's own time, unless it lies too far from when the line was read to be believed.
QelDate checkedTime(std::optional<double> unixSeconds, QelDate fallback) {
  if (!unixSeconds) return fallback;
  const QelDate told = QelDate::fromUnixSeconds(*unixSeconds);
  if (!(std::fabs(told - fallback) <= QelDatalinkDecoder::kClockSkewLimit)) return fallback;
  return told;
}

QelDatalinkMessage started(QelDatalinkMessage::Link link, std::string_view line, QelDate received) {
  QelDatalinkMessage message;
  message.received = received;
  message.link = link;
  message.line = std::string(line);
  return message;
}

// Megahertz to whole hertz, halves away from zero; a value past the integer range is no frequency.
std::optional<int64_t> hertz(std::optional<double> megahertz) {
  if (!megahertz) return std::nullopt;
  const double value = std::round(*megahertz * 1e6);
  if (!(std::fabs(value) < 9.2e18)) return std::nullopt;
  return static_cast<int64_t>(value);
}

// The tree of an oversized line cut down to the limits: long strings end at a character boundary
// within kTextLimit bytes, arrays and objects keep their first kElementLimit entries. What goes is
// added to `leftOut` (bytes of text, entries).
QelJsonValue reducedTree(const QelJsonValue& value, int64_t& leftOut) {
  using D = QelDatalinkDecoder;
  switch (value.kind()) {
    case QelJsonValue::Kind::string: {
      const std::string_view text = value.text();
      if (text.size() <= D::kTextLimit) return value;
      size_t end = D::kTextLimit;
      while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      leftOut += static_cast<int64_t>(text.size() - end);
      return QelJsonValue::string(std::string(text.substr(0, end)));
    }
    case QelJsonValue::Kind::array: {
      const auto& elements = value.elements();
      const size_t kept = std::min(elements.size(), D::kElementLimit);
      leftOut += static_cast<int64_t>(elements.size() - kept);
      std::vector<QelJsonValue> out;
      out.reserve(kept);
      for (size_t i = 0; i < kept; ++i) out.push_back(reducedTree(elements[i], leftOut));
      return QelJsonValue::array(std::move(out));
    }
    case QelJsonValue::Kind::object: {
      const auto& members = value.members();
      const size_t kept = std::min(members.size(), D::kElementLimit);
      leftOut += static_cast<int64_t>(members.size() - kept);
      std::vector<QelJsonValue::Member> out;
      out.reserve(kept);
      for (size_t i = 0; i < kept; ++i)
        out.push_back(QelJsonValue::Member{members[i].key, reducedTree(members[i].value, leftOut)});
      return QelJsonValue::object(std::move(out));
    }
    default:
      return value;
  }
}

}  // namespace datalink_decoder_detail

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeJson(std::string_view line, QelDate fallback) {
  auto parsed = QelJsonValue::parse(line);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  int64_t leftOut = 0;
  std::string reducedLine;
  if (line.size() > kLineLimit) {
    parsed = datalink_decoder_detail::reducedTree(*parsed, leftOut);
    reducedLine = parsed->jsonText();
    if (reducedLine.size() > kLineLimit) return std::nullopt;
    line = reducedLine;
  }
  std::optional<QelDatalinkMessage> message;
  if (const QelJsonValue* vdl2 = parsed->find("vdl2"); vdl2 && vdl2->isObject())
    message = decodeDumpvdl2(*parsed, line, fallback);
  else if (looksLikeAcarsdec(*parsed))
    message = decodeAcarsdec(*parsed, line, fallback);
  if (message) message->leftOut = leftOut;
  return message;
}

bool QelDatalinkDecoder::looksLikeAcarsdec(const QelJsonValue& value) {
  using datalink_json::member;
  if (const QelJsonValue* name = member(member(&value, "app"), "name"); name && name->isString())
    if (qelAsciiLower(name->text()) == "acarsdec") return true;
  return value.find("label") && value.find("mode");
}

std::optional<std::string> QelDatalinkDecoder::trimmedText(const QelJsonValue* value) {
  if (!value || !value->isString()) return std::nullopt;
  const std::string_view kept = qelTrimSpacesAndTabs(value->text());
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeAcarsdec(const QelJsonValue& value,
                                                                     std::string_view line, QelDate fallback) {
  using namespace datalink_decoder_detail;
  if (!value.isObject() || !looksLikeAcarsdec(value)) return std::nullopt;
  const auto at = [&value](std::string_view key) { return value.find(key); };

  QelDatalinkMessage m = started(QelDatalinkMessage::Link::acars, line, checkedTime(real(at("timestamp")), fallback));
  m.layers.emplace_back("acars");
  m.station = text(at("station_id"));
  const QelJsonValue* app = at("app");
  m.decoder = text(member(app, "name"));
  m.decoderVersion = text(member(app, "ver"));
  m.channelIndex = integer(at("channel"));
  m.frequencyHz = hertz(real(at("freq")));
  m.signalLevel = real(at("level"));
  m.noiseLevel = real(at("noise"));
  m.errors = integer(at("error"));
  m.mode = text(at("mode"));
  m.label = text(at("label"));
  m.blockId = text(at("block_id"));
  m.isDownlink = directionOfBlock(m.blockId);
  if (const QelJsonValue* ack = at("ack")) {
    if (ack->isString()) m.technicalAck = std::string(ack->text());
    else if (ack->boolValue() == false) m.technicalAck = "NAK";
  }
  m.registration = cleanedRegistration(at("tail"));
  m.flight = text(at("flight"));
  m.messageNumber = text(at("msgno"));
  m.text = text(at("text"));
  // acarsdec marks a block that other blocks of the same message follow.
  m.hasMore = flag(at("end"));
  m.sublabel = text(at("sublabel"));
  m.mfi = text(at("mfi"));
  m.reassembly = text(at("assstat"));
  m.departure = trimmedText(at("depa"));
  m.destinationAirport = trimmedText(at("dsta"));
  m.eta = trimmedText(at("eta"));
  m.gateOut = trimmedText(at("gtout"));
  m.gateIn = trimmedText(at("gtin"));
  m.wheelsOff = trimmedText(at("wloff"));
  m.wheelsOn = trimmedText(at("wlin"));
  if (const QelJsonValue* tree = at("libacars")) decodeLibacars(*tree, m);
  return m;
}

std::optional<QelDatalinkMessage::AvlcAddress> QelDatalinkDecoder::avlcAddress(const QelJsonValue* value) {
  using namespace datalink_json;
  if (!value || !value->isObject()) return std::nullopt;
  const QelJsonValue* addr = value->find("addr");
  if (!addr || !addr->isString()) return std::nullopt;
  QelDatalinkMessage::AvlcAddress address;
  address.address = qelAsciiUpper(addr->text());
  address.type = text(value->find("type"));
  address.status = text(value->find("status"));
  return address;
}

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeDumpvdl2(const QelJsonValue& value,
                                                                     std::string_view line, QelDate fallback) {
  using namespace datalink_decoder_detail;
  const QelJsonValue* vdl2 = value.isObject() ? value.find("vdl2") : nullptr;
  if (!vdl2 || !vdl2->isObject()) return std::nullopt;
  const auto at = [vdl2](std::string_view key) { return vdl2->find(key); };

  std::optional<double> seconds;
  if (const QelJsonValue* t = at("t"); t && t->isObject()) {
    if ((seconds = real(t->find("sec")))) *seconds += real(t->find("usec")).value_or(0) / 1e6;
  }
  QelDatalinkMessage m = started(QelDatalinkMessage::Link::vdl2, line, checkedTime(seconds, fallback));
  m.station = text(at("station"));
  const QelJsonValue* app = at("app");
  m.decoder = text(member(app, "name"));
  m.decoderVersion = text(member(app, "ver"));
  m.frequencyHz = integer(at("freq"));
  m.burstLength = integer(at("burst_len_octets"));
  m.headerBitsFixed = integer(at("hdr_bits_fixed"));
  m.octetsCorrectedByFec = integer(at("octets_corrected_by_fec"));
  m.channelIndex = integer(at("idx"));
  m.signalLevel = real(at("sig_level"));
  m.noiseLevel = real(at("noise_level"));
  m.frequencySkew = real(at("freq_skew"));

  const QelJsonValue* avlc = at("avlc");
  if (!avlc) return m;
  m.layers.emplace_back("avlc");
  m.source = avlcAddress(avlc->find("src"));
  m.destination = avlcAddress(avlc->find("dst"));
  m.commandResponse = text(avlc->find("cr"));
  m.frameType = text(avlc->find("frame_type"));
  m.command = text(avlc->find("cmd"));
  m.pollFinal = flag(avlc->find("pf"));
  m.receiveSequence = integer(avlc->find("rseq"));
  m.sendSequence = integer(avlc->find("sseq"));
  m.poll = flag(avlc->find("poll"));

  if (m.source && m.source->isAircraft()) {
    m.isDownlink = true;
    m.frameAddress = m.source->address;
  } else if (m.destination && m.destination->isAircraft()) {
    m.isDownlink = false;
    m.frameAddress = m.destination->address;
  }

  const QelJsonValue* acars = avlc->find("acars");
  if (!acars) {
    collectLayers(m, *avlc, 0);
    return m;
  }
  m.layers.emplace_back("acars");
  m.acarsError = flag(acars->find("err"));
  m.crcOk = flag(acars->find("crc_ok"));
  m.hasMore = flag(acars->find("more"));
  m.registration = cleanedRegistration(acars->find("reg"));
  m.mode = text(acars->find("mode"));
  m.label = text(acars->find("label"));
  m.blockId = text(acars->find("blk_id"));
  if (!m.isDownlink) m.isDownlink = directionOfBlock(m.blockId);
  if (auto ack = text(acars->find("ack"))) m.technicalAck = *ack == "\x15" ? std::string("NAK") : std::move(*ack);
  m.flight = text(acars->find("flight"));
  if (auto number = text(acars->find("msg_num")))
    m.messageNumber = *number + text(acars->find("msg_num_seq")).value_or("");
  m.sublabel = text(acars->find("sublabel"));
  m.mfi = text(acars->find("mfi"));
  m.text = text(acars->find("msg_text"));
  decodeLibacars(*acars, m);
  applyQLabel(m);
  return m;
}

bool QelDatalinkDecoder::isLayerName(std::string_view key) {
  static constexpr std::string_view kNames[] = {"xid",      "x25",       "clnp",      "cotp",
                                                "esis",     "idrp",      "x225_spdu", "x227_apdu",
                                                "cpdlc",    "context_mgmt", "adsc_v2", "unknown_proto"};
  for (const std::string_view name : kNames)
    if (key == name) return true;
  return false;
}

void QelDatalinkDecoder::collectLayers(QelDatalinkMessage& message, const QelJsonValue& value, int depth) {
  if (depth > 11 || !value.isObject()) return;
  for (const auto& member : value.members()) {
    if (!isLayerName(member.key)) continue;
    message.layers.push_back(member.key);
    if (member.key == "cpdlc") {
      message.cpdlc = decodeCpdlc(member.value);
    } else {
      collectLayers(message, member.value, depth + 1);
    }
  }
}

std::optional<std::string> QelDatalinkDecoder::textField(const std::vector<std::string_view>& characters,
                                                         size_t start, size_t length) {
  if (characters.size() < start + length) return std::nullopt;
  std::string joined;
  for (size_t i = start; i < start + length; ++i) joined += characters[i];
  const std::string_view kept = qelTrimSpacesAndTabs(joined);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

std::optional<std::string> QelDatalinkDecoder::textTime(const std::vector<std::string_view>& characters,
                                                        size_t start) {
  auto field = textField(characters, start, 4);
  if (!field) return std::nullopt;
  const auto kept = qelGraphemeClusters(*field);
  if (kept.size() != 4) return std::nullopt;
  for (const std::string_view character : kept) {
    size_t i = 0;
    if (!qelIsUnicodeNumber(qelNextCodePoint(character, i))) return std::nullopt;
  }
  return field;
}

void QelDatalinkDecoder::applyQLabel(QelDatalinkMessage& m) {
  if (m.isDownlink != true || !m.label || !m.label->starts_with("Q") || !m.text) return;
  const std::vector<std::string_view> c = qelGraphemeClusters(*m.text);
  const std::string& label = *m.label;
  const auto place = [&c](size_t at) { return textField(c, at, 4); };
  const auto time = [&c](size_t at) { return textTime(c, at); };
  if (label == "QA") {
    m.departure = place(0);
    m.gateOut = time(4);
  } else if (label == "QB") {
    m.departure = place(0);
    m.wheelsOff = time(4);
  } else if (label == "QC") {
    m.wheelsOn = time(4);
  } else if (label == "QD") {
    m.gateIn = time(4);
  } else if (label == "QE") {
    m.departure = place(0);
    m.gateOut = time(4);
    m.destinationAirport = place(8);
  } else if (label == "QF") {
    m.departure = place(0);
    m.wheelsOff = time(4);
    m.destinationAirport = place(8);
  } else if (label == "QK") {
    m.departure = place(0);
    m.wheelsOn = time(4);
    m.destinationAirport = place(8);
  } else if (label == "Q1") {
    m.departure = place(0);
    m.gateOut = time(4);
    m.wheelsOff = time(8);
    m.wheelsOn = time(12);
    m.gateIn = time(16);
    m.destinationAirport = place(24);
  }
}
