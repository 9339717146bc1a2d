/*
 * Turns a drone record into titled detail sections in a fixed order. Each block of
 * qelDetailSections fills a local Section, which drops absent, empty and repeated rows, and then
 * appends it to the result only if some row remains. Optional fields pass through map or coded, so
 * an absent field needs no check of its own. The order of the add calls is the display order, and
 * it also decides which row wins when a label repeats.
 */
#include "texts/drone_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "texts/display_formats.h"
#include "texts/drone_texts.h"
#include "texts/remote_id_vocabulary.h"

namespace drone_sections_detail {

// Drone rows: present, non-empty values only, and the first row of a label wins, so a later
// row never repeats an identity already shown under the same label.
class Section {
 public:
  explicit Section(std::string_view title) : section_{std::string(title), {}} {}

  void add(std::string_view label, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    for (const auto& row : section_.rows)
      if (row.label == label) return;
    section_.rows.push_back({std::string(label), *value});
  }

  // Moves the collected section out, so this must be the last call on the object.
  void appendTo(std::vector<QelDetailSection>& sections) {
    if (!section_.rows.empty()) sections.push_back(std::move(section_));
  }

 private:
  QelDetailSection section_;
};

// Runs the formatter only on a present value and passes absence on, which add then turns into no
// row.
template <class T, class F>
std::optional<std::string> map(const std::optional<T>& value, F&& format) {
  if (!value) return std::nullopt;
  return format(*value);
}

// "On ground (1)": the name of a code followed by the code.
template <class Name>
std::optional<std::string> coded(const std::optional<int64_t>& code, Name&& name) {
  if (!code) return std::nullopt;
  return name(*code) + " (" + std::to_string(*code) + ")";
}

bool isTransportSender(std::string_view sender) {
  return sender.starts_with("bt:") || sender.starts_with("wifi:") || sender.starts_with("ble:");
}

// Hides an identifier already shown under another label. Section::add compares labels only, so it
// would not catch this repetition.
std::optional<std::string> unlessShown(const std::optional<std::string>& value,
                                       const std::optional<std::string>& shown) {
  if (value && shown && *value == *shown) return std::nullopt;
  return value;
}

// The first four characters (code points) of a serial of five characters or more.
std::optional<std::string> manufacturerCode(const std::optional<std::string>& serial) {
  if (!serial) return std::nullopt;
  size_t characters = 0, fourthEnd = 0;
  for (size_t i = 0; i < serial->size(); ++i) {
    // Skips UTF-8 continuation bytes, so only the first byte of each character is counted.
    if ((uint8_t((*serial)[i]) & 0xC0) == 0x80) continue;
    ++characters;
    // The byte offset at which the fifth character starts is where the first four end, so the cut
    // never splits a character. "ABCDE" gives offset 4 and "ABCD".
    if (characters == 5) fourthEnd = i;
  }
  if (characters < 5) return std::nullopt;
  return serial->substr(0, fourthEnd);
}

std::string directionText(double degrees) { return headingText(qelRoundedInteger(degrees) % 360); }

// An absolute position time wins over seconds after the hour. Only a live track adds an age,
// because it is measured against now: 12 seconds gives ", 12s ago", while ageText's "now" takes no
// "ago".
std::optional<std::string> positionTimeText(const QelDrone& drone, bool isLive, QelDate now) {
  if (drone.positionTime) {
    std::string out = utcTenthsClockText(*drone.positionTime);
    if (isLive) {
      const std::string age = ageText(*drone.positionTime, now);
      out += age == "now" ? ", now" : ", " + age + " ago";
    }
    return out;
  }
  if (drone.positionSecondsAfterHour)
    return secondsAfterHourText(*drone.positionSecondsAfterHour) + " after the hour";
  return std::nullopt;
}

// last + 1 without overflowing at the top of the range.
std::string pageTotalText(int64_t last) {
  // Signed overflow is undefined, so the top value is incremented as unsigned, which gives 2^63.
  if (last == std::numeric_limits<int64_t>::max()) return std::to_string(uint64_t(last) + 1);
  return std::to_string(last + 1);
}

std::optional<std::string> pagesText(const QelDrone& drone) {
  if (!drone.authPages) return std::nullopt;
  const auto& pages = *drone.authPages;
  // Page numbers count from zero, so the total is the last number plus one. Without a declared
  // last page the last key held is used, and 0 if no page is held. Two pages held with last page 2
  // read "2 of 3 pages".
  const int64_t last = drone.authLastPage ? *drone.authLastPage
                       : pages.empty()    ? 0
                                          : pages.rbegin()->first;
  std::string out = std::to_string(pages.size()) + " of " + pageTotalText(last) + " page";
  // The plural follows the total, not the number of pages held: last page 0 means a total of one.
  if (last != 0) out += 's';
  if (drone.authLength) out += ", " + std::to_string(*drone.authLength) + " bytes";
  return out;
}

std::string_view transportName(QelDrone::Transport transport) {
  switch (transport) {
    case QelDrone::Transport::bt4:
      return "Bluetooth 4";
    case QelDrone::Transport::bt5:
      return "Bluetooth 5 long range";
    case QelDrone::Transport::beacon:
      return "Wi-Fi beacon";
    case QelDrone::Transport::nan:
      return "Wi-Fi NAN";
  }
  // Reached only by a value outside the enumerators above; it yields an empty name.
  return {};
}

void appendListItem(std::string& out, std::string_view item) {
  if (!out.empty()) out += ", ";
  out += item;
}

// Puts the latest transport first and the others after it in the order of allTransports. Without a
// transports set there is no text, even if lastTransport is present.
std::optional<std::string> transportsText(const QelDrone& drone) {
  if (!drone.transports) return std::nullopt;
  std::string out;
  if (drone.lastTransport) appendListItem(out, transportName(*drone.lastTransport));
  for (QelDrone::Transport transport : QelDrone::allTransports)
    if (transport != drone.lastTransport && drone.transports->contains(transport))
      appendListItem(out, transportName(transport));
  return out;
}

// The set is ordered, so the items come out sorted and without duplicates.
std::string joined(const std::set<std::string>& items) {
  std::string out;
  for (const auto& item : items) appendListItem(out, item);
  return out;
}

std::string messageTypeName(int64_t type) {
  switch (type) {
    case 0:
      return "Basic ID";
    case 1:
      return "Location";
    case 2:
      return "Authentication";
    case 3:
      return "Self-ID";
    case 4:
      return "System";
    case 5:
      return "Operator ID";
    default:
      // An unlisted type keeps its number, so its count still appears in the message list.
      return "Type " + std::to_string(type);
  }
}

std::optional<std::string> messagesText(const QelDrone& drone) {
  if (!drone.messageCounts || drone.messageCounts->empty()) return std::nullopt;
  std::string out;
  for (const auto& [type, count] : *drone.messageCounts)
    appendListItem(out, messageTypeName(type) + " ×" + std::to_string(count));
  return out;
}

// The last receiver leads and is skipped among the rest. With no receiver known the text is empty,
// and Section::add then drops the row.
std::optional<std::string> heardByText(const QelDrone& drone) {
  std::string out;
  if (drone.lastHeardBy) appendListItem(out, *drone.lastHeardBy);
  if (drone.heardBy)
    for (const auto& name : *drone.heardBy)
      if (name != drone.lastHeardBy) appendListItem(out, name);
  return out;
}

}  // namespace drone_sections_detail

namespace dsd = drone_sections_detail;

std::vector<QelDetailSection> qelDetailSections(const QelDrone& drone, std::string_view sender,
                                                const std::optional<QelLocation>& position,
                                                bool isLive, QelDate now) {
  using Text = std::optional<std::string>;
  std::vector<QelDetailSection> sections;

  {
    dsd::Section s("Identity");
    // The sender stands in for a missing UAS ID unless its prefix marks it as a transport address.
    // The rows below are compared with whichever value was chosen, so it must be settled first.
    Text shown = drone.uasId;
    if (!shown && !dsd::isTransportSender(sender)) shown = std::string(sender);
    s.add("UAS ID", shown);
    s.add("ID type", dsd::coded(drone.idType, droneIdTypeName));
    s.add("Serial number", dsd::unlessShown(drone.serialNumber, shown));
    s.add("Registration", dsd::unlessShown(drone.registrationId, shown));
    s.add("UTM ID", dsd::unlessShown(drone.utmId, shown));
    s.add("Session ID", dsd::unlessShown(drone.sessionId, shown));
    Text other = dsd::unlessShown(drone.otherId, shown);
    // The type suffix is added only after the comparison with the shown identity; added earlier,
    // it would make equal identifiers look different.
    if (other && drone.otherIdType)
      *other += " (ID type " + std::to_string(*drone.otherIdType) + ")";
    s.add("Other ID", other);
    s.add("Type", dsd::coded(drone.uaType, droneUaTypeName));
    // Reads the record's serial number directly, so this row appears even when the serial row was
    // suppressed as a repeat of the UAS ID.
    s.add("Manufacturer", dsd::manufacturerCode(drone.serialNumber));
    // An absent type also passes this test, but coded then yields nothing, so the effect is to
    // hide type 0.
    if (drone.operatorIdType != 0)
      s.add("Operator ID type", dsd::coded(drone.operatorIdType, droneOperatorIdTypeName));
    s.add("Operator ID", drone.operatorId);
    s.appendTo(sections);
  }
  {
    dsd::Section s("Flight");
    s.add("Status", dsd::coded(drone.status, droneStatusName));
    s.add("Direction", dsd::map(drone.direction, dsd::directionText));
    s.add("Speed", dsd::map(drone.speedHorizontal, droneSpeedText));
    s.add("Climb", dsd::map(drone.speedVertical, droneClimbText));
    s.add("Pressure altitude", dsd::map(drone.altitudeBaro, droneAltitudeText));
    s.add("Altitude (WGS-84)", dsd::map(drone.altitudeGeo, droneAltitudeText));
    // Only height type 1 selects the ground label; any other type, or none, is labelled as above
    // take-off.
    s.add(drone.heightType == 1 ? "Height above ground" : "Height above take-off",
          dsd::map(drone.height, droneAltitudeText));
    s.add("Position time", dsd::positionTimeText(drone, isLive, now));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Accuracy");
    s.add("Horizontal", dsd::map(drone.horizontalAccuracy, droneHorizontalAccuracyName));
    s.add("Vertical", dsd::map(drone.verticalAccuracy, droneVerticalAccuracyName));
    s.add("Pressure altitude", dsd::map(drone.baroAccuracy, droneVerticalAccuracyName));
    s.add("Speed", dsd::map(drone.speedAccuracy, droneSpeedAccuracyName));
    s.add("Time", dsd::map(drone.timestampAccuracy, droneTimestampAccuracyText));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Operator");
    s.add("Location type", dsd::coded(drone.operatorLocationType, droneOperatorLocationTypeName));
    s.add("Position", dsd::map(drone.operatorLocation, [](const QelLocation& l) {
            return coordinateText(l.latitude, l.longitude);
          }));
    // Needs both positions. The direction runs from the drone towards the operator, so swapping
    // the arguments would reverse the compass point.
    if (drone.operatorLocation && position)
      s.add("From drone", distanceAndDirectionText(position->latitude, position->longitude,
                                                   drone.operatorLocation->latitude,
                                                   drone.operatorLocation->longitude));
    s.add("Altitude", dsd::map(drone.operatorAltitude, droneAltitudeText));
    s.add("System time", dsd::map(drone.systemTime, utcDateTimeText));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Operating area");
    // A count of exactly 1 is not listed; an absent count passes the test but gives no row.
    if (drone.areaCount != 1)
      s.add("Aircraft", dsd::map(drone.areaCount, [](int64_t n) { return std::to_string(n); }));
    // An empty optional compares less than any value, so the dereference happens only with a
    // positive radius present.
    if (drone.areaRadius > 0) s.add("Radius", metresText(*drone.areaRadius));
    s.add("Ceiling", dsd::map(drone.areaCeiling, droneAltitudeText));
    s.add("Floor", dsd::map(drone.areaFloor, droneAltitudeText));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Classification");
    s.add("Scheme", dsd::coded(drone.classificationType, droneClassificationTypeName));
    s.add("Category", dsd::coded(drone.categoryEU, droneEuCategoryName));
    s.add("Class", dsd::coded(drone.classEU, droneEuClassName));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Self-ID");
    s.add("Type", dsd::coded(drone.descriptionType, droneSelfIdTypeName));
    s.add("Text", drone.selfDescription);
    s.appendTo(sections);
  }
  {
    dsd::Section s("Authentication");
    s.add("Type", dsd::coded(drone.authType, droneAuthTypeName));
    s.add("Pages", dsd::pagesText(drone));
    s.add("Time", dsd::map(drone.authTime, utcDateTimeText));
    if (auto data = drone.authenticationData(); data && !data->empty())
      s.add("Data", hexGroupsText(*data));
    s.appendTo(sections);
  }
  {
    dsd::Section s("Radio");
    s.add("Transport", dsd::transportsText(drone));
    s.add("Address", dsd::map(drone.addresses, dsd::joined));
    s.add("Signal", dsd::map(drone.rssi, [](int64_t dbm) { return std::to_string(dbm) + " dBm"; }));
    const auto decimal = [](int64_t n) { return std::to_string(n); };
    s.add("Wi-Fi channel", dsd::map(drone.channel, decimal));
    s.add("SSID", drone.ssid);
    s.add("Counter", dsd::map(drone.messageCounter, decimal));
    s.add("Protocol version", dsd::map(drone.protocolVersion, decimal));
    s.add("Messages", dsd::messagesText(drone));
    s.add("Heard by", dsd::heardByText(drone));
    s.add(isLive ? "Received" : "Last heard", dsd::map(drone.received, utcDateTimeText));
    // Both times must be present, and the row appears only when they differ by more than 5 seconds
    // in either direction.
    if (drone.receiverTime && drone.received &&
        std::fabs(*drone.receiverTime - *drone.received) > 5)
      s.add("Receiver clock", utcDateTimeText(*drone.receiverTime));
    s.appendTo(sections);
  }
  return sections;
}
