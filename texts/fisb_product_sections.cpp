/*
 * Assembles the detail pages of a received FIS-B product and of the ground station that sends it.
 * A product page runs from content to transport: the decoded report, the graphic overlays, the
 * product's own data, then its reception. A station page starts with the station's header and
 * reception counts, then adds the report lists and the aircraft it serves when there are some.
 * Report and overlay sections are built by other functions; here they are put in order and given
 * the context they need, such as the last-heard time.
 */
#include "texts/fisb_product_sections.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/fisb_overlay_sections.h"
#include "texts/fisb_report_sections.h"
#include "texts/fisb_weather_texts.h"

namespace {

using Rows = std::vector<QelDetailRow>;

// Picks the section builder at compile time from the type the report holds. Some types yield one
// section and others several, so both forms end up in the same list, after whatever it already
// contains.
void appendReportSections(std::vector<QelDetailSection>& sections, const QelFisbReport& report) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        // Takes the vector by value, so its sections can be moved out one by one instead of
        // copied.
        const auto append = [&](std::vector<QelDetailSection> more) {
          for (auto& section : more) sections.push_back(std::move(section));
        };
        // The closing else handles whatever type isn't named before it. A type added to the report
        // variant needs its own branch, or it ends up in the G-AIRMET builder.
        if constexpr (std::is_same_v<R, QelMetar>) sections.push_back(metarDetailSection(r));
        else if constexpr (std::is_same_v<R, QelTaf>) append(tafDetailSections(r));
        else if constexpr (std::is_same_v<R, QelPirep>) sections.push_back(pirepDetailSection(r));
        else if constexpr (std::is_same_v<R, QelWindsAloft>) append(windsDetailSections(r));
        else if constexpr (std::is_same_v<R, QelNotam>) sections.push_back(notamDetailSection(r));
        else if constexpr (std::is_same_v<R, QelAdvisory>) sections.push_back(advisoryDetailSection(r));
        else if constexpr (std::is_same_v<R, QelSuaSchedule>) sections.push_back(suaDetailSection(r));
        else if constexpr (std::is_same_v<R, QelFisbUnavailable>) sections.push_back(unavailableDetailSection(r));
        else sections.push_back(gAirmetDetailSection(r));
      },
      report);
}

std::string reportText(int number, int year) { return std::to_string(number) + ", year " + std::to_string(year); }

// The set gives ascending order. The offset turns numbers counted from 0 into numbers counted from
// 1: slots 0 and 5 with offset 1 give "1, 6".
std::string joinedNumbers(const std::set<int>& numbers, int offset) {
  std::vector<std::string> parts;
  for (const int n : numbers) parts.push_back(std::to_string(n + offset));
  return qelJoined(parts, ", ");
}

}  // namespace

// A missing version reads as 0. Reserved bits are added only when nonzero, as in "2, reserved bits
// 1".
std::string productVersionText(const QelFisbProduct& product) {
  std::string text = std::to_string(product.productVersion.value_or(0));
  if (product.twgoReservedBits && *product.twgoReservedBits != 0)
    text += ", reserved bits " + std::to_string(*product.twgoReservedBits);
  return text;
}

// Both pointer and name may be absent: without a report list its row is left out, and without a
// station name the station's coordinates are shown. The flag isOnReportList matters only when a
// list is given.
std::vector<QelDetailSection> fisbProductDetailSections(const QelFisbProduct& p,
                                                        const std::optional<std::string>& stationName,
                                                        const QelFisbReportList* reportList, bool isOnReportList) {
  std::vector<QelDetailSection> sections;
  if (p.report) appendReportSections(sections, *p.report);
  const int count = int(p.graphics.size());
  // The last-heard time is the reference that lets an overlay's incomplete start and stop times
  // find their full date.
  for (int i = 0; i < count; ++i)
    sections.push_back(graphicRecordDetailSection(p.graphics[size_t(i)], i, count, p.lastHeard));

  // Indexed by the time option, so the order of the entries matters; the clamp below keeps the
  // index between 0 and 3.
  static constexpr const char* timeOptions[] = {
      "hour and minute", "month, day, hour and minute (option 1, read as fisb-decode does)",
      "month, day, hour and minute", "month, day, hour and minute (option 3, read as fisb-decode does)"};
  Rows rows;
  appendUniqueRow(rows, "Product", std::to_string(p.productId) + ", " + qelFisbProductName(p.productId));
  appendUniqueRow(rows, "Kind", std::string(qelFisbKindTitle(p.kind)));
  appendUniqueRow(rows, "Product time", productTimeText(p));
  appendUniqueRow(rows, "Time option", std::to_string(p.timeOption) + ", " + timeOptions[std::clamp(p.timeOption, 0, 3)]);
  // Zero is the normal case and gets no row.
  if (p.apduFlags != 0) appendUniqueRow(rows, "A, G, P flags", std::to_string(p.apduFlags) + " (reserved since DO-358B)");
  if (p.reportTime) appendUniqueRow(rows, "Report time", utcAndLocalTimeText(*p.reportTime));
  if (p.validUntil) appendUniqueRow(rows, "Valid until", utcAndLocalTimeText(*p.validUntil));
  appendUniqueRow(rows, "Expires", utcAndLocalTimeText(p.expires));
  // The text record's report number and year come first. A product with overlays but no text
  // record takes them from its first overlay, and then has no status row.
  if (p.textRecord) {
    const auto& t = *p.textRecord;
    appendUniqueRow(rows, "Report", reportText(t.reportNumber, t.reportYear));
    appendUniqueRow(rows, "Status", t.isActive ? "Active" : "Cancelled");
    appendUniqueRow(rows, "Text record",
                    std::to_string(t.length) + " bytes, reserved bits " + std::to_string(t.reservedBits));
  } else if (!p.graphics.empty()) {
    appendUniqueRow(rows, "Report", reportText(p.graphics.front().reportNumber, p.graphics.front().reportYear));
  }
  // Trimming is only a test for blankness; a location with content is shown untrimmed.
  if (p.twgoLocation)
    appendUniqueRow(rows, "TWGO location",
                    qelTrimWhitespaceAndNewlines(*p.twgoLocation).empty() ? "(blank)" : *p.twgoLocation);
  if (p.productVersion) appendUniqueRow(rows, "Product version", productVersionText(p));
  if (p.recordReferencePoint) appendUniqueRow(rows, "Reference point", recordReferencePointText(*p.recordReferencePoint));
  if (p.segmentCount) appendUniqueRow(rows, "Segments", "Put together from " + std::to_string(*p.segmentCount));
  if (reportList)
    appendUniqueRow(rows, "Report list",
                    std::string(isOnReportList ? "On the station's list of " : "Not on the station's list of ") +
                        std::to_string(reportList->list.reports.size()));
  appendUniqueRow(rows, "Size", std::to_string(p.byteCount) + " bytes");
  sections.push_back({"Product", std::move(rows)});

  Rows reception;
  appendUniqueRow(reception, "Ground station",
                  stationName ? *stationName : coordinateText(p.stationLatitude, p.stationLongitude));
  appendUniqueRow(reception, "First heard", utcAndLocalTimeText(p.firstHeard));
  appendUniqueRow(reception, "Last heard", utcAndLocalTimeText(p.lastHeard));
  appendUniqueRow(reception, "Times heard", std::to_string(p.timesHeard));
  sections.push_back({"Reception", std::move(reception)});
  return sections;
}

// The last two sections depend on their input having entries, so a station without report lists or
// served aircraft gets just the first two. The counts in heldCounts are looked up by the id of a
// report list.
std::vector<QelDetailSection> fisbStationDetailSections(const QelFisbStation& s,
                                                        const std::vector<QelFisbReportList>& reportLists,
                                                        const std::map<std::string, int>& heldCounts,
                                                        const std::vector<QelFisbServiceAircraft>& serviceAircraft) {
  // The position in this table is the TIS-B site ID, 0 to 15. The rate thresholds further down
  // follow the same grouping, so the two must change together.
  static constexpr const char* tiers[] = {"None", "S4", "S3", "S2", "S1", "L5", "L4", "L3",
                                          "L2",   "L1", "M3", "M2", "M1", "H3", "H2", "H1"};
  const auto& h = s.header;
  std::vector<QelDetailSection> sections;
  Rows ground;
  appendUniqueRow(ground, "Position", coordinateText(h.latitude, h.longitude));
  appendUniqueRow(ground, "Position valid",
                  h.positionValid ? "Yes" : "No (as every station sends; the position is used anyway)");
  appendUniqueRow(ground, "UTC coupled", h.utcCoupled ? "Yes" : "No");
  appendUniqueRow(ground, "Application data", h.appDataValid ? "Valid" : "For testing (ignored)");
  appendUniqueRow(ground, "TIS-B site", std::to_string(h.tisbSiteId) + ", tier " + tiers[std::clamp(h.tisbSiteId, 0, 15)]);
  // Slots are stored from 0 and shown from 1; data channels are shown as stored.
  appendUniqueRow(ground, "Slots", joinedNumbers(s.slotIds, 1));
  appendUniqueRow(ground, "Data channels", joinedNumbers(s.dataChannels, 0));
  appendUniqueRow(ground, "Reserved bits",
                  std::string(h.reservedBit ? "1" : "0") + ", " + std::to_string(h.reservedBits));
  sections.push_back({"Ground station", std::move(ground)});

  Rows reception;
  // Uplinks expected each second by tier: IDs up to 4 (none and S) give 1, 5 to 9 (L) give 2, 10
  // to 12 (M) give 3, and the rest (H) give 4. ID 7, an L3 site, therefore sends 2.
  const int tierRate = h.tisbSiteId <= 4 ? 1 : h.tisbSiteId <= 9 ? 2 : h.tisbSiteId <= 12 ? 3 : 4;
  // Dividing by 10 treats the recent entries as ten seconds of uplinks: 18 entries read "1.8 a
  // second", to be compared with the tier's rate.
  appendUniqueRow(reception, "Rate",
                  plainFixedText(double(s.recent.size()) / 10.0, 1) + " a second (its tier sends " +
                      std::to_string(tierRate) + ")");
  appendUniqueRow(reception, "Uplinks", std::to_string(s.uplinks));
  appendUniqueRow(reception, "Empty", std::to_string(s.emptyUplinks));
  if (s.testUplinks >= 1) appendUniqueRow(reception, "For testing", std::to_string(s.testUplinks));
  if (s.truncatedUplinks >= 1) appendUniqueRow(reception, "Truncated", std::to_string(s.truncatedUplinks));
  appendUniqueRow(reception, "Corrected",
                  std::to_string(s.correctedErrors) + " bytes in " + std::to_string(s.correctedUplinks) + " uplinks");
  if (s.rssi) appendUniqueRow(reception, "Signal", plainFixedText(*s.rssi, 1) + " dBFS");
  appendUniqueRow(reception, "Last uplink used", std::to_string(s.bytesUsed) + " of 424 bytes");
  appendUniqueRow(reception, "First heard", utcAndLocalTimeText(s.firstHeard));
  appendUniqueRow(reception, "Last heard", utcAndLocalTimeText(s.lastHeard));
  sections.push_back({"Reception", std::move(reception)});

  if (!reportLists.empty()) {
    // Sorts pointers, because the input is const and its entries needn't be copied. They stay
    // valid since the input vector isn't changed here. The stable sort keeps the given order for
    // lists of the same product.
    std::vector<const QelFisbReportList*> lists;
    for (const auto& list : reportLists) lists.push_back(&list);
    std::stable_sort(lists.begin(), lists.end(),
                     [](const auto* a, const auto* b) { return a->list.productId < b->list.productId; });
    Rows rows;
    for (const auto* entry : lists) {
      const auto& list = entry->list;
      // A list without an entry in heldCounts counts as 0 held. The map is const, so find is used
      // instead of the inserting operator[].
      const auto held = heldCounts.find(entry->id);
      std::string value = std::to_string(list.reports.size()) + " reports, " +
                          std::to_string(held == heldCounts.end() ? 0 : held->second) + " held, within " +
                          std::to_string(list.rangeNauticalMiles) + " NM";
      if (list.hasOverflow) value += ", more than the list holds";
      if (list.isTfr) value += ", TFRs";
      if (list.reservedBits != 0) value += ", reserved bits " + std::to_string(list.reservedBits);
      if (list.location) {
        // A location of nothing but whitespace would leave a dangling comma, so it is trimmed
        // before the test.
        const auto location = qelTrimWhitespaceAndNewlines(*list.location);
        if (!location.empty()) value += ", " + std::string(location);
      }
      appendUniqueRow(rows, qelFisbProductName(list.productId), value);
    }
    sections.push_back({"Current report lists", std::move(rows)});
  }

  if (!serviceAircraft.empty()) {
    // Sorted by address through pointers, as with the report lists; entries sharing an address
    // keep their given order.
    std::vector<const QelFisbServiceAircraft*> aircraft;
    for (const auto& a : serviceAircraft) aircraft.push_back(&a);
    std::stable_sort(aircraft.begin(), aircraft.end(),
                     [](const auto* a, const auto* b) { return a->entry.address < b->entry.address; });
    Rows rows;
    for (const auto* a : aircraft) {
      const auto& e = a->entry;
      std::string value = "qualifier " + std::to_string(e.addressQualifier);
      if (e.signalType == 0) value += ", service ending";
      // The services are a bit set: 3 gives "TIS-B, ADS-R". When none of the three named bits is
      // set, the number is shown, so 8 gives "services 8"; with 0 nothing is added.
      if (e.services != 0) {
        std::vector<std::string> names;
        if (e.services & 1) names.emplace_back("TIS-B");
        if (e.services & 2) names.emplace_back("ADS-R");
        if (e.services & 4) names.emplace_back("same-link rebroadcast");
        value += ", " + (names.empty() ? "services " + std::to_string(e.services) : qelJoined(names, ", "));
      }
      // Six hex digits with leading zeros, so 0xA1B reads "000A1B". The buffer also holds the
      // eight digits a full 32-bit value would need.
      char label[16];
      std::snprintf(label, sizeof label, "%06X", unsigned(e.address));
      appendUniqueRow(rows, label, value);
    }
    sections.push_back({"TIS-B and ADS-R service (" + std::to_string(serviceAircraft.size()) + " aircraft)",
                        std::move(rows)});
  }
  return sections;
}
