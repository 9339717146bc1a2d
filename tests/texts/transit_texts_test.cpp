/*
 * Pins down the exact wording shown for transit vehicles, from single code names up to complete
 * detail sections. The tests start at the bottom with the tables that turn numeric codes into
 * names, then check the symbols, summaries and one-line details, and last the titled sections of
 * label and value rows. Vehicles start out empty and get just the fields a check needs, so the
 * expected text also shows what unset fields leave out. Several tests go on changing the same
 * vehicle between checks, so a later expectation depends on the assignments before it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "texts/transit_texts.h"
#include "texts/transit_vocabulary.h"

namespace {

TEST(TransitVocabulary, EveryTableWithItsFallbacks) {
  // std::function lets the name functions share one table. Codes without a name fall back to text
  // that carries the number, such as "Occupancy 9", or just "9" in the short form. Larger route
  // types go by range and keep their code: 109 gives "Rail (109)", while 300 and 1200 belong to no
  // named range and give "Route type 300" and "Route type 1200".
  const std::tuple<std::function<std::string(int64_t)>, int64_t, const char*> cases[] = {
      {occupancyStatusName, 0, "Empty"},
      {occupancyStatusName, 1, "Many seats available"},
      {occupancyStatusName, 2, "Few seats available"},
      {occupancyStatusName, 3, "Standing room only"},
      {occupancyStatusName, 4, "Crushed standing room only"},
      {occupancyStatusName, 5, "Full"},
      {occupancyStatusName, 6, "Not accepting passengers"},
      {occupancyStatusName, 7, "No data"},
      {occupancyStatusName, 8, "Not boardable"},
      {occupancyStatusName, 9, "Occupancy 9"},
      {occupancyStatusShortName, 1, "Many seats"},
      {occupancyStatusShortName, 2, "Few seats"},
      {occupancyStatusShortName, 3, "Standing"},
      {occupancyStatusShortName, 4, "Crushed"},
      {occupancyStatusShortName, 6, "Not boarding"},
      {occupancyStatusShortName, 9, "9"},
      {scheduleRelationshipName, 0, "Scheduled"},
      {scheduleRelationshipName, 1, "Added"},
      {scheduleRelationshipName, 2, "Unscheduled"},
      {scheduleRelationshipName, 3, "Canceled"},
      {scheduleRelationshipName, 4, "Schedule relationship 4"},
      {scheduleRelationshipName, 5, "Replacement"},
      {scheduleRelationshipName, 6, "Duplicated"},
      {scheduleRelationshipName, 7, "Deleted"},
      {scheduleRelationshipName, 8, "New"},
      {vehicleStopStatusName, 0, "Incoming at"},
      {vehicleStopStatusName, 1, "Stopped at"},
      {vehicleStopStatusName, 2, "In transit to"},
      {vehicleStopStatusName, 3, "Status 3"},
      {congestionLevelName, 0, "Unknown"},
      {congestionLevelName, 1, "Running smoothly"},
      {congestionLevelName, 2, "Stop and go"},
      {congestionLevelName, 3, "Congestion"},
      {congestionLevelName, 4, "Severe congestion"},
      {congestionLevelName, -1, "Congestion -1"},
      {wheelchairAccessibleName, 0, "No value"},
      {wheelchairAccessibleName, 1, "Unknown"},
      {wheelchairAccessibleName, 2, "Wheelchair accessible"},
      {wheelchairAccessibleName, 3, "Not wheelchair accessible"},
      {wheelchairAccessibleName, 4, "Wheelchair 4"},
      {routeTypeName, 0, "Tram, streetcar or light rail"},
      {routeTypeName, 1, "Subway or metro"},
      {routeTypeName, 2, "Rail"},
      {routeTypeName, 3, "Bus"},
      {routeTypeName, 4, "Ferry"},
      {routeTypeName, 5, "Cable tram"},
      {routeTypeName, 6, "Aerial lift"},
      {routeTypeName, 7, "Funicular"},
      {routeTypeName, 8, "Route type 8"},
      {routeTypeName, 11, "Trolleybus"},
      {routeTypeName, 12, "Monorail"},
      {routeTypeName, 109, "Rail (109)"},
      {routeTypeName, 200, "Coach (200)"},
      {routeTypeName, 300, "Route type 300"},
      {routeTypeName, 499, "Urban rail (499)"},
      {routeTypeName, 700, "Bus (700)"},
      {routeTypeName, 905, "Tram (905)"},
      {routeTypeName, 1099, "Water transport (1099)"},
      {routeTypeName, 1200, "Route type 1200"},
      {routeTypeName, -1, "Route type -1"},
  };
  for (const auto& [name, code, text] : cases) EXPECT_EQ(name(code), text) << code;

  // The code is added in brackets unless the name already shows it, so fallback names and range
  // names such as "Tram (905)" do not carry it twice.
  EXPECT_EQ(nameWithCode("Route type 1200", 1200), "Route type 1200");
  EXPECT_EQ(nameWithCode("Congestion", 3), "Congestion (3)");
  EXPECT_EQ(nameWithCode("Tram (905)", 905), "Tram (905)");
  EXPECT_EQ(nameWithCode("Few seats available", 2), "Few seats available (2)");
}

TEST(TransitTexts, SymbolsSummaryAndTrafficDetail) {
  // A missing type and type 7, which does have a name of its own, both end at the bus symbol.
  // Extended types follow their range: 109 gets the tram symbol and 1010 the ferry.
  const std::pair<std::optional<int64_t>, const char*> symbols[] = {
      {std::nullopt, "bus.fill"}, {7, "bus.fill"},     {11, "bus.fill"},      {109, "tram.fill"},
      {12, "tram.fill"},          {1010, "ferry.fill"}, {6, "cablecar.fill"}, {700, "bus.fill"}};
  for (const auto& [type, symbol] : symbols) {
    QelTransitVehicle v;
    v.routeType = type;
    EXPECT_EQ(qelSymbolName(v), symbol);
  }

  QelTransitVehicle v;
  // Relationship 0 is the normal case and adds no part; 3 adds "Canceled" after the headsign.
  v.scheduleRelationship = 0;
  v.routeType = 3;
  EXPECT_EQ(qelSummaryParts(v), std::vector<std::string>{"Bus"});
  v.scheduleRelationship = 3;
  v.headsign = "Airport";
  // The extra brackets keep the macro from splitting the list at its commas.
  EXPECT_EQ(qelSummaryParts(v), (std::vector<std::string>{"Bus", "to Airport", "Canceled"}));

  // With nothing to say the result is nullopt, not an empty string.
  EXPECT_EQ(qelTrafficDetail(QelTransitVehicle{}, std::nullopt), std::nullopt);
  QelTransitVehicle moving;
  moving.routeLongName = "Crosstown";
  moving.currentStatus = 1;
  moving.stopId = "4521";
  EXPECT_EQ(qelTrafficDetail(moving, 12), "Crosstown · 12 kt · Stopped at 4521");
  // The stop status and stop id are still set here, yet the line below expects the occupancy and
  // no stop text.
  moving.occupancyStatus = 5;
  EXPECT_EQ(qelTrafficDetail(moving, std::nullopt), "Crosstown · Full");
}

TEST(TransitTexts, FormattersAndRouteRows) {
  // The input is in metres per second: 10 is 19.4 knots and 22.4 mph, both rounded to whole
  // numbers.
  EXPECT_EQ(transitSpeedText(10), "19 kt (22 mph)");
  EXPECT_EQ(gtfsDateText("20240305"), "2024-03-05");
  // Seven characters do not make a full date, so the text comes back unchanged.
  EXPECT_EQ(gtfsDateText("2024035"), "2024035");
  QelTransitVehicle v;
  v.startDate = "20240305";
  // A GTFS service day can run past midnight, so hour 25 stays as it is. Seconds are dropped when
  // they are zero and kept otherwise, as 08:15:30 shows.
  v.startTime = "25:10:00";
  EXPECT_EQ(qelTripStartText(v), "2024-03-05 25:10");
  v.startTime = "08:15:30";
  EXPECT_EQ(qelTripStartText(v), "2024-03-05 08:15:30");
  // The 900 milliseconds are cut off, not rounded up to 14:03:23.
  EXPECT_EQ(utcClockSecondsText(QelDate::fromUnixMillis(1709647402'900)), "14:03:22 UTC");

  const auto routeRow = [](std::optional<std::string> shortName, std::optional<std::string> longName,
                           std::optional<std::string> id) {
    QelTransitVehicle vehicle;
    vehicle.routeShortName = shortName;
    vehicle.routeLongName = longName;
    vehicle.routeId = id;
    for (const auto& section : qelDetailSections(vehicle, std::nullopt, std::nullopt, QelDate{}))
      for (const auto& row : section.rows)
        if (row.label == "Route") return row.value;
    // An explicit std::string, because both returns of the lambda must have the same type.
    return std::string("(none)");
  };
  // The id equals the short name, so it is not repeated; "R12" differs and is added in brackets.
  EXPECT_EQ(routeRow("12", "Crosstown", "12"), "12, Crosstown");
  EXPECT_EQ(routeRow("12", "Crosstown", "R12"), "12, Crosstown (ID R12)");
  EXPECT_EQ(routeRow(std::nullopt, std::nullopt, "R12"), "R12");
}

TEST(TransitTexts, DetailSectionsInOrderWithCarriagesAndUnknownFields) {
  QelTransitVehicle v;
  v.occupancyStatus = 2;
  v.occupancyPercentage = -1;
  QelTransitVehicle::Carriage a3;
  a3.sequence = 3;
  a3.label = "A3";
  a3.occupancyStatus = 2;
  a3.occupancyPercentage = -1;
  // The second carriage has no sequence number, so its label falls back to its place in the list,
  // "Carriage 2", while the first uses its own sequence, 3.
  v.carriages = std::vector{a3, QelTransitVehicle::Carriage{}};
  // The empty entry gives no row but still counts, which is why the other one is labelled "Unknown
  // 2".
  v.unknownFields = std::vector<std::string>{"", "field"};
  v.isDeleted = false;
  const QelDate now = QelDate::fromUnixMillis(1'700'000'000'000);
  v.reported = now - 2;

  const auto sections = qelDetailSections(v, "veh-1", QelLocation{1.5, -2.25}, now);
  std::vector<std::string> titles;
  for (const auto& s : sections) titles.push_back(s.title);
  // The index checks below rely on this order of sections.
  EXPECT_EQ(titles, (std::vector<std::string>{"Vehicle", "Position", "Occupancy", "Feed", "Other"}));
  EXPECT_EQ(sections[0].rows[0], (QelDetailRow{"Vehicle", "veh-1"}));
  // A percentage of -1 is printed as it is for the vehicle but becomes "no percentage" for a
  // carriage. The code in brackets also appears just in the vehicle's own row.
  EXPECT_EQ(sections[2].rows, (std::vector<QelDetailRow>{
                                  {"Occupancy", "Few seats available (2)"},
                                  {"Occupancy percentage", "-1%"},
                                  {"Carriage 3", "A3, Few seats available, no percentage"},
                                  {"Carriage 2", "No data"}}));
  EXPECT_EQ(sections[3].rows.size(), 1u);  // "Deleted" only when true
  EXPECT_EQ(sections[4].rows, (std::vector<QelDetailRow>{{"Unknown 2", "field"}}));

  // The current time alone brings up no section.
  EXPECT_TRUE(qelDetailSections(QelTransitVehicle{}, std::nullopt, std::nullopt, now).empty());
}

}  // namespace
