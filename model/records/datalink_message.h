#pragma once
// One ACARS or VDL2 message as the receiver box's datalink decoders report it in one JSON line,
// with whatever the decoder found inside it: the VDL2 link frame, the ACARS block, an ARINC 622
// header, an ADS-C report, a CPDLC message, a media advisory, a MIAM content name.
//
// A message is a plain value. The line decoder fills it (feeds/datalink/decoders), the world
// writes the source that heard it into `configId`, and the datalink store writes
// `aircraftAddress` and `matchedBy` when it ties it to an aircraft. It has no stored form of its
// own: the history keeps `line` and decodes it again.
//
// Identity is `id` (a new random UUID at every decoding). Two messages are equal when their id,
// aircraft address and match are; their contents never take part, and the hash is the id's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.h"
#include "common/record_fields.h"
#include "common/uuid.h"

// One ADS-C report: the position of its first report tag, the reference data that came with it
// and the predicted route. Values are in the decoder's units.
struct QelAdscReport {
  // A point of the predicted route.
  struct Waypoint {
#define QEL_ADSC_WAYPOINT_FIELDS(F)        \
  F(std::optional<double>, latitude)       \
  F(std::optional<double>, longitude)      \
  F(std::optional<int64_t>, altitude)      \
  F(std::optional<int64_t>, etaSeconds)
    QEL_RECORD_FIELDS(Waypoint, QEL_ADSC_WAYPOINT_FIELDS)
    friend bool operator==(const Waypoint&, const Waypoint&) = default;
  };

#define QEL_ADSC_REPORT_FIELDS(F)                    \
  F(std::optional<std::string>, reportKind)          \
  F(std::optional<double>, latitude)                 \
  F(std::optional<double>, longitude)                \
  F(std::optional<int64_t>, altitude)                \
  F(std::optional<double>, secondsPastHour)          \
  F(std::optional<double>, positionAccuracy)         \
  F(std::optional<bool>, navRedundancy)              \
  F(std::optional<bool>, tcasAvailable)              \
  F(std::optional<double>, trueTrack)                \
  F(std::optional<bool>, trueTrackValid)             \
  F(std::optional<double>, groundSpeed)              \
  F(std::optional<int64_t>, verticalSpeed)           \
  F(std::optional<double>, trueHeading)              \
  F(std::optional<bool>, trueHeadingValid)           \
  F(std::optional<double>, mach)                     \
  F(std::optional<double>, windSpeed)                \
  F(std::optional<double>, windDirection)            \
  F(std::optional<bool>, windDirectionValid)         \
  F(std::optional<double>, temperature)              \
  F(std::optional<std::string>, flightId)            \
  F(std::optional<std::string>, icaoAddress)         \
  F(std::optional<Waypoint>, nextWaypoint)           \
  F(std::optional<Waypoint>, nextNextWaypoint)       \
  F(std::optional<int64_t>, contractNumber)          \
  F(std::vector<std::string>, otherTags)             \
  F(std::optional<bool>, error)
  QEL_RECORD_FIELDS(QelAdscReport, QEL_ADSC_REPORT_FIELDS)

  // The instant that a time given as seconds past the hour stands for: of the same second in the
  // hour before, the hour of `near` and the hour after, the one nearest to `near` that lies at most
  // 60 s after it (the earlier on a tie); `near` itself when none does.
  static QelDate time(double secondsPastHour, QelDate near);

  friend bool operator==(const QelAdscReport&, const QelAdscReport&) = default;
};

// One CPDLC message in brief.
struct QelCpdlcSummary {
  struct Element {
#define QEL_CPDLC_ELEMENT_FIELDS(F) \
  F(std::string, label)             \
  F(std::vector<std::string>, values)
    QEL_RECORD_FIELDS(Element, QEL_CPDLC_ELEMENT_FIELDS)
    friend bool operator==(const Element&, const Element&) = default;
  };

#define QEL_CPDLC_SUMMARY_FIELDS(F)         \
  F(std::optional<bool>, isDownlink)        \
  F(std::optional<int64_t>, messageId)      \
  F(std::optional<int64_t>, referenceId)    \
  F(std::optional<std::string>, timestamp)  \
  F(std::vector<Element>, elements)         \
  F(std::optional<bool>, error)
  QEL_RECORD_FIELDS(QelCpdlcSummary, QEL_CPDLC_SUMMARY_FIELDS)

  // "A: 1, 2 / B": each element as its label, with ": " and its values joined by ", " when it has
  // values, the elements joined by " / "; nothing without elements.
  std::optional<std::string> elementsText() const;

  friend bool operator==(const QelCpdlcSummary&, const QelCpdlcSummary&) = default;
};

// A media advisory: which air-ground link the aircraft gained or lost, and which it has.
struct QelMediaAdvisory {
#define QEL_MEDIA_ADVISORY_FIELDS(F)                 \
  F(std::optional<int64_t>, version)                 \
  F(std::optional<std::string>, currentLinkCode)     \
  F(std::optional<std::string>, currentLink)         \
  F(std::optional<bool>, established)                \
  F(std::optional<std::string>, time)                \
  F(std::vector<std::string>, availableLinks)        \
  F(std::optional<std::string>, text)                \
  F(std::optional<bool>, error)
  QEL_RECORD_FIELDS(QelMediaAdvisory, QEL_MEDIA_ADVISORY_FIELDS)
  friend bool operator==(const QelMediaAdvisory&, const QelMediaAdvisory&) = default;
};

struct QelDatalinkMessage {
  enum class Link { acars, vdl2 };
  // How the store found the message's aircraft, in the order it tries the ways.
  enum class Match { avlcAddress, adscAirframeId, registrationLearned, registrationArithmetic, flightCallsign };

  // One end of an AVLC frame.
  struct AvlcAddress {
#define QEL_AVLC_ADDRESS_FIELDS(F)       \
  F(std::string, address)                \
  F(std::optional<std::string>, type)    \
  F(std::optional<std::string>, status)
    QEL_RECORD_FIELDS(AvlcAddress, QEL_AVLC_ADDRESS_FIELDS)
    // The decoder names an aircraft's end "Aircraft" in some letter case.
    bool isAircraft() const;
    friend bool operator==(const AvlcAddress&, const AvlcAddress&) = default;
  };

  // The ARINC 622 header of an ATS application message carried in the ACARS text.
  struct Arinc622 {
#define QEL_ARINC622_FIELDS(F)                   \
  F(std::optional<std::string>, messageType)     \
  F(std::optional<std::string>, groundStation)   \
  F(std::optional<std::string>, aircraft)        \
  F(std::optional<bool>, crcOk)
    QEL_RECORD_FIELDS(Arinc622, QEL_ARINC622_FIELDS)
    friend bool operator==(const Arinc622&, const Arinc622&) = default;
  };

  QelUuid id = QelUuid::random();
  // The decoder's own time stamp, else when the line was read (for a stored line, its stored time).
  QelDate received;
  Link link = Link::acars;
  // The source that heard it; written by the world before filing.
  std::optional<QelUuid> configId;

  // Radio.
  std::optional<std::string> station;
  std::optional<std::string> decoder;
  std::optional<std::string> decoderVersion;
  std::optional<int64_t> frequencyHz;
  std::optional<int64_t> channelIndex;
  std::optional<double> signalLevel;  // dBFS
  std::optional<double> noiseLevel;   // dBFS
  std::optional<double> frequencySkew;  // ppm
  std::optional<int64_t> burstLength;   // octets
  std::optional<int64_t> headerBitsFixed;
  std::optional<int64_t> octetsCorrectedByFec;
  std::optional<int64_t> errors;

  // The AVLC frame of a VDL2 line.
  std::optional<AvlcAddress> source;
  std::optional<AvlcAddress> destination;
  std::optional<std::string> commandResponse;
  std::optional<std::string> frameType;
  std::optional<std::string> command;
  std::optional<bool> pollFinal;
  std::optional<int64_t> receiveSequence;
  std::optional<int64_t> sendSequence;
  std::optional<bool> poll;
  // From the aircraft (true), to it (false); absent when neither the frame nor the block tells.
  std::optional<bool> isDownlink;

  // The ACARS block.
  std::optional<std::string> mode;
  // Cleaned of surrounding dots and of spaces; never empty.
  std::optional<std::string> registration;
  std::optional<std::string> technicalAck;
  std::optional<std::string> label;
  std::optional<std::string> blockId;
  std::optional<std::string> flight;
  std::optional<std::string> messageNumber;
  std::optional<std::string> sublabel;
  std::optional<std::string> mfi;
  std::optional<std::string> text;
  std::optional<bool> hasMore;
  std::optional<bool> crcOk;
  std::optional<bool> acarsError;
  std::optional<std::string> reassembly;

  // Route and OOOI times, as sent.
  std::optional<std::string> departure;
  std::optional<std::string> destinationAirport;
  std::optional<std::string> eta;
  std::optional<std::string> gateOut;
  std::optional<std::string> wheelsOff;
  std::optional<std::string> wheelsOn;
  std::optional<std::string> gateIn;

  // Application contents.
  std::optional<Arinc622> arinc622;
  std::optional<QelAdscReport> adsc;
  std::optional<QelCpdlcSummary> cpdlc;
  std::optional<QelMediaAdvisory> mediaAdvisory;
  std::optional<std::string> miam;
  // The protocol layers in the order met ("avlc", "acars", "arinc622", "adsc", ...).
  std::vector<std::string> layers;
  // The aircraft's own address as the line gives it: the AVLC frame's, else an ADS-C report's.
  std::optional<std::string> frameAddress;
  // The JSON line the message was decoded from (an oversized one as the decoder cut it down).
  std::string line;
  // What the decoder cut off an oversized line: bytes of text, and list or object entries.
  int64_t leftOut = 0;

  // Set by the store when it matched an aircraft: six upper-case hexadecimal digits.
  std::optional<std::string> aircraftAddress;
  std::optional<Match> matchedBy;

  // No text (or only white space) and no ADS-C, CPDLC, media advisory or MIAM content.
  bool hasNoContent() const;
  // The registration, else the ARINC 622 header's aircraft; may be empty text.
  const std::optional<std::string>& effectiveRegistration() const;

  friend bool operator==(const QelDatalinkMessage& a, const QelDatalinkMessage& b) {
    return a.id == b.id && a.aircraftAddress == b.aircraftAddress && a.matchedBy == b.matchedBy;
  }
};

// A message shared, never changed, by the lists that hold it.
using QelDatalinkMessageRef = std::shared_ptr<const QelDatalinkMessage>;

template <>
struct std::hash<QelDatalinkMessage> {
  size_t operator()(const QelDatalinkMessage& message) const noexcept {
    return std::hash<QelUuid>()(message.id);
  }
};

template <>
struct std::hash<QelAdscReport> {
  size_t operator()(const QelAdscReport& report) const noexcept { return qelRecordHash(report); }
};
template <>
struct std::hash<QelCpdlcSummary> {
  size_t operator()(const QelCpdlcSummary& summary) const noexcept { return qelRecordHash(summary); }
};
template <>
struct std::hash<QelMediaAdvisory> {
  size_t operator()(const QelMediaAdvisory& advisory) const noexcept { return qelRecordHash(advisory); }
};
template <>
struct std::hash<QelDatalinkMessage::AvlcAddress> {
  size_t operator()(const QelDatalinkMessage::AvlcAddress& address) const noexcept {
    return qelRecordHash(address);
  }
};
template <>
struct std::hash<QelDatalinkMessage::Arinc622> {
  size_t operator()(const QelDatalinkMessage::Arinc622& header) const noexcept {
    return qelRecordHash(header);
  }
};

template <>
struct QelEnumStrings<QelDatalinkMessage::Link> {
  static constexpr std::pair<QelDatalinkMessage::Link, std::string_view> values[] = {
      {QelDatalinkMessage::Link::acars, "acars"}, {QelDatalinkMessage::Link::vdl2, "vdl2"}};
};

template <>
struct QelEnumStrings<QelDatalinkMessage::Match> {
  static constexpr std::pair<QelDatalinkMessage::Match, std::string_view> values[] = {
      {QelDatalinkMessage::Match::avlcAddress, "avlcAddress"},
      {QelDatalinkMessage::Match::adscAirframeId, "adscAirframeId"},
      {QelDatalinkMessage::Match::registrationLearned, "registrationLearned"},
      {QelDatalinkMessage::Match::registrationArithmetic, "registrationArithmetic"},
      {QelDatalinkMessage::Match::flightCallsign, "flightCallsign"}};
};
