/*
 * Turns a TNC2 line or an AX.25 frame into one packet. The header is split into addresses and an
 * information field, dispatch() picks a reader by the field's first byte and lets it fill a draft,
 * and finishStation() adds what the header tells, such as path, device and a fallback symbol. A
 * third-party packet goes through decode() a second time and then gets the outer path. Views into
 * the caller's bytes are used on the way, so those bytes must stay in place until the call
 * returns. An unreadable header or an empty field gives no packet, while a field its reader
 * rejects gives one of kind invalid.
 */
#include "feeds/aprs/decoders/aprs_decoder.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "feeds/aprs/decoders/message_reader.h"
#include "feeds/aprs/decoders/mic_e_reader.h"
#include "feeds/aprs/decoders/nmea_reader.h"
#include "feeds/aprs/decoders/object_reader.h"
#include "feeds/aprs/decoders/position_reader.h"
#include "feeds/aprs/decoders/report_readers.h"
#include "feeds/aprs/decoders/telemetry_reader.h"
#include "feeds/aprs/decoders/timestamps.h"
#include "feeds/aprs/decoders/weather_reader.h"
#include "model/aprs/aprs_path.h"
#include "model/aprs/device_table.h"
#include "model/aprs/symbol.h"

namespace aprs_decoder_detail {

using namespace QelAprsDecoder;
using Kind = QelAprsPacket::Kind;

// The addresses of a TNC2 header. Up to ten digipeaters stay inline (an APRS-IS path with its q
// construct and gateway has fewer), so parsing an ordinary line does not allocate for them.
class Tnc2Header {
 public:
  QelAx25Address source;
  QelAx25Address destination;
  // A view into the parsed text, valid only as long as that text.
  Bytes info;

  // A new digipeater slot at the end, for the parser to fill.
  QelAx25Address& nextDigipeater() {
    // The first ten addresses fill the array. The eleventh call moves them into the vector, which
    // from then on holds them all in order, so digipeaters() can give one contiguous span; a
    // non-empty vector marks that state. A later call can move the addresses, so fill the returned
    // one before asking for the next.
    if (more_.empty() && count_ < inline_.size()) return inline_[count_++];
    if (more_.empty()) {
      more_.reserve(inline_.size() * 2);
      for (auto& address : inline_) more_.push_back(std::move(address));
    }
    ++count_;
    return more_.emplace_back();
  }
  std::span<QelAx25Address> digipeaters() {
    if (!more_.empty()) return more_;
    return std::span<QelAx25Address>(inline_.data(), count_);
  }
  // Points at this object's own addresses, so the header must neither move nor gain digipeaters
  // while the view is in use.
  FrameView view() { return FrameView{&source, &destination, digipeaters(), info}; }

 private:
  std::array<QelAx25Address, 10> inline_;
  std::vector<QelAx25Address> more_;
  size_t count_ = 0;
};

// One address of the header into `out`, read exactly as QelAx25Address::parse reads it, without
// making a new address per piece: a printable ASCII call (no ":", "," or ">"), "-" and an SSID
// (normalised), and an optional "*".
bool parseAddress(std::string_view text, QelAx25Address& out) {
  bool used = false;
  // Taken off before the empty check, so a lone "*" is refused.
  if (!text.empty() && text.back() == '*') {
    used = true;
    text.remove_suffix(1);
  }
  if (text.empty()) return false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7F || c == ':' || c == ',' || c == '>') return false;
  }
  // The last dash splits, unless it is the first character: "WIDE2-1" gives WIDE2 and 1, "A-B-3"
  // gives A-B and 3, and "-5" is a call without an SSID.
  const size_t dash = text.rfind('-');
  const bool split = dash != std::string_view::npos && dash != 0;
  out.call.assign(split ? text.substr(0, dash) : text);
  out.used = used;
  const std::string_view ssid = split ? text.substr(dash + 1) : std::string_view();
  // The common SSIDs 1 to 99 are already in normal form.
  const bool leads = !ssid.empty() && ssid[0] >= '1' && ssid[0] <= '9';
  const bool plain = leads && (ssid.size() == 1 || (ssid.size() == 2 && isDigit(uint8_t(ssid[1]))));
  // Forms such as "0", "07" or letters take the slower way through the normalisation.
  if (ssid.empty() || plain) out.ssid.assign(ssid);
  else out.ssid = QelAx25Address::normalisedSsid(ssid);
  return true;
}

bool parseHeader(Bytes text, Tnc2Header& out) {
  // The first colon ends the header, and later ones belong to the field.
  // "N0CALL>APRS,WIDE1-1*,qAR,GATE-1:>hello" gives the source N0CALL, the destination APRS, three
  // digipeaters and the field ">hello". After a failure the output may be partly filled and must
  // not be used.
  size_t colon = 0;
  while (colon < text.size() && text[colon] != ':') ++colon;
  if (colon == text.size()) return false;
  for (size_t i = 0; i < colon; ++i)
    if (text[i] < 0x21 || text[i] > 0x7E) return false;
  const std::string_view header = textOf(text.first(colon));
  const size_t arrow = header.find('>');
  if (arrow == std::string_view::npos) return false;
  // Only digipeaters can have repeated a packet, so a "*" on the source or the destination fails
  // the header.
  if (!parseAddress(header.substr(0, arrow), out.source) || out.source.used) return false;

  std::string_view rest = header.substr(arrow + 1);
  size_t comma = rest.find(',');
  if (!parseAddress(rest.substr(0, comma), out.destination) || out.destination.used) return false;
  while (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    comma = rest.find(',');
    // Two commas in a row or one at the end leave an empty address, which fails the whole header.
    if (!parseAddress(rest.substr(0, comma), out.nextDigipeater())) return false;
  }
  // Only the last digipeater that repeated carries "*" in TNC2 text; those before it did too.
  auto digipeaters = out.digipeaters();
  // Searches from the end for the last marked one: "A,B*,C" leaves A and B used and C unused.
  for (size_t i = digipeaters.size(); i-- > 0;)
    if (digipeaters[i].used) {
      for (size_t k = 0; k < i; ++k) digipeaters[k].used = true;
      break;
    }
  out.info = text.subspan(colon + 1);
  return true;
}

// finishStation() needs this too: once a field is marked invalid, its kind no longer tells that it
// was Mic-E.
bool isMicEIdentifier(uint8_t b) { return b == 0x1C || b == 0x1D || b == '\'' || b == '`'; }

// The first "!" within the first 40 bytes, when a readable position follows it.
void positionAfterText(Bytes info, Draft& draft, const Context& context) {
  const size_t limit = info.size() < 40 ? info.size() : 40;
  size_t bang = 0;
  while (bang < limit && info[bang] != '!') ++bang;
  // The position is tried before anything is decoded, so a text such as "Hello! All well" stays a
  // beacon text. The limit of 40 bytes holds for the "!" alone; the position may reach beyond it.
  // A later "!" is not tried when the first one fails.
  if (bang < limit && bang + 1 < info.size() && parsePosition(info, bang + 1)) {
    decodePositionReport(info, bang + 1, draft, context, std::nullopt);
    draft.station.canMessage = false;
    draft.extraCounts.push_back("positionAfterText");
    return;
  }
  draft.kind = Kind::other;
  draft.station.beaconText = trimmedText(info);
}

void dispatch(Bytes info, Draft& draft, const Context& context) {
  // The field must not be empty; decode() has made sure of that.
  const uint8_t identifier = info[0];
  switch (identifier) {
    case 0x1C: case 0x1D: case '\'': case '`':
      decodeMicE(info, draft, context);
      if (identifier == 0x1C || identifier == 0x1D) draft.extraCounts.push_back("micERev0");
      return;
    case '!': case '=':
      // A second "!" marks a weather station's field, so it is tested before the rest is read as a
      // position.
      if (info.size() > 1 && info[1] == '!') {
        decodeUltimeter(info, draft);
      } else {
        decodePositionReport(info, 1, draft, context, std::nullopt);
        draft.station.canMessage = identifier == '=';
      }
      return;
    case '/': case '@': {
      // The time fills bytes 1 to 7, so the position starts at byte 8: in "@251430z5130.00N" that
      // is the "5" after the "z".
      const Timestamp stamp = parseTimestamp(info, 1, context.received);
      draft.station.reportedTime = stamp.date;
      draft.station.timeForm = stamp.form;
      decodePositionReport(info, 8, draft, context, std::nullopt);
      draft.station.canMessage = identifier == '@';
      // The position reader must have run, since only then is it known whether the report has
      // weather. A time the weather already has is kept.
      if (draft.station.weather && !draft.station.weather->observed)
        draft.station.weather->observed = stamp.date;
      return;
    }
    case '#': case '*': {
      draft.kind = Kind::weather;
      QelStationWeather weather;
      weather.rawFormat = "Peet Bros";
      // Only the escaped text after the identifier is kept; no values are read from it.
      weather.remainder = escapedText(info.subspan(1));
      draft.station.weather = std::move(weather);
      draft.extraCounts.push_back("peetBros");
      return;
    }
    case '$':
      // The length is limited because first() must not ask for more bytes than the field has.
      if (bytesMatch(info.first(std::min<size_t>(5, info.size())), "$ULTW"))
        decodeUltimeter(info, draft);
      else decodeNmea(info, draft, context);
      return;
    case ')': decodeItem(info, 0, draft, context); return;
    case ',':
      // Sets the kind itself and leaves isInvalid alone, so decodeField() does not replace this
      // text, which lacks the comma, with the whole field.
      draft.kind = Kind::invalid;
      draft.station.lastInvalidData = escapedText(info.subspan(1));
      return;
    case ':': decodeMessage(info, draft, context); return;
    case ';': decodeObject(info, draft, context); return;
    case '<': decodeCapabilities(info, draft); return;
    case '>': decodeStatus(info, draft); return;
    case '?': decodeQuery(info, draft); return;
    case 'T':
      // Without the "#" the "T" is just the first letter of a text, as in "Testing".
      if (info.size() > 1 && info[1] == '#') {
        decodeTelemetry(info, draft);
      } else {
        draft.kind = Kind::other;
        draft.station.beaconText = trimmedText(info);
      }
      return;
    case '[': decodeGridBeacon(info, draft); return;
    case '_': decodePositionlessWeather(info, draft, context); return;
    case '{': decodeUserDefined(info, draft); return;
    default: positionAfterText(info, draft, context); return;
  }
}

// The path of an unwrapped third-party packet: the outer digipeaters as hops, the outer sender as
// gateway, the network named by the inner path.
QelAprsPath thirdPartyPath(const FrameView& outer, std::span<const QelAx25Address> inner) {
  QelAprsPath path;
  path.hops.reserve(outer.digipeaters.size());
  for (const auto& hop : outer.digipeaters) path.hops.push_back({hop.text(), hop.used});
  path.gateway = outer.source->text();
  // Stands when the inner path is empty. Otherwise the first address names the network, unless one
  // of them begins with "TCP": the inner path "RELAY,TCPIP*" gives TCPIP.
  path.network = "TCPIP";
  if (!inner.empty()) {
    path.network = inner.front().call;
    for (const auto& hop : inner)
      if (hop.call.starts_with("TCP")) {
        path.network = hop.call;
        break;
      }
  }
  std::string innerPath;
  for (const auto& hop : inner) {
    if (!innerPath.empty()) innerPath += ',';
    innerPath += hop.text();
    if (hop.used) innerPath += '*';
  }
  path.innerPath = std::move(innerPath);
  return path;
}

QelAprsPacket thirdPartyPacket(QelAprsPacket inner, const FrameView& outer,
                               std::span<const QelAx25Address> innerPath, QelDate received) {
  // The inner packet was finished with its own header, so its path describes the inner way. It is
  // replaced by the outer one, and the answer on direct hearing, which came from the inner path,
  // is withdrawn.
  inner.station.path = thirdPartyPath(outer, innerPath);
  inner.station.heardDirect.reset();
  inner.station.packetCounts["thirdParty"] += 1;
  if (inner.message) inner.message = inner.message->markedViaInternet();
  inner.received = received;
  // The line belongs to the outer packet; decodeTnc2Line() sets it at the end.
  inner.line.reset();
  return inner;
}

// The packet of a field without line ends: the reader of its type, the invalid marking and the
// finishing pass. The packet is made in place and returned as it is, since the station record is
// large: it is moved once, from the draft.
std::optional<QelAprsPacket> decodeField(Bytes info, const FrameView& frame, QelDate received,
                                         int depth) {
  const Context context{frame.source->text(), *frame.destination, received, depth};
  Draft draft = Draft::start(context);
  dispatch(info, draft, context);
  // A reader may have filled parts of the draft before it rejected the field, so the location is
  // dropped and the whole field kept as text. This must come before finishStation(), which counts
  // the packet under its kind.
  if (draft.isInvalid) {
    draft.kind = Kind::invalid;
    draft.location.reset();
    draft.station.lastInvalidData = escapedText(info);
  }
  finishStation(draft, info, frame, context);

  std::optional<QelAprsPacket> packet(std::in_place);
  packet->kind = draft.kind;
  packet->source = context.source;
  packet->destination = frame.destination->text();
  packet->subject = std::move(draft.subject);
  packet->location = draft.location;
  packet->station = std::move(draft.station);
  packet->message = std::move(draft.message);
  packet->items = std::move(draft.items);
  packet->received = received;
  return packet;
}

}  // namespace aprs_decoder_detail

namespace QelAprsDecoder {

std::optional<QelAprsPacket> decode(const QelAx25Frame& frame, QelDate received, int depth) {
  const FrameView view{&frame.source, &frame.destination, frame.digipeaters, frame.info};
  return decode(view, received, depth);
}

std::optional<QelAprsPacket> decode(const FrameView& frame, QelDate received, int depth) {
  namespace d = aprs_decoder_detail;
  Bytes info = frame.info;
  if (info.empty()) return std::nullopt;
  // The depth allows one unwrapping only: a "}" inside an unwrapped packet is decoded like any
  // other field. When the inner header or packet cannot be read, the code goes on below with the
  // outer field as it stands.
  if (info[0] == '}' && depth == 0) {
    d::Tnc2Header inner;
    if (d::parseHeader(info.subspan(1), inner))
      if (auto packet = decode(inner.view(), received, 1))
        return d::thirdPartyPacket(std::move(*packet), frame, inner.digipeaters(), received);
  }
  // Only line ends are removed, since trailing blanks may belong to the field. A field of nothing
  // else gives no packet.
  while (!info.empty() && (info.back() == '\r' || info.back() == '\n'))
    info = info.first(info.size() - 1);
  if (info.empty()) return std::nullopt;
  return d::decodeField(info, frame, received, depth);
}

std::optional<QelAx25Frame> parseTnc2Header(Bytes text) {
  aprs_decoder_detail::Tnc2Header header;
  if (!aprs_decoder_detail::parseHeader(text, header)) return std::nullopt;
  QelAx25Frame frame;
  frame.source = std::move(header.source);
  frame.destination = std::move(header.destination);
  const auto digipeaters = header.digipeaters();
  // The addresses can be moved out of the local header, but the field is only a view of the
  // caller's text and has to be copied for the frame to own it.
  frame.digipeaters.assign(std::make_move_iterator(digipeaters.begin()),
                           std::make_move_iterator(digipeaters.end()));
  frame.info.assign(header.info.begin(), header.info.end());
  return frame;
}

std::optional<QelAprsPacket> decodeTnc2Line(Bytes line, QelDate received) {
  aprs_decoder_detail::Tnc2Header header;
  // One packet object from the decoder to the caller, never moved on the way.
  std::optional<QelAprsPacket> packet = aprs_decoder_detail::parseHeader(line, header)
                                             ? decode(header.view(), received, 0)
                                             : std::nullopt;
  // Set here, after any unwrapping, so a third-party packet carries the complete outer line.
  if (packet) packet->line = std::vector<uint8_t>(line.begin(), line.end());
  return packet;
}

void finishStation(Draft& draft, Bytes info, const FrameView& frame, const Context& context) {
  namespace d = aprs_decoder_detail;
  QelStation& station = draft.station;
  // The header describes the sender and the way its packet took. Those facts are stored only when
  // the packet is about the sender or an object or item; for another subject, only the general
  // fields at the end are filled.
  const bool speaksForSender = draft.subject == context.source;
  const bool objectOrItem =
      station.kind == QelStation::Kind::object || station.kind == QelStation::Kind::item;
  if (speaksForSender && !station.kind) station.kind = QelStation::Kind::station;

  if (speaksForSender || objectOrItem) {
    std::string destination = frame.destination->text();
    // A Mic-E destination holds part of the position rather than a device code, so looking it up
    // as one could name a wrong device.
    const bool micE = draft.kind == d::Kind::micE ||
                      (draft.kind == d::Kind::invalid && d::isMicEIdentifier(info[0]));
    // A device the reader has already found takes precedence over the table.
    if (!micE && !station.deviceModel)
      if (const auto* device = QelAprsDevices::shared().deviceForTocall(destination)) {
        station.deviceVendor = device->vendor;
        station.deviceModel = device->model;
        station.deviceClass = device->deviceClass;
        station.deviceOS = device->os;
        if (!station.canMessage)
          for (const auto& feature : device->features)
            if (feature == "messaging") station.canMessage = true;
      }

    QelAprsPath path;
    const auto hops = frame.digipeaters;
    // Starts at the end, which means that no q construct was found and all addresses are hops.
    // "WIDE1-1*,qAR,GATE-1" gives one hop, the construct qAR and the gateway GATE-1.
    size_t q = hops.size();
    for (size_t i = 0; i < hops.size(); ++i)
      if (hops[i].call.size() == 3 && hops[i].call[0] == 'q' && hops[i].ssid.empty()) {
        q = i;
        break;
      }
    path.hops.reserve(q);
    for (size_t i = 0; i < q; ++i) path.hops.push_back({hops[i].text(), hops[i].used});
    if (q < hops.size()) {
      path.qConstruct = hops[q].call;
      if (q + 1 < hops.size()) path.gateway = hops[q + 1].text();
    }
    // A path such as "WIDE1-1" with no "*" was only requested, so the packet can still have come
    // directly. isInternet() is asked after the hops and the q construct are in place.
    bool anyUsed = false;
    for (const auto& hop : path.hops) anyUsed = anyUsed || hop.used;
    station.heardDirect = !anyUsed && !path.isInternet();
    station.path = std::move(path);

    // A symbol from the field comes first, then the destination, then the sender's SSID. An object
    // gets no such fallback, as these belong to its sender, and neither does a field whose symbol
    // was invalid.
    if (!station.symbol && speaksForSender && !draft.hasInvalidSymbol) {
      station.symbol = QelAprsSymbol::fromDestination(destination, micE);
      if (!station.symbol) station.symbol = QelAprsSymbol::fromSsid(frame.source->ssid);
    }
    // Looks at the draft's kind, not the station's, so an object whose field was marked invalid
    // gets no originator.
    if (draft.kind == d::Kind::object || draft.kind == d::Kind::item)
      station.originator = context.source;
    // Moved last, since the device and symbol lookups above still read it.
    station.destination = std::move(destination);
  }

  station.lastDataType = byteText(info[0]);
  // Counts under the final kind, so a rejected field adds to the invalid ones; the extra names are
  // counted besides it.
  station.packetCounts[std::string(qelToString(draft.kind))] += 1;
  for (const std::string_view name : draft.extraCounts)
    station.packetCounts[std::string(name)] += 1;
  station.lastInformation = informationText(info);
  station.received = context.received;
}

}  // namespace QelAprsDecoder
