/*
 * Lays out one ACARS or VDL Mode 2 message, or an aircraft's datalink summary, as titled sections
 * of label and value rows. For a message, the entry function runs one row builder per topic over a
 * shared row list and hands the list to a section after each, so call order is display order. The
 * VDL2, ADS-C, CPDLC, ARINC 622 and media advisory builders run only when the message has that
 * content. A last section is read from the decoder's own JSON line. The small helpers at the top
 * pass absence on, and both entry functions use them so that flights and times read alike.
 */
#include "texts/datalink_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "common/airlines.h"
#include "common/icao_address.h"
#include "common/json_value.h"
#include "common/text.h"
#include "texts/datalink_summary_texts.h"
#include "texts/datalink_texts.h"
#include "texts/decoder_field_rows.h"
#include "texts/display_formats.h"

namespace datalink_sections_detail {

using Rows = std::vector<QelDetailRow>;
constexpr std::string_view kDot = " \xC2\xB7 ";

// Absence passes through instead of becoming "0", so a reported zero and a missing value stay
// distinct.
std::optional<std::string> plain(const std::optional<int64_t>& value) {
  if (!value) return std::nullopt;
  return std::to_string(*value);
}

// The suffix brings its own leading blank: "12" with " octets" gives "12 octets".
std::optional<std::string> withSuffix(const std::optional<std::string>& value, std::string_view suffix) {
  if (!value) return std::nullopt;
  return *value + std::string(suffix);
}

// Keeps three states apart: true and false each get their word, and an unreported flag stays
// absent rather than reading as the negative word.
std::optional<std::string> yesNo(const std::optional<bool>& value, const char* yes, const char* no) {
  if (!value) return std::nullopt;
  return std::string(*value ? yes : no);
}

// Lets an optional time go straight into a row, with oooiUtcText called only when there is one.
std::optional<std::string> oooi(const std::optional<std::string>& time) {
  if (!time) return std::nullopt;
  return oooiUtcText(*time);
}

// The flight, with its ICAO callsign in parentheses when the airline table gives one.
std::optional<std::string> flightText(const std::optional<std::string>& flight) {
  if (!flight) return std::nullopt;
  if (const auto callsign = QelAirlines::icaoCallsign(*flight)) return *flight + " (" + *callsign + ")";
  return flight;
}

// Derived from the flight text alone, so without a flight there is no airline either.
std::optional<std::string> airlineText(const std::optional<std::string>& flight) {
  if (!flight) return std::nullopt;
  return QelAirlines::airlineLabel(*flight);
}

// Degrees rounded to whole ones, reduced and written with their compass point.
std::string degreesText(double degrees) { return headingText(qelRoundedInteger(degrees) % 360); }

// Makes a decoder's key readable: "some_new-tag" becomes "some new tag". Letter case is kept, and
// the name functions below use this for codes they don't list.
std::string spacedName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_' || c == '-') c = ' ';
  return out;
}

// Each note begins with a blank because it is appended directly to the address. A value without a
// case gives an empty note, leaving the address bare.
std::string matchNote(QelDatalinkMessage::Match match) {
  switch (match) {
    case QelDatalinkMessage::Match::avlcAddress: return " (from VDL2 address)";
    case QelDatalinkMessage::Match::adscAirframeId: return " (from ADS-C airframe ID)";
    case QelDatalinkMessage::Match::registrationLearned: return " (seen before with this registration)";
    case QelDatalinkMessage::Match::registrationArithmetic: return " (worked out from the registration)";
    case QelDatalinkMessage::Match::flightCallsign: return " (the aircraft with this flight's callsign)";
  }
  return {};
}

// Rows appear in the order they are appended, so moving a line here moves it on screen.
void messageRows(const QelDatalinkMessage& m, Rows& rows) {
  const bool isVdl2 = m.link == QelDatalinkMessage::Link::vdl2;
  appendDetailRow(rows, "Link", std::string(isVdl2 ? "VDL Mode 2" : "ACARS"));
  std::optional<std::string> direction;
  // The outer test asks whether the direction is known, the inner one which it is. The else
  // belongs to the outer test: an unknown direction is described for VDL2, while for ACARS it
  // stays absent.
  if (m.isDownlink) direction = *m.isDownlink ? "From aircraft (downlink)" : "To aircraft (uplink)";
  else if (isVdl2) direction = "Between ground stations, or to all";
  appendDetailRow(rows, "Direction", direction);
  appendDetailRow(rows, "Received", receivedTimeText(m.received));
  // The code is kept beside its name, so the row still tells something when the name is general.
  if (m.label) appendDetailRow(rows, "Label", *m.label + std::string(kDot) + acarsLabelName(*m.label));
  appendDetailRow(rows, "Sublabel", m.sublabel);
  appendDetailRow(rows, "MFI", m.mfi);
  appendDetailRow(rows, "Mode", m.mode);
  appendDetailRow(rows, "Block ID", m.blockId);
  if (m.technicalAck) appendDetailRow(rows, "Technical ack", technicalAckText(*m.technicalAck));
  appendDetailRow(rows, "Message number", m.messageNumber);
  appendDetailRow(rows, "Flight", flightText(m.flight));
  appendDetailRow(rows, "More blocks follow", yesNo(m.hasMore, "Yes", "No"));
  appendDetailRow(rows, "Reassembly", m.reassembly);
  appendDetailRow(rows, "CRC", yesNo(m.crcOk, "OK", "Failed"));
  // A row appears only for an explicit true; false and unreported are treated alike.
  if (m.acarsError == true) appendDetailRow(rows, "ACARS error", std::string("libacars couldn't parse the block"));
  appendDetailRow(rows, "Category", std::string(qelDatalinkCategoryTitle(qelDatalinkCategory(m))));
  // An empty text is replaced by "(empty)", which sets a message sent without text apart from one
  // that has no text field.
  if (m.text) appendDetailRow(rows, "Text", m.text->empty() ? std::string("(empty)") : *m.text);
}

void aircraftRows(const QelDatalinkMessage& m, std::optional<bool> hasTrack, Rows& rows) {
  appendDetailRow(rows, "Registration", m.effectiveRegistration());
  // The address assigned to the aircraft comes first and the one from the frame is the fallback.
  // The match note is added to whichever is chosen.
  const auto& address = m.aircraftAddress ? m.aircraftAddress : m.frameAddress;
  if (address) {
    appendDetailRow(rows, "ICAO address", *address + (m.matchedBy ? matchNote(*m.matchedBy) : std::string()));
    // The country depends on two steps that may each yield nothing: reading the hexadecimal
    // address and finding its country. The address row has already been added by then.
    if (const auto icao = QelIcaoAddress::fromHex(*address))
      if (const auto country = icao->country()) appendDetailRow(rows, "Country", std::string(*country));
  }
  appendDetailRow(rows, "Matched by", qelMatchedByText(m).value_or("Not matched"));
  // This tests whether hasTrack was given, not whether it is true, so false still produces "No
  // track for it now". A message with only a frame address gets no row.
  if (hasTrack && m.aircraftAddress)
    appendDetailRow(rows, "Track", std::string(*hasTrack ? "On the map" : "No track for it now"));
  appendDetailRow(rows, "Airline", airlineText(m.flight));
  // The status is shown as the aircraft's own, so it is taken only from a source that is an
  // aircraft, not from a ground station.
  if (m.source && m.source->isAircraft()) appendDetailRow(rows, "Status", m.source->status);
}

void flightEventRows(const QelDatalinkMessage& m, Rows& rows) {
  appendDetailRow(rows, "Departure", m.departure);
  appendDetailRow(rows, "Destination", m.destinationAirport);
  appendDetailRow(rows, "ETA", oooi(m.eta));
  appendDetailRow(rows, "Out", oooi(m.gateOut));
  appendDetailRow(rows, "Off", oooi(m.wheelsOff));
  appendDetailRow(rows, "On", oooi(m.wheelsOn));
  appendDetailRow(rows, "In", oooi(m.gateIn));
}

void radioRows(const QelDatalinkMessage& m, Rows& rows) {
  // The field is in hertz and frequencyText receives megahertz: 131550000 is passed as 131.55.
  if (m.frequencyHz) appendDetailRow(rows, "Frequency", frequencyText(double(*m.frequencyHz) / 1'000'000.0));
  appendDetailRow(rows, "Channel", plain(m.channelIndex));
  if (m.signalLevel) appendDetailRow(rows, "Signal", dbfsText(*m.signalLevel));
  if (m.noiseLevel) appendDetailRow(rows, "Noise", dbfsText(*m.noiseLevel));
  // Both levels are needed. Subtracting one dBFS level from another leaves plain decibels: -20
  // less -45 gives 25 dB.
  if (m.signalLevel && m.noiseLevel) appendDetailRow(rows, "Signal to noise", decibelText(*m.signalLevel - *m.noiseLevel));
  appendDetailRow(rows, "Errors corrected", plain(m.errors));
  if (m.frequencySkew) appendDetailRow(rows, "Frequency skew", qelLocaleNumberText(*m.frequencySkew, 1, 1) + " ppm");
  appendDetailRow(rows, "Burst length", withSuffix(plain(m.burstLength), " octets"));
  appendDetailRow(rows, "Header bits fixed", plain(m.headerBitsFixed));
  appendDetailRow(rows, "FEC corrections", withSuffix(plain(m.octetsCorrectedByFec), " octets"));
  // Built in two levels so that missing pieces leave no stray blanks or brackets: station RX1 with
  // program P, version 2, reads "RX1 (P 2)", and without a station just "(P 2)".
  std::vector<std::string> receiver;
  if (m.station) receiver.push_back(*m.station);
  std::vector<std::string> program;
  if (m.decoder) program.push_back(*m.decoder);
  if (m.decoderVersion) program.push_back(*m.decoderVersion);
  if (!program.empty()) receiver.push_back("(" + qelJoined(program, " ") + ")");
  if (!receiver.empty()) appendDetailRow(rows, "Receiver", qelJoined(receiver, " "));
}

void linkRows(const QelDatalinkMessage& m, Rows& rows) {
  if (m.source) appendDetailRow(rows, "Source", avlcAddressText(*m.source));
  if (m.destination) appendDetailRow(rows, "Destination", avlcAddressText(*m.destination));
  std::vector<std::string> frame;
  if (m.frameType) frame.push_back(*m.frameType + " frame");
  if (m.command) frame.push_back(*m.command);
  if (m.commandResponse) frame.push_back(*m.commandResponse);
  // The outer test is for presence and the inner for the value, so a cleared bit is shown as "P/F
  // 0" rather than left out. The poll bit below works the same way.
  if (m.pollFinal) frame.push_back(std::string("P/F ") + (*m.pollFinal ? "1" : "0"));
  if (m.poll) frame.push_back(std::string("Poll ") + (*m.poll ? "1" : "0"));
  if (!frame.empty()) appendDetailRow(rows, "Frame", qelJoined(frame, ", "));
  // Sequence number 0 is a normal value and is kept, because only presence is tested: "N(R) 0,
  // N(S) 5".
  std::vector<std::string> sequence;
  if (m.receiveSequence) sequence.push_back("N(R) " + std::to_string(*m.receiveSequence));
  if (m.sendSequence) sequence.push_back("N(S) " + std::to_string(*m.sendSequence));
  if (!sequence.empty()) appendDetailRow(rows, "Sequence", qelJoined(sequence, ", "));
  if (!m.layers.empty()) {
    std::vector<std::string> names;
    // The names follow the order of the layers list, which the arrows then show as a chain.
    for (const auto& layer : m.layers) names.push_back(datalinkLayerName(layer));
    appendDetailRow(rows, "Layers", qelJoined(names, " \xE2\x86\x92 "));
  }
}

// The time of reception is passed in because the report gives its own time only as seconds past an
// hour.
void adscRows(const QelAdscReport& r, QelDate received, Rows& rows) {
  // A recognised report kind takes precedence; the remaining tags name the report only when there
  // is none.
  if (r.reportKind) {
    appendDetailRow(rows, "Report", adscReportKindName(*r.reportKind));
  } else if (!r.otherTags.empty()) {
    std::vector<std::string> tags;
    for (const auto& tag : r.otherTags) tags.push_back(spacedName(tag));
    appendDetailRow(rows, "Report", qelJoined(tags, ", "));
  }
  // Half a coordinate is no position, so both parts are required. The altitude is only an addition
  // to it and has no row of its own here.
  if (r.latitude && r.longitude) {
    std::string position = coordinateText(*r.latitude, *r.longitude);
    if (r.altitude) position += ", " + groupedFeetText(*r.altitude);
    appendDetailRow(rows, "Position", position);
  }
  // The seconds don't say which hour they belong to, so QelAdscReport::time works it out from the
  // time of reception. The raw seconds follow in parentheses, letting a reader check the result.
  if (r.secondsPastHour)
    appendDetailRow(rows, "Time", utcTenthsClockText(QelAdscReport::time(*r.secondsPastHour, received)) + " (" +
                                      qelLocaleNumberText(*r.secondsPastHour, 0, 3) + " s past the hour)");
  // A negative accuracy is a signal, not a distance, and is shown as lost navigation. A value of
  // 0.25 reads as under that many nautical miles.
  if (r.positionAccuracy)
    appendDetailRow(rows, "Accuracy", *r.positionAccuracy >= 0
                                          ? "Under " + qelLocaleNumberText(*r.positionAccuracy, 0, 3) + " nm"
                                          : std::string("Navigation lost"));
  appendDetailRow(rows, "Navigation redundancy", yesNo(r.navRedundancy, "Yes", "No"));
  appendDetailRow(rows, "TCAS", yesNo(r.tcasAvailable, "Available", "Not available"));
  // Only an explicit false adds the invalid mark; a track whose validity is unreported is shown
  // plain. The heading below follows the same rule.
  if (r.trueTrack)
    appendDetailRow(rows, "Track", degreesText(*r.trueTrack) + (r.trueTrackValid == false ? " (invalid)" : ""));
  if (r.groundSpeed) appendDetailRow(rows, "Ground speed", knotsText(*r.groundSpeed));
  if (r.verticalSpeed) appendDetailRow(rows, "Vertical speed", signedNumberText(*r.verticalSpeed) + " ft/min");
  if (r.trueHeading)
    appendDetailRow(rows, "Heading", degreesText(*r.trueHeading) + (r.trueHeadingValid == false ? " (invalid)" : ""));
  if (r.mach) appendDetailRow(rows, "Mach", fixedThreeDecimalsText(*r.mach));
  // The direction is shown only as part of a wind with a known speed. A direction without a speed
  // gives no row.
  if (r.windSpeed) {
    std::string wind = qelLocaleNumberText(*r.windSpeed, 0, 1) + " kt";
    if (r.windDirection) wind += " from " + degreesText(*r.windDirection);
    appendDetailRow(rows, "Wind", wind);
  }
  if (r.temperature) appendDetailRow(rows, "Temperature", temperatureText(*r.temperature));
  appendDetailRow(rows, "Flight ID", r.flightId);
  appendDetailRow(rows, "Airframe ID", r.icaoAddress);
  if (r.nextWaypoint) appendDetailRow(rows, "Next waypoint", adscWaypointText(*r.nextWaypoint));
  if (r.nextNextWaypoint) appendDetailRow(rows, "Waypoint after", adscWaypointText(*r.nextNextWaypoint));
  appendDetailRow(rows, "Contract", plain(r.contractNumber));
}

void cpdlcRows(const QelCpdlcSummary& c, Rows& rows) {
  appendDetailRow(rows, "Direction", yesNo(c.isDownlink, "From aircraft", "To aircraft"));
  appendDetailRow(rows, "Message ID", plain(c.messageId));
  // Names the earlier message this one replies to, by the number that appears as "Message ID" in
  // that message.
  if (c.referenceId) appendDetailRow(rows, "Answers", "Message " + std::to_string(*c.referenceId));
  appendDetailRow(rows, "Time", withSuffix(c.timestamp, " UTC"));
  // The elements keep their order in the message. A single one is labelled "Element"; two become
  // "Element 1" and "Element 2", counted from 1 although the index starts at 0.
  for (size_t i = 0; i < c.elements.size(); ++i) {
    const auto& element = c.elements[i];
    std::string value = element.label;
    // The values follow the label after a colon, as in "LABEL: a, b". An element without values
    // shows its label alone, with no trailing colon.
    if (!element.values.empty()) value += ": " + qelJoined(element.values, ", ");
    appendDetailRow(rows, c.elements.size() == 1 ? std::string("Element") : "Element " + std::to_string(i + 1), value);
  }
}

void arinc622Rows(const QelDatalinkMessage::Arinc622& header, Rows& rows) {
  if (header.messageType) appendDetailRow(rows, "Message type", arinc622MessageTypeName(*header.messageType));
  appendDetailRow(rows, "Ground station", header.groundStation);
  appendDetailRow(rows, "Aircraft", header.aircraft);
  // This check belongs to the ARINC 622 header and is separate from the CRC row in the Message
  // section, so the two can differ.
  appendDetailRow(rows, "CRC", yesNo(header.crcOk, "OK", "Failed"));
}

void mediaAdvisoryRows(const QelMediaAdvisory& a, Rows& rows) {
  appendDetailRow(rows, "Version", plain(a.version));
  if (a.currentLink || a.currentLinkCode) {
    std::string link = a.currentLink ? *a.currentLink : *a.currentLinkCode;
    if (a.currentLinkCode) link += " (" + *a.currentLinkCode + ")";
    // Only an explicit false reads as lost; an unreported state reads as established.
    link += a.established == false ? ", lost" : ", established";
    appendDetailRow(rows, "Current link", link);
  }
  appendDetailRow(rows, "Time", withSuffix(a.time, " UTC"));
  if (!a.availableLinks.empty()) appendDetailRow(rows, "Links", qelJoined(a.availableLinks, ", "));
  appendDetailRow(rows, "Text", a.text);
}

// Takes the rows by value and moves them into the section. A topic that produced no rows adds
// nothing, so no bare title is shown.
void addSection(std::vector<QelDetailSection>& sections, std::string title, Rows rows) {
  if (!rows.empty()) sections.push_back({std::move(title), std::move(rows)});
}

// Pads with a zero, so 7 becomes "07". Sixteen bytes hold any 32-bit int with its sign and
// terminator.
std::string twoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace datalink_sections_detail

// Returns the sections in the order they are to be shown. hasTrack is absent when the caller can't
// say whether the aircraft has a track.
std::vector<QelDetailSection> qelDetailSections(const QelDatalinkMessage& m, std::optional<bool> hasTrack) {
  using namespace datalink_sections_detail;
  std::vector<QelDetailSection> sections;
  Rows rows;
  messageRows(m, rows);
  // The exchange hands over the collected rows and leaves a new empty list behind. The builders
  // only append, so rows left in the list would appear again under the next title.
  addSection(sections, "Message", std::exchange(rows, {}));
  aircraftRows(m, hasTrack, rows);
  addSection(sections, "Aircraft", std::exchange(rows, {}));
  flightEventRows(m, rows);
  addSection(sections, "Flight events", std::exchange(rows, {}));
  radioRows(m, rows);
  addSection(sections, "Radio", std::exchange(rows, {}));
  // The link type decides three things: whether the link section exists, and the title and the
  // known fields used for the last section.
  const bool isVdl2 = m.link == QelDatalinkMessage::Link::vdl2;
  if (isVdl2) {
    linkRows(m, rows);
    addSection(sections, "Link (VDL2)", std::exchange(rows, {}));
  }
  if (m.adsc) {
    adscRows(*m.adsc, m.received, rows);
    addSection(sections, "ADS-C", std::exchange(rows, {}));
  }
  if (m.cpdlc) {
    cpdlcRows(*m.cpdlc, rows);
    addSection(sections, "CPDLC", std::exchange(rows, {}));
  }
  if (m.arinc622) {
    arinc622Rows(*m.arinc622, rows);
    addSection(sections, "ARINC 622", std::exchange(rows, {}));
  }
  if (m.mediaAdvisory) {
    mediaAdvisoryRows(*m.mediaAdvisory, rows);
    addSection(sections, "Media advisory", std::exchange(rows, {}));
  }
  // Parses the stored line again to show what the decoder sent beyond the fields read above. A
  // line that isn't valid JSON only loses this section. The known-field list has to belong to the
  // program that wrote the line, hence the choice by link.
  if (const auto json = QelJsonValue::parse(m.line))
    addSection(sections, isVdl2 ? "Layers" : "Application",
               decoderFieldRows(*json, isVdl2 ? dumpvdl2KnownFields() : acarsdecKnownFields()));
  return sections;
}

std::optional<std::string> qelMatchedByText(const QelDatalinkMessage& m) {
  if (!m.matchedBy) return std::nullopt;
  switch (*m.matchedBy) {
    case QelDatalinkMessage::Match::avlcAddress: return "VDL2 address";
    case QelDatalinkMessage::Match::adscAirframeId: return "ADS-C airframe ID";
    case QelDatalinkMessage::Match::registrationLearned: return "Registration, seen before with the address";
    case QelDatalinkMessage::Match::registrationArithmetic: return "Registration (address worked out from it)";
    // The airline table is asked first and the flight ID of an ADS-C report fills in. Flight XX12
    // with callsign XXX12 reads "Flight XX12 = XXX12"; if either half is missing, the general
    // wording is used.
    case QelDatalinkMessage::Match::flightCallsign: {
      std::optional<std::string> callsign;
      if (m.flight) callsign = QelAirlines::icaoCallsign(*m.flight);
      if (!callsign && m.adsc) callsign = m.adsc->flightId;
      if (m.flight && callsign) return "Flight " + *m.flight + " = " + *callsign;
      return "Flight number as callsign";
    }
  }
  return std::nullopt;
}

std::string receivedTimeText(QelDate date) {
  using datalink_sections_detail::twoDigits;
  double unix = date.unixSeconds();
  // An infinite or undefined time can't be converted to time_t, so it is shown as the start of the
  // Unix epoch.
  if (!std::isfinite(unix)) unix = 0;
  // Rounding down, not towards zero, keeps the fraction positive before 1970: -0.25 splits into
  // second -1 and 750 milliseconds.
  const double whole = std::floor(unix);
  // Milliseconds are cut, not rounded, so 12.3456 shows .345 and never runs into the next second.
  // The cap covers a tiny negative time, whose fraction can come out as exactly 1 and would give a
  // fourth digit.
  const int millis = std::min(999, int(std::floor((unix - whole) * 1000)));
  const auto seconds = static_cast<std::time_t>(whole);
  std::tm utc{};
  std::tm local{};
  // The _r forms fill the structures given here instead of a buffer shared by the whole process,
  // so the second call can't overwrite the first result.
  gmtime_r(&seconds, &utc);
  localtime_r(&seconds, &local);
  char millisText[16];
  std::snprintf(millisText, sizeof millisText, "%03d", millis);
  char zone[64] = {0};
  // The zone name is taken from the converted local time, so it reflects summer or winter time at
  // the moment of reception, not now.
  std::strftime(zone, sizeof zone, "%Z", &local);
  // Gives a text such as "14:03:07.250 UTC (16:03:07 CEST)". The milliseconds appear once, in the
  // UTC half.
  return twoDigits(utc.tm_hour) + ":" + twoDigits(utc.tm_min) + ":" + twoDigits(utc.tm_sec) + "." + millisText +
         " UTC (" + twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min) + ":" + twoDigits(local.tm_sec) + " " +
         zone + ")";
}

// Fixed marks are tested first, then block identifiers; anything else, including an empty text,
// comes back unchanged.
std::string technicalAckText(std::string_view ack) {
  if (ack == "NAK") return "NAK";
  if (ack == "!") return "NAK (!)";
  if (ack == "^") return "ACK (^)";
  if (!ack.empty()) {
    size_t next = 0;
    const char32_t first = qelNextCodePoint(ack, next);
    // After one step, next equals the size only if the text is a single character. So "A" gives
    // "Block A" and "AB" stays as it is, while a leading digit is enough at any length: "7" and
    // "12" both become blocks.
    if ((next == ack.size() && qelIsUnicodeLetter(first)) || qelIsUnicodeNumber(first)) return "Block " + std::string(ack);
  }
  return std::string(ack);
}

// The address always leads; type and status join only when present, the status in parentheses.
std::string avlcAddressText(const QelDatalinkMessage::AvlcAddress& address) {
  std::vector<std::string> parts{address.address};
  if (address.type) parts.push_back(*address.type);
  if (address.status) parts.push_back("(" + *address.status + ")");
  return qelJoined(parts, " ");
}

std::string arinc622MessageTypeName(std::string_view type) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"adsc_msg", "ADS-C message"},
      {"adsc_disconnect_request", "ADS-C disconnect request"},
      {"fans1a_cpdlc_msg", "FANS-1/A CPDLC message"},
      {"fans1a_cpdlc_connect_request", "FANS-1/A CPDLC connect request"},
      {"fans1a_cpdlc_connect_confirm", "FANS-1/A CPDLC connect confirm"},
      {"fans1a_cpdlc_disconnect_request", "FANS-1/A CPDLC disconnect request"},
  };
  for (const auto& [code, name] : kNames)
    if (code == type) return std::string(name);
  // A type not in the table is still shown, with its underscores and hyphens as blanks: "new_type"
  // reads "new type".
  return datalink_sections_detail::spacedName(type);
}

std::string adscReportKindName(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"basic_report", "Basic report"},           {"emerg_basic_report", "Emergency"},
      {"lat_dev_change_event", "Lateral deviation"}, {"vspd_chg_event", "Vertical speed change"},
      {"alt_range_event", "Altitude range"},      {"wpt_change_event", "Waypoint change"},
  };
  for (const auto& [code, name] : kNames)
    if (code == kind) return std::string(name);
  // The fallback matches that of the message types, so an event kind the table lacks still gets a
  // readable row.
  return datalink_sections_detail::spacedName(kind);
}

// Each part stands alone, so a waypoint may show just an altitude or a time. With nothing known
// the result is an empty string, not an absent one.
std::string adscWaypointText(const QelAdscReport::Waypoint& waypoint) {
  std::vector<std::string> parts;
  if (waypoint.latitude && waypoint.longitude) parts.push_back(coordinateText(*waypoint.latitude, *waypoint.longitude));
  if (waypoint.altitude) parts.push_back(groupedFeetText(*waypoint.altitude));
  // The estimate is a span of seconds still to go, not a clock time, hence "in" before the
  // duration.
  if (waypoint.etaSeconds) parts.push_back("in " + durationText(double(*waypoint.etaSeconds)));
  return qelJoined(parts, ", ");
}

// The counterpart for the state gathered over many messages. It yields a single section, and its
// flight, airline and event times go through the same helpers as a single message's.
std::vector<QelDetailSection> qelDetailSections(const QelDatalinkSummary& s) {
  using namespace datalink_sections_detail;
  Rows rows;
  appendDetailRow(rows, "Messages", qelLocaleIntegerText(s.messageCount));
  if (s.firstMessage) appendDetailRow(rows, "First message", utcDateTimeText(*s.firstMessage));
  if (s.lastMessage) appendDetailRow(rows, "Last message", utcDateTimeText(*s.lastMessage));
  if (s.lastLabel) appendDetailRow(rows, "Last label", *s.lastLabel + std::string(kDot) + acarsLabelName(*s.lastLabel));
  if (s.links) appendDetailRow(rows, "Links", qelJoined(*s.links, ", "));
  // The label says "sent" because this is the registration the summary holds, shown without the
  // effectiveRegistration step used for a single message.
  appendDetailRow(rows, "Registration (sent)", s.registration);
  appendDetailRow(rows, "Flight", flightText(s.flight));
  appendDetailRow(rows, "Airline", airlineText(s.flight));
  appendDetailRow(rows, "Departure", s.departure);
  appendDetailRow(rows, "Destination", s.destination);
  appendDetailRow(rows, "ETA", oooi(s.eta));
  appendDetailRow(rows, "Out", oooi(s.gateOut));
  appendDetailRow(rows, "Off", oooi(s.wheelsOff));
  appendDetailRow(rows, "On", oooi(s.wheelsOn));
  appendDetailRow(rows, "In", oooi(s.gateIn));
  if (s.currentLink) {
    // As in the media advisory rows, the link reads as lost only on an explicit false. The time is
    // added after the state, giving a text like "NAME, lost 12:30 UTC".
    std::string link = *s.currentLink + (s.currentLinkEstablished == false ? ", lost" : ", established");
    if (s.currentLinkTime) link += " " + *s.currentLinkTime + " UTC";
    appendDetailRow(rows, "Current link", link);
  }
  // An empty list is treated like an absent one, since joining it would give a row without a
  // value.
  if (s.availableLinks && !s.availableLinks->empty())
    appendDetailRow(rows, "Links available", qelJoined(*s.availableLinks, ", "));
  if (s.lastAdsc) appendDetailRow(rows, "Last ADS-C", utcDateTimeText(*s.lastAdsc));
  if (s.lastCpdlc) appendDetailRow(rows, "Last CPDLC", utcDateTimeText(*s.lastCpdlc));
  if (rows.empty()) return {};
  return {{"Datalink", std::move(rows)}};
}
