#pragma once
// One ACARS or VDL2 message as the receiver box's datalink decoders report it, with what the world
// and the datalink store read of it: who it names (registration, flight, the aircraft address the
// link frame or an ADS-C report carried), its label and route, its ADS-C position, and what the
// store set when it matched the message to an aircraft.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.h"
#include "common/record_fields.h"
#include "common/uuid.h"
#include "model/records/datalink_summary.h"

struct QelDatalinkMessage {
  enum class Link { acars, vdl2 };
  // How the store found the message's aircraft.
  enum class Match { frameAddress, registrationLearned, registrationArithmetic, flightCallsign };

  // The position part of an ADS-C report.
  struct Adsc {
    std::optional<std::string> icaoAddress;
    std::optional<std::string> flightId;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<int64_t> altitude;  // feet
    std::optional<double> positionAccuracy;
    friend bool operator==(const Adsc&, const Adsc&) = default;
  };

  QelUuid id = QelUuid::random();
  QelDate received;
  Link link = Link::acars;
  // The source that heard it; set by the world before filing.
  std::optional<QelUuid> configId;
  std::optional<std::string> registration;
  // The aircraft of the ARINC 622 header; stands in for a missing registration.
  std::optional<std::string> arinc622Aircraft;
  std::optional<std::string> flight;
  std::optional<std::string> label;
  std::optional<std::string> departure;
  std::optional<std::string> destinationAirport;
  std::optional<std::string> eta;
  // The aircraft's address from the VDL2 frame or from an ADS-C report, as sent.
  std::optional<std::string> frameAddress;
  // The AVLC source address, as sent.
  std::optional<std::string> sourceAddress;
  std::optional<Adsc> adsc;
  // Set by the store when it matched an aircraft: six upper-case hexadecimal digits.
  std::optional<std::string> aircraftAddress;
  std::optional<Match> matchedBy;

  // The registration, else the ARINC 622 aircraft; may be empty text.
  const std::optional<std::string>& effectiveRegistration() const {
    return registration ? registration : arinc622Aircraft;
  }

  friend bool operator==(const QelDatalinkMessage&, const QelDatalinkMessage&) = default;
};

// The summary of this one message: one message at its receive time over its link, its label,
// registration, flight (blanks trimmed), route, and ADS-C time when it carried a report.
QelDatalinkSummary qelDatalinkSummaryOf(const QelDatalinkMessage& message);

template <>
struct QelEnumStrings<QelDatalinkMessage::Link> {
  static constexpr std::pair<QelDatalinkMessage::Link, std::string_view> values[] = {
      {QelDatalinkMessage::Link::acars, "acars"}, {QelDatalinkMessage::Link::vdl2, "vdl2"}};
};

template <>
struct QelEnumStrings<QelDatalinkMessage::Match> {
  static constexpr std::pair<QelDatalinkMessage::Match, std::string_view> values[] = {
      {QelDatalinkMessage::Match::frameAddress, "frameAddress"},
      {QelDatalinkMessage::Match::registrationLearned, "registrationLearned"},
      {QelDatalinkMessage::Match::registrationArithmetic, "registrationArithmetic"},
      {QelDatalinkMessage::Match::flightCallsign, "flightCallsign"}};
};
