#include "feeds/datalink/decoders/datalink_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json_cursor.h"
#include "common/key_table.h"
#include "common/text.h"
#include "feeds/datalink/decoders/datalink_json.h"

namespace datalink_decoder_detail {

using namespace datalink_json;

// The members each object of a line is read for. A line is walked straight from its text
// (QelJsonCursor), each object's members into slots by key (the first of repeated keys wins, as
// a tree's find does); the same mapping reads a value tree, for the functions that take one.
#define QEL_DATALINK_KEYS(NAME, ...)                                                          \
  constexpr std::array<std::string_view, std::initializer_list<const char*>{__VA_ARGS__}.size()> \
      k##NAME##Texts = {__VA_ARGS__};                                                          \
  constexpr QelKeyTable<k##NAME##Texts.size()> k##NAME##Keys(k##NAME##Texts);

// The top level: acarsdec's members and dumpvdl2's frame.
enum Top : uint8_t {
  timestamp, stationId, app, channel, freq, level, noise, error, mode, label, blockId, ack, tail,
  flight, msgno, text_, end, sublabel, mfi, assstat, depa, dsta, eta, gtout, gtin, wloff, wlin,
  libacars, vdl2
};
QEL_DATALINK_KEYS(Top, "timestamp", "station_id", "app", "channel", "freq", "level", "noise",
                  "error", "mode", "label", "block_id", "ack", "tail", "flight", "msgno", "text",
                  "end", "sublabel", "mfi", "assstat", "depa", "dsta", "eta", "gtout", "gtin",
                  "wloff", "wlin", "libacars", "vdl2")
static_assert(kTopTexts.size() == vdl2 + 1);

enum App : uint8_t { appName, appVersion };
QEL_DATALINK_KEYS(App, "name", "ver")

enum Frame : uint8_t {
  frameTime, frameStation, frameApp, frameFreq, burstLen, hdrBitsFixed, octetsCorrected, idx,
  sigLevel, noiseLevel, freqSkew, avlc
};
QEL_DATALINK_KEYS(Frame, "t", "station", "app", "freq", "burst_len_octets", "hdr_bits_fixed",
                  "octets_corrected_by_fec", "idx", "sig_level", "noise_level", "freq_skew",
                  "avlc")
static_assert(kFrameTexts.size() == avlc + 1);

enum Time : uint8_t { sec, usec };
QEL_DATALINK_KEYS(Time, "sec", "usec")

enum Avlc : uint8_t { src, dst, cr, frameType, cmd, pf, rseq, sseq, poll, acars };
QEL_DATALINK_KEYS(Avlc, "src", "dst", "cr", "frame_type", "cmd", "pf", "rseq", "sseq", "poll",
                  "acars")
static_assert(kAvlcTexts.size() == acars + 1);

enum Address : uint8_t { addr, addrType, addrStatus };
QEL_DATALINK_KEYS(Address, "addr", "type", "status")

enum Acars : uint8_t {
  err, crcOk, more, reg, acarsMode, acarsLabel, blkId, acarsAck, acarsFlight, msgNum, msgNumSeq,
  acarsSublabel, acarsMfi, msgText
};
QEL_DATALINK_KEYS(Acars, "err", "crc_ok", "more", "reg", "mode", "label", "blk_id", "ack",
                  "flight", "msg_num", "msg_num_seq", "sublabel", "mfi", "msg_text")
static_assert(kAcarsTexts.size() == msgText + 1);

#undef QEL_DATALINK_KEYS

// The first value of each of an object's known members; empty when the value is absent or not an
// object (as find gives nothing on anything but an object).
template <class Value, size_t N>
struct Members : QelJsonSlots<Value, N> {
  Members() = default;
  // `onOther(key)` hears the key of each member that is not one of `keys`.
  template <class OnOther>
  Members(const Value* value, const QelKeyTable<N>& keys, OnOther&& onOther) {
    if (value != nullptr && value->isObject())
      qelJsonFillSlots(*value, keys, *this, [&](std::string_view key, const Value&) { onOther(key); });
  }
  Members(const Value* value, const QelKeyTable<N>& keys) : Members(value, keys, [](std::string_view) {}) {}
};

// What the layer walk below an AVLC frame (collectLayers) finds, when it is made during the
// frame's own walk over its text: the layer names in the order met, and the last "cpdlc" value.
struct WalkedLayers {
  std::vector<std::string> names;
  std::optional<QelJsonSpan> cpdlc;
};

// The objects of a dumpvdl2 frame that the decoder reads, each read once.
template <class Value>
struct FrameParts {
  // First: the constructor below sets it while it reads the frame's members.
  bool layered = false;  // whether the AVLC frame has a member the layer walk would enter
  WalkedLayers layers;   // from a line's text only
  Members<Value, kFrameTexts.size()> at;
  Members<Value, kTimeTexts.size()> time;
  Members<Value, kAppTexts.size()> application;
  Members<Value, kAvlcTexts.size()> avlc;
  Members<Value, kAddressTexts.size()> source;
  Members<Value, kAddressTexts.size()> destination;
  Members<Value, kAcarsTexts.size()> acars;

  FrameParts() = default;
  // From a tree: each object looked up in the one that holds it.
  explicit FrameParts(const Value& frame)
      : at(&frame, kFrameKeys),
        time(at[frameTime], kTimeKeys),
        application(at[frameApp], kAppKeys),
        avlc(at[datalink_decoder_detail::avlc], kAvlcKeys, [this](std::string_view key) { noteAvlcKey(key); }),
        source(avlc[src], kAddressKeys),
        destination(avlc[dst], kAddressKeys),
        acars(avlc[datalink_decoder_detail::acars], kAcarsKeys) {}

  void noteAvlcKey(std::string_view key) { layered = layered || QelDatalinkDecoder::isLayerName(key); }
};

// The deepest object below the AVLC frame that the layer walk enters.
constexpr int kLayerDepthLimit = 11;

// At a member with a layer name, in a walk over a line's text: records the name and reads the
// value, entering an object (within the depth limit) to record the layers below it as it goes, as
// collectLayers does over a tree in a pass of its own. `depth` is that of the object holding the
// member (the frame's is 0). False at a fault of the text.
bool readLayerMember(QelJsonCursor& members, int depth, WalkedLayers& layers) {
  layers.names.emplace_back(members.key());
  QelJsonSpan value;
  if (members.key() == "cpdlc") return members.readValue(layers.cpdlc.emplace());
  if (!members.atObject() || depth + 1 > kLayerDepthLimit) return members.readValue(value);
  QelJsonCursor inner = members.enter();
  while (inner.nextKey()) {
    if (QelDatalinkDecoder::isLayerName(inner.key()) ? !readLayerMember(inner, depth + 1, layers)
                                                     : !inner.readValue(value))
      break;
  }
  return members.leave(inner, value);
}

// The AVLC frame's members from its text: the known ones into slots (the address and ACARS
// objects read as the walk meets them), the layers below it recorded on the way.
void readAvlc(QelJsonCursor& members, FrameParts<QelJsonSpan>& parts) {
  const auto ignore = [](std::string_view, const QelJsonSpan&) {};
  QelJsonSpan other;
  while (members.nextKey()) {
    const int i = kAvlcKeys.find(members.key());
    if (i == QelKeyTable<kAvlcTexts.size()>::kMissing) {
      if (QelDatalinkDecoder::isLayerName(members.key())) {
        parts.layered = true;
        if (!readLayerMember(members, 0, parts.layers)) return;
      } else if (!members.readValue(other)) {
        return;
      }
      continue;
    }
    const auto j = static_cast<size_t>(i);
    if (!parts.avlc.open(j)) {
      if (!members.readValue(other)) return;
      continue;
    }
    QelJsonSpan& slot = parts.avlc.place(j);
    if (members.atObject() && (j == src || j == dst || j == acars)) {
      QelJsonCursor inner = members.enter();
      if (j == acars)
        qelJsonFillSlots(inner, kAcarsKeys, parts.acars, ignore);
      else
        qelJsonFillSlots(inner, kAddressKeys, j == src ? parts.source : parts.destination, ignore);
      if (!members.leave(inner, slot)) return;
    } else if (!members.readValue(slot)) {
      return;
    }
  }
}

// From a line's text: the frame walked in place, the objects inside it as the walk meets them.
bool readFrame(QelJsonCursor& frame, FrameParts<QelJsonSpan>& parts) {
  const auto ignore = [](std::string_view, const QelJsonSpan&) {};
  return qelJsonFillSlots(frame, kFrameKeys, parts.at, ignore, [&](size_t i, QelJsonCursor& inner) {
    if (i == frameTime) return qelJsonFillSlots(inner, kTimeKeys, parts.time, ignore), true;
    if (i == frameApp) return qelJsonFillSlots(inner, kAppKeys, parts.application, ignore), true;
    if (i != avlc) return false;
    readAvlc(inner, parts);
    return true;
  });
}

// The registration of an ACARS header: full stops and spaces gone from both ends, then every
// space left inside; an empty result is no registration.
template <class Value>
std::optional<std::string> cleanedRegistration(const Value* value) {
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

// The message made in `out` (in place: a message is large, and moving one costs as much as
// reading a short line).
QelDatalinkMessage& started(std::optional<QelDatalinkMessage>& out, QelDatalinkMessage::Link link,
                            std::string_view line, QelDate received) {
  QelDatalinkMessage& message = out.emplace();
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

// A string with spaces and tabs trimmed from both ends; nothing when nothing is left.
template <class Value>
std::optional<std::string> trimmedText(const Value* value) {
  if (!value || !value->isString()) return std::nullopt;
  std::string buffer;
  const std::string_view kept = qelTrimSpacesAndTabs(qelJsonText(*value, buffer));
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

template <class Value>
std::optional<QelDatalinkMessage::AvlcAddress> avlcAddress(const Members<Value, kAddressTexts.size()>& address) {
  const Value* text = address[addr];
  if (!text || !text->isString()) return std::nullopt;
  std::string buffer;
  QelDatalinkMessage::AvlcAddress out;
  out.address = qelAsciiUpper(qelJsonText(*text, buffer));
  out.type = datalink_json::text(address[addrType]);
  out.status = datalink_json::text(address[addrStatus]);
  return out;
}

// decodeLibacars over either kind of value: only the members it decodes become trees.
void decodeLibacars(const QelJsonValue& tree, QelDatalinkMessage& m) { QelDatalinkDecoder::decodeLibacars(tree, m); }

void decodeLibacars(const QelJsonSpan& tree, QelDatalinkMessage& m) {
  qelJsonForEachMember(tree, [&](std::string_view key, const QelJsonSpan& value) {
    if (QelDatalinkDecoder::isApplicationKey(key)) QelDatalinkDecoder::decodeApplication(key, value.tree(), m);
  });
}

template <class Value>
void collectLayers(QelDatalinkMessage& message, const Value& value, int depth) {
  if (depth > kLayerDepthLimit || !value.isObject()) return;
  qelJsonForEachMember(value, [&](std::string_view key, const Value& member) {
    if (!QelDatalinkDecoder::isLayerName(key)) return;
    message.layers.emplace_back(key);
    if (key == "cpdlc")
      message.cpdlc = QelDatalinkDecoder::decodeCpdlc(datalink_json::tree(member));
    else
      collectLayers(message, member, depth + 1);
  });
}

template <class Value>
bool looksLikeAcarsdec(const QelJsonSlots<Value, kTopTexts.size()>& top) {
  const Members<Value, kAppTexts.size()> application(top[app], kAppKeys);
  if (const Value* name = application[appName]; name && name->isString()) {
    std::string buffer;
    if (qelAsciiLower(qelJsonText(*name, buffer)) == "acarsdec") return true;
  }
  return top[label] && top[mode];
}

template <class Value>
void decodeAcarsdec(const QelJsonSlots<Value, kTopTexts.size()>& at, std::string_view line, QelDate fallback,
                    std::optional<QelDatalinkMessage>& out);
template <class Value>
void decodeDumpvdl2(const FrameParts<Value>& parts, std::string_view line, QelDate fallback,
                    std::optional<QelDatalinkMessage>& out);

// The line's top level, read into `top` (and its frame, if it has one, into `frame`): dumpvdl2's
// frame, else acarsdec's members, else nothing.
template <class Value>
std::optional<QelDatalinkMessage> decodeTop(const QelJsonSlots<Value, kTopTexts.size()>& top,
                                            const FrameParts<Value>& frame, std::string_view line,
                                            QelDate fallback) {
  std::optional<QelDatalinkMessage> message;
  if (top[vdl2] && top[vdl2]->isObject())
    decodeDumpvdl2(frame, line, fallback, message);
  else if (looksLikeAcarsdec(top))
    decodeAcarsdec(top, line, fallback, message);
  return message;
}

template <class Value>
void decodeAcarsdec(const QelJsonSlots<Value, kTopTexts.size()>& at, std::string_view line, QelDate fallback,
                    std::optional<QelDatalinkMessage>& out) {
  QelDatalinkMessage& m =
      started(out, QelDatalinkMessage::Link::acars, line, checkedTime(real(at[timestamp]), fallback));
  m.layers.emplace_back("acars");
  m.station = text(at[stationId]);
  const Members<Value, kAppTexts.size()> application(at[app], kAppKeys);
  m.decoder = text(application[appName]);
  m.decoderVersion = text(application[appVersion]);
  m.channelIndex = integer(at[channel]);
  m.frequencyHz = hertz(real(at[freq]));
  m.signalLevel = real(at[level]);
  m.noiseLevel = real(at[noise]);
  m.errors = integer(at[error]);
  m.mode = text(at[mode]);
  m.label = text(at[label]);
  m.blockId = text(at[blockId]);
  m.isDownlink = directionOfBlock(m.blockId);
  if (const Value* value = at[ack]) {
    std::string buffer;
    if (value->isString()) m.technicalAck = std::string(qelJsonText(*value, buffer));
    else if (value->boolValue() == false) m.technicalAck = "NAK";
  }
  m.registration = cleanedRegistration(at[tail]);
  m.flight = text(at[flight]);
  m.messageNumber = text(at[msgno]);
  m.text = text(at[text_]);
  // acarsdec marks a block that other blocks of the same message follow.
  m.hasMore = flag(at[end]);
  m.sublabel = text(at[sublabel]);
  m.mfi = text(at[mfi]);
  m.reassembly = text(at[assstat]);
  m.departure = trimmedText(at[depa]);
  m.destinationAirport = trimmedText(at[dsta]);
  m.eta = trimmedText(at[eta]);
  m.gateOut = trimmedText(at[gtout]);
  m.gateIn = trimmedText(at[gtin]);
  m.wheelsOff = trimmedText(at[wloff]);
  m.wheelsOn = trimmedText(at[wlin]);
  if (const Value* tree = at[libacars]) decodeLibacars(*tree, m);
}

template <class Value>
void decodeDumpvdl2(const FrameParts<Value>& parts, std::string_view line, QelDate fallback,
                    std::optional<QelDatalinkMessage>& out) {
  const auto& at = parts.at;
  std::optional<double> seconds;
  if ((seconds = real(parts.time[sec]))) *seconds += real(parts.time[usec]).value_or(0) / 1e6;
  QelDatalinkMessage& m = started(out, QelDatalinkMessage::Link::vdl2, line, checkedTime(seconds, fallback));
  m.station = text(at[frameStation]);
  m.decoder = text(parts.application[appName]);
  m.decoderVersion = text(parts.application[appVersion]);
  m.frequencyHz = integer(at[frameFreq]);
  m.burstLength = integer(at[burstLen]);
  m.headerBitsFixed = integer(at[hdrBitsFixed]);
  m.octetsCorrectedByFec = integer(at[octetsCorrected]);
  m.channelIndex = integer(at[idx]);
  m.signalLevel = real(at[sigLevel]);
  m.noiseLevel = real(at[noiseLevel]);
  m.frequencySkew = real(at[freqSkew]);

  const Value* link = at[avlc];
  if (!link) return;
  m.layers.emplace_back("avlc");
  const auto& frameMembers = parts.avlc;
  m.source = avlcAddress(parts.source);
  m.destination = avlcAddress(parts.destination);
  m.commandResponse = text(frameMembers[cr]);
  m.frameType = text(frameMembers[frameType]);
  m.command = text(frameMembers[cmd]);
  m.pollFinal = flag(frameMembers[pf]);
  m.receiveSequence = integer(frameMembers[rseq]);
  m.sendSequence = integer(frameMembers[sseq]);
  m.poll = flag(frameMembers[poll]);

  if (m.source && m.source->isAircraft()) {
    m.isDownlink = true;
    m.frameAddress = m.source->address;
  } else if (m.destination && m.destination->isAircraft()) {
    m.isDownlink = false;
    m.frameAddress = m.destination->address;
  }

  const Value* block = frameMembers[acars];
  if (!block) {
    if constexpr (std::is_same_v<Value, QelJsonSpan>) {
      // Met during the frame's walk.
      m.layers.insert(m.layers.end(), parts.layers.names.begin(), parts.layers.names.end());
      if (parts.layers.cpdlc) m.cpdlc = QelDatalinkDecoder::decodeCpdlc(parts.layers.cpdlc->tree());
    } else if (parts.layered) {
      collectLayers(m, *link, 0);
    }
    return;
  }
  m.layers.emplace_back("acars");
  const auto& a = parts.acars;
  m.acarsError = flag(a[err]);
  m.crcOk = flag(a[crcOk]);
  m.hasMore = flag(a[more]);
  m.registration = cleanedRegistration(a[reg]);
  m.mode = text(a[acarsMode]);
  m.label = text(a[acarsLabel]);
  m.blockId = text(a[blkId]);
  if (!m.isDownlink) m.isDownlink = directionOfBlock(m.blockId);
  if (auto technical = text(a[acarsAck]))
    m.technicalAck = *technical == "\x15" ? std::string("NAK") : std::move(*technical);
  m.flight = text(a[acarsFlight]);
  if (auto number = text(a[msgNum])) m.messageNumber = *number + text(a[msgNumSeq]).value_or("");
  m.sublabel = text(a[acarsSublabel]);
  m.mfi = text(a[acarsMfi]);
  m.text = text(a[msgText]);
  if (block->isObject()) decodeLibacars(*block, m);
  QelDatalinkDecoder::applyQLabel(m);
}

}  // namespace datalink_decoder_detail

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeJson(std::string_view line, QelDate fallback) {
  using namespace datalink_decoder_detail;
  QelJsonSlots<QelJsonSpan, kTopTexts.size()> top;
  FrameParts<QelJsonSpan> frame;
  int64_t leftOut = 0;
  std::string reducedLine;
  if (line.size() > kLineLimit) {
    // Rare and bounded by the line reader: cut down as a tree, then read as any line.
    const auto parsed = QelJsonValue::parse(line);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    reducedLine = reducedTree(*parsed, leftOut).jsonText();
    if (reducedLine.size() > kLineLimit) return std::nullopt;
    line = reducedLine;
  }
  QelJsonCursor members(line);
  if (!qelJsonFillSlots(
          members, kTopKeys, top, [](std::string_view, const QelJsonSpan&) {},
          [&](size_t i, QelJsonCursor& inner) { return i == vdl2 && (readFrame(inner, frame), true); }))
    return std::nullopt;
  auto message = decodeTop(top, frame, line, fallback);
  if (message) message->leftOut = leftOut;
  return message;
}

QelJsonValue QelDatalinkDecoder::reducedTree(const QelJsonValue& value, int64_t& leftOut) {
  switch (value.kind()) {
    case QelJsonValue::Kind::string: {
      const std::string_view text = value.text();
      if (text.size() <= kTextLimit) return value;
      size_t end = kTextLimit;
      while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      leftOut += static_cast<int64_t>(text.size() - end);
      return QelJsonValue::string(std::string(text.substr(0, end)));
    }
    case QelJsonValue::Kind::array: {
      const auto& elements = value.elements();
      const size_t kept = std::min(elements.size(), kElementLimit);
      leftOut += static_cast<int64_t>(elements.size() - kept);
      std::vector<QelJsonValue> out;
      out.reserve(kept);
      for (size_t i = 0; i < kept; ++i) out.push_back(reducedTree(elements[i], leftOut));
      return QelJsonValue::array(std::move(out));
    }
    case QelJsonValue::Kind::object: {
      const auto& members = value.members();
      const size_t kept = std::min(members.size(), kElementLimit);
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

bool QelDatalinkDecoder::looksLikeAcarsdec(const QelJsonValue& value) {
  using namespace datalink_decoder_detail;
  QelJsonSlots<QelJsonValue, kTopTexts.size()> top;
  return qelJsonFillSlots(value, kTopKeys, top, [](std::string_view, const QelJsonValue&) {}) &&
         datalink_decoder_detail::looksLikeAcarsdec(top);
}

std::optional<std::string> QelDatalinkDecoder::trimmedText(const QelJsonValue* value) {
  return datalink_decoder_detail::trimmedText(value);
}

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeAcarsdec(const QelJsonValue& value,
                                                                     std::string_view line, QelDate fallback) {
  using namespace datalink_decoder_detail;
  QelJsonSlots<QelJsonValue, kTopTexts.size()> top;
  if (!qelJsonFillSlots(value, kTopKeys, top, [](std::string_view, const QelJsonValue&) {}) ||
      !datalink_decoder_detail::looksLikeAcarsdec(top))
    return std::nullopt;
  std::optional<QelDatalinkMessage> message;
  datalink_decoder_detail::decodeAcarsdec(top, line, fallback, message);
  return message;
}

std::optional<QelDatalinkMessage::AvlcAddress> QelDatalinkDecoder::avlcAddress(const QelJsonValue* value) {
  using namespace datalink_decoder_detail;
  return datalink_decoder_detail::avlcAddress(Members<QelJsonValue, kAddressTexts.size()>(value, kAddressKeys));
}

std::optional<QelDatalinkMessage> QelDatalinkDecoder::decodeDumpvdl2(const QelJsonValue& value,
                                                                     std::string_view line, QelDate fallback) {
  const QelJsonValue* frame = value.isObject() ? value.find("vdl2") : nullptr;
  if (!frame || !frame->isObject()) return std::nullopt;
  std::optional<QelDatalinkMessage> message;
  datalink_decoder_detail::decodeDumpvdl2(datalink_decoder_detail::FrameParts<QelJsonValue>(*frame), line, fallback,
                                          message);
  return message;
}

bool QelDatalinkDecoder::isLayerName(std::string_view key) {
  // Asked for every unknown member of a frame: one hashed look-up rather than twelve compares.
  static constexpr std::array<std::string_view, 12> kNames = {
      "xid", "x25", "clnp", "cotp", "esis", "idrp", "x225_spdu", "x227_apdu",
      "cpdlc", "context_mgmt", "adsc_v2", "unknown_proto"};
  static constexpr QelKeyTable<kNames.size()> kTable(kNames);
  return kTable.find(key) != QelKeyTable<kNames.size()>::kMissing;
}

void QelDatalinkDecoder::collectLayers(QelDatalinkMessage& message, const QelJsonValue& value, int depth) {
  datalink_decoder_detail::collectLayers(message, value, depth);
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
