// The traffic list's data side: which tracks a search and a kind filter keep, the four orders with
// their tie-breaks, the Live and Inactive split, the header's count, the filters on offer, the
// stored choices and the internet source names.

#include "ui/traffic/traffic_list.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "common/qt/settings.h"
#include "tests/ui/traffic/traffic_test_tracks.h"

namespace {

using Filter = QelTrafficList::Filter;
using Order = QelTrafficList::Order;

// Each case is one track, one query and the expected answer. A field that is matched more strictly
// than by a plain substring has a second case, which holds a query that must fail.
TEST(TrafficList, SearchTestsEveryFieldItsOwnWay) {
  // The callsign is set before edit runs, so a case may replace it. Cases that leave it alone can
  // still be found by "test1".
  const auto aircraft = [](const std::function<void(QelTrack&)>& edit) {
    return qelTrafficTrack("~ABCDEF", "adsb", [&](QelTrack& t) {
      t.callsign = "TEST1";
      edit(t);
    });
  };
  // The strict fields, traced: "770" is part of squawk 7700 but does not match, because a squawk
  // is compared whole. "144.39" matches the station frequency 144.39 while "44.39" does not,
  // because a frequency must start with the query. The sonde's 403.0 has to be written with its
  // decimal for "403.0" to match. Letters are compared without case but with their accents, so
  // "ZÜR" finds "Zürich" and "zurich" does not.
  const struct {
    const char* name;
    QelTrackRef track;
    const char* query;
    bool matches;
  } cases[] = {
      {"name, any case",
       qelTrafficTrack("484000", "adsb", [](QelTrack& t) { t.callsign = "KLM1023"; }), "klm10",
       true},
      {"diacritics count",
       qelTrafficTrack("S1", "aprs", [](QelTrack& t) { t.callsign = "Zürich"; }), "zurich", false},
      {"diacritics, other case",
       qelTrafficTrack("S1", "aprs", [](QelTrack& t) { t.callsign = "Zürich"; }), "ZÜR", true},
      {"blanks and line breaks are no query", aircraft([](QelTrack&) {}), " \t\n ", true},
      {"query trimmed", aircraft([](QelTrack&) {}), "  test1\n", true},
      {"squawk equals", aircraft([](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; }); }), "7700",
       true},
      {"squawk is not searched in part",
       aircraft([](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; }); }), "770", false},
      {"registration", aircraft([](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.registration = "PH-BXA"; }); }),
       "bxa", true},
      {"datalink flight",
       aircraft([](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.datalink.emplace().flight = "KL0605"; }); }),
       "l06", true},
      {"station frequency starts with",
       qelTrafficTrack("N0CALL", "aprs",
                       [](QelTrack& t) { t.station.mutate().frequencyMHz = 144.39; }),
       "144.39", true},
      {"station frequency not in the middle",
       qelTrafficTrack("N0CALL", "aprs",
                       [](QelTrack& t) { t.station.mutate().frequencyMHz = 144.39; }),
       "44.39", false},
      {"station comment",
       qelTrafficTrack("N0CALL", "aprs",
                       [](QelTrack& t) { t.station.mutate().comment = "Net on Tuesday"; }),
       "tuesday", true},
      {"object originator",
       qelTrafficTrack("OBJ", "aprs", [](QelTrack& t) { t.station.mutate().originator = "W1AW"; }),
       "w1a", true},
      {"internet sender with @", qelTrafficTrack(QelTrack::internetSender("ops@field"), "aprs"),
       "ops@field", true},
      {"the @net ending is not searchable",
       qelTrafficTrack(QelTrack::internetSender("ops@field"), "aprs"), "@net", false},
      {"drone operator",
       qelTrafficTrack("RID1", "rid",
                       [](QelTrack& t) { t.drone.mutate().operatorId = "NLD-OP-77"; }),
       "op-77", true},
      {"drone self-description",
       qelTrafficTrack("RID1", "rid",
                       [](QelTrack& t) { t.drone.mutate().selfDescription = "Survey"; }),
       "surv", true},
      {"sonde frequency",
       qelTrafficTrack("T123", "sonde", [](QelTrack& t) { t.sonde.mutate().frequency = 403.0; }),
       "403.0", true},
      {"sonde frequency not in the middle",
       qelTrafficTrack("T123", "sonde", [](QelTrack& t) { t.sonde.mutate().frequency = 403.0; }),
       "03.0", false},
      {"sonde model",
       qelTrafficTrack("T123", "sonde", [](QelTrack& t) { t.sonde.mutate().type = "RS41"; }),
       "rs41", true},
      {"transit headsign",
       qelTrafficTrack("V1", "transit",
                       [](QelTrack& t) { t.transit.mutate().headsign = "Centraal"; }),
       "centr", true},
      {"transit route",
       qelTrafficTrack("V1", "transit",
                       [](QelTrack& t) { t.transit.mutate().routeLongName = "Ringlijn"; }),
       "ring", true},
      {"transit label",
       qelTrafficTrack("V1", "transit",
                       [](QelTrack& t) { t.transit.mutate().label = "Tram 2041"; }),
       "2041", true},
      {"glider address",
       qelTrafficTrack("FLR1", "ogn", [](QelTrack& t) { t.glider.mutate().address = "DD1234"; }),
       "dd12", true},
      {"glider model",
       qelTrafficTrack("FLR1", "ogn",
                       [](QelTrack& t) { t.glider.mutate().aircraftModel = "ASK 21"; }),
       "ask", true},
      {"competition number",
       qelTrafficTrack("FLR1", "ogn",
                       [](QelTrack& t) { t.glider.mutate().competitionNumber = "XY"; }),
       "xy", true},
      {"glider receiver",
       qelTrafficTrack("FLR1", "ogn", [](QelTrack& t) { t.glider.mutate().receiver = "Terlet"; }),
       "terl", true},
      {"nothing matches", aircraft([](QelTrack&) {}), "zzz", false},
  };
  // The queries hold non-ASCII letters and are decoded as UTF-8. Search trims the query itself, so
  // the raw text with its blanks and line breaks is passed in.
  for (const auto& c : cases)
    EXPECT_EQ(QelTrafficList::Search(QString::fromUtf8(c.query)).matches(*c.track), c.matches)
        << c.name;
}

// Calls matches on each track directly, without snapshot, so the GPS track reaches the filters and
// its handling there is visible too.
TEST(TrafficList, KindFilterKeepsItsKindAndNeverTheGps) {
  // One track for each source, named by a letter. "A" and "U" come from different sources but are
  // both aircraft, so the aircraft filter must keep the two. "P" is the GPS track, which passes
  // Filter::all and none of the kind filters.
  const QelTrackList tracks = {
      qelTrafficTrack("A", "adsb"),    qelTrafficTrack("U", "uat"), qelTrafficTrack("S", "aprs"),
      qelTrafficTrack("V", "ais"),     qelTrafficTrack("D", "rid"), qelTrafficTrack("B", "sonde"),
      qelTrafficTrack("T", "transit"), qelTrafficTrack("G", "ogn"), qelTrafficTrack("P", "nmea")};
  // A search with nothing to look for keeps all tracks, so the filter alone decides.
  const QelTrafficList::Search none(QString{});
  const struct {
    Filter filter;
    std::vector<std::string> kept;
  } cases[] = {
      {Filter::all, {"A", "U", "S", "V", "D", "B", "T", "G", "P"}},
      {Filter::aircraft, {"A", "U"}},
      {Filter::stations, {"S"}},
      {Filter::vessels, {"V"}},
      {Filter::drones, {"D"}},
      {Filter::sondes, {"B"}},
      {Filter::transit, {"T"}},
      {Filter::gliders, {"G"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> kept;
    // The kept senders are collected in input order, so the comparison checks the order as well as
    // the membership.
    for (const QelTrackRef& track : tracks)
      if (QelTrafficList::matches(*track, c.filter, none)) kept.push_back(track->sender);
    EXPECT_EQ(kept, c.kept) << qelToString(c.filter);
  }
  // The snapshot leaves the user's own GPS out before any filter sees it.
  EXPECT_EQ(qelSenders(QelTrafficList::snapshot(tracks)),
            (std::vector<std::string>{"A", "U", "S", "V", "D", "B", "T", "G"}));
}

// The five tracks are built so that each order meets at least one special case: equal times, equal
// names, a missing altitude beside a real -1, and tracks without a position.
TEST(TrafficList, OrdersAreStableAndBreakTiesInTheWorldsOrder) {
  const QelLocation home{52.0, 4.0};
  // Returns an edit for a test track. north is the distance from home in degrees of latitude, so a
  // larger value is farther away.
  const auto at = [](double north, double updated, std::optional<int64_t> altitude,
                     const char* name) {
    return [=](QelTrack& t) {
      // A negative north means no position: the track is left unplaced, as "nowhere1" and
      // "nowhere2" are.
      if (north >= 0) qelPlaceTrack(t, QelLocation{52.0 + north, 4.0});
      t.updated = updated;
      t.altitude = altitude;
      t.callsign = name;
    };
  };
  // In the world's order: the list is built from it, so ties must keep it.
  const QelTrackList tracks = {
      qelTrafficTrack("far", "adsb", at(0.5, 100, 100, "N10")),
      qelTrafficTrack("nowhere1", "adsb", at(-1, 300, std::nullopt, "b")),
      qelTrafficTrack("near", "adsb", at(0.1, 300, 0, "n9")),
      qelTrafficTrack("nowhere2", "adsb", at(-1, 200, -50, "A")),
      qelTrafficTrack("middle", "adsb", at(0.3, 300, -1, "n9")),
  };
  // Recent, traced: nowhere1, near and middle share the time 300 and stay in input order, then
  // nowhere2 with 200 and far with 100. By name, A comes before b, the two n9 tie, and N10 is last
  // because 10 is more than 9. By altitude the values are 100, 0, none, -1 and -50; none counts as
  // -1, so nowhere1 ties with middle and stays ahead of it as the earlier input.
  const struct {
    const char* name;
    Order order;
    std::optional<QelLocation> location;
    std::vector<std::string> senders;
  } cases[] = {
      {"nearest: unplaced last in world order",
       Order::nearest,
       home,
       {"near", "middle", "far", "nowhere1", "nowhere2"}},
      {"nearest without a location is recent",
       Order::nearest,
       std::nullopt,
       {"nowhere1", "near", "middle", "nowhere2", "far"}},
      {"recent: only strictly later goes first",
       Order::recent,
       home,
       {"nowhere1", "near", "middle", "nowhere2", "far"}},
      {"name: case-insensitive, digits by value",
       Order::name,
       home,
       {"nowhere2", "nowhere1", "near", "middle", "far"}},
      {"altitude: none counts as -1",
       Order::altitude,
       home,
       {"far", "near", "nowhere1", "middle", "nowhere2"}},
  };
  // One list serves all the calls below, so a result must not depend on what an earlier call
  // sorted.
  QelTrafficList list;
  const QelTrafficList::Search none(QString{});
  for (const auto& c : cases)
    EXPECT_EQ(qelSenders(list.sortedTracks(tracks, Filter::all, c.order, none, c.location)),
              c.senders)
        << c.name;
  // Filter and search come before the order; a name that changes is ordered by its new value.
  EXPECT_EQ(qelSenders(list.sortedTracks(tracks, Filter::all, Order::name,
                                         QelTrafficList::Search("9"), home)),
            (std::vector<std::string>{"near", "middle"}));
  // The sender "middle" was sorted as n9 before and now carries the name a1. The same list must
  // put it first, ahead of n9 and N10, and not order it by the name it had.
  const QelTrackList renamed = {tracks[0], tracks[2],
                                qelTrafficTrack("middle", "adsb", at(0.3, 300, -1, "a1"))};
  EXPECT_EQ(qelSenders(list.sortedTracks(renamed, Filter::all, Order::name, none, home)),
            (std::vector<std::string>{"middle", "near", "far"}));
  // No track is a drone, so the filter leaves nothing to sort and the result is empty.
  EXPECT_TRUE(list.sortedTracks(tracks, Filter::drones, Order::name, none, home).empty());
}

// split takes tracks that are already sorted and keeps their relative order within each group.
// Only live emergencies are lifted out of it.
TEST(TrafficList, LiveEmergenciesComeFirstAndInactiveKeepsItsOrder) {
  const auto expired = [](QelTrack& t) { t.expired = true; };
  // The same emergency squawk is used live and expired, so only the expired flag can explain where
  // the track lands.
  const auto squawking = [](bool isExpired) {
    return [isExpired](QelTrack& t) {
      t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; });
      t.expired = isExpired;
    };
  };
  // Traced: sos by its squawk and mayday by its drone status are live emergencies and go first, in
  // the order they have here. The live a and b follow.
  const QelTrackList sorted = {
      qelTrafficTrack("a", "adsb"),
      qelTrafficTrack("old", "adsb", expired),
      qelTrafficTrack("b", "adsb"),
      qelTrafficTrack("oldSos", "adsb", squawking(true)),
      qelTrafficTrack("sos", "adsb", squawking(false)),
      qelTrafficTrack("mayday", "rid", [](QelTrack& t) { t.drone.mutate().status = 3; })};
  const auto parts = QelTrafficList::split(sorted);
  EXPECT_EQ(qelSenders(parts.live), (std::vector<std::string>{"sos", "mayday", "a", "b"}));
  // oldSos has an emergency squawk but is expired, so it stays behind old.
  EXPECT_EQ(qelSenders(parts.inactive), (std::vector<std::string>{"old", "oldSos"}));
  // The header counts the live ones of the whole snapshot.
  EXPECT_EQ(QelTrafficList::liveCountText(sorted), QStringLiteral("4 live"));
  // The first track is live and the second expired, so one is counted.
  EXPECT_EQ(QelTrafficList::liveCountText({sorted[0], sorted[1]}), QStringLiteral("1 live"));
  // An empty snapshot still gives a text with a zero, not an empty one.
  EXPECT_EQ(QelTrafficList::liveCountText(QelTrackList{}), QStringLiteral("0 live"));
}

// Transit and gliders are the only filters that come and go here. The other six are offered
// whatever the sources are.
TEST(TrafficList, TransitAndGlidersAreOfferedWithTheirSourceOrWhileChosen) {
  const auto config = [](QelNetworkConfigType type, bool enabled) {
    QelNetworkConfig c;
    c.id = QelUuid::random();
    c.type = type;
    c.enabled = enabled;
    return c;
  };
  const std::vector<Filter> base = {Filter::all,     Filter::aircraft, Filter::stations,
                                    Filter::vessels, Filter::drones,   Filter::sondes};
  // Builds the expected list by appending to base, so the optional filters must come after the
  // fixed ones.
  const auto with = [&base](std::vector<Filter> more) {
    std::vector<Filter> all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // A source of a kind that is already in the base list adds nothing.
  EXPECT_EQ(
      QelTrafficList::offeredFilters({config(QelNetworkConfigType::adsbTcp, true)}, Filter::all),
      base);
  // The source is disabled and transit is offered all the same: having the source configured is
  // enough.
  EXPECT_EQ(QelTrafficList::offeredFilters({config(QelNetworkConfigType::gtfsRealtime, false)},
                                           Filter::all),
            with({Filter::transit}));
  // The glider source is listed first, yet transit comes before gliders. The order of the offer is
  // fixed and does not follow the order of the sources.
  EXPECT_EQ(QelTrafficList::offeredFilters({config(QelNetworkConfigType::ognAprs, true),
                                            config(QelNetworkConfigType::gtfsRealtime, true)},
                                           Filter::aircraft),
            with({Filter::transit, Filter::gliders}));
  // Chosen once, a filter stays offered after its last source is gone.
  EXPECT_EQ(QelTrafficList::offeredFilters({}, Filter::transit), with({Filter::transit}));
  // A chosen filter holds only itself in the offer, so transit does not come back along with
  // gliders.
  EXPECT_EQ(QelTrafficList::offeredFilters({}, Filter::gliders), with({Filter::gliders}));
}

TEST(TrafficList, StoredChoicesReadOnlyExactRawValues) {
  // The settings live in a file of their own in a temporary folder. The folder is declared before
  // the settings, so it is destroyed after them and the file's place exists as long as they do.
  QTemporaryDir folder;
  QelSettings settings(folder.filePath(QStringLiteral("Tolvane.conf")));
  // Nothing has been stored yet, so both reads give their defaults.
  EXPECT_EQ(QelTrafficList::storedFilter(settings), Filter::all);
  EXPECT_EQ(QelTrafficList::storedOrder(settings), Order::nearest);
  // The stored text is not the enumerator's name: stations is kept as "APRS". So "aprs" with the
  // wrong case and "stations" as the enumerator's name both read as the default, and likewise for
  // the orders.
  const struct {
    const char* filterText;
    Filter filter;
    const char* orderText;
    Order order;
  } cases[] = {
      {"APRS", Filter::stations, "Most Recent", Order::recent},
      {"Gliders", Filter::gliders, "Altitude", Order::altitude},
      {"aprs", Filter::all, "most recent", Order::nearest},
      {"stations", Filter::all, "recent", Order::nearest},
      {"", Filter::all, "", Order::nearest},
  };
  // Each round overwrites both keys. The third row therefore also shows that an unknown text gives
  // the default and not the Gliders and Altitude of the row before.
  for (const auto& c : cases) {
    settings.setString(QString::fromLatin1(QelTrafficList::kFilterKey),
                       QString::fromUtf8(c.filterText));
    settings.setString(QString::fromLatin1(QelTrafficList::kOrderKey),
                       QString::fromUtf8(c.orderText));
    EXPECT_EQ(QelTrafficList::storedFilter(settings), c.filter) << c.filterText;
    EXPECT_EQ(QelTrafficList::storedOrder(settings), c.order) << c.orderText;
  }
  // store is overloaded on the type of the choice, which also picks the key it writes.
  QelTrafficList::store(settings, Filter::vessels);
  QelTrafficList::store(settings, Order::name);
  // The keys and values are spelled out here instead of using kFilterKey and kOrderKey. Renaming a
  // constant's text would lose choices that are already stored, and this makes such a change fail.
  EXPECT_EQ(settings.string(QStringLiteral("trafficFilter")), QStringLiteral("AIS"));
  EXPECT_EQ(settings.string(QStringLiteral("trafficOrder")), QStringLiteral("Name"));
}

// First the map from source id to name is built out of the configurations, then single tracks are
// looked up in it. A name needs both an internet track and an id that is in the map.
TEST(TrafficList, SourceNamesOnlyForInternetTracksOfConfiguredInternetSources) {
  const auto config = [](QelUuid id, QelNetworkConfigType type, std::string name) {
    QelNetworkConfig c;
    c.id = id;
    c.type = type;
    c.name = std::move(name);
    return c;
  };
  // No configuration is made for deleted, so it stands for a source that a track still refers to
  // after its removal.
  const QelUuid feed = QelUuid::random(), receiver = QelUuid::random(), deleted = QelUuid::random();
  // Two configurations share the id feed and the first one names it, so "Second" does not replace
  // "Feed". receiver has the type adsbTcp, which is not taken as an internet source, and "Roof"
  // stays out.
  const auto names = QelTrafficList::internetSourceNames(
      {config(feed, QelNetworkConfigType::adsbJson, "Feed"),
       config(feed, QelNetworkConfigType::aprsIs, "Second"),
       config(receiver, QelNetworkConfigType::adsbTcp, "Roof")});
  EXPECT_EQ(names, (QelTrafficList::SourceNames{{feed, "Feed"}}));
  const auto track = [](std::string sender, std::optional<QelUuid> configId,
                        std::optional<QelTrackOrigin> origin) {
    return qelTrafficTrack(std::move(sender), "adsb", [&](QelTrack& t) {
      t.configId = configId;
      t.origin = origin;
    });
  };
  EXPECT_EQ(QelTrafficList::sourceName(*track("A", feed, QelTrackOrigin::internet), names), "Feed");
  // The origin says radio, but the sender has the internet form, and that is enough to count as an
  // internet track.
  EXPECT_EQ(QelTrafficList::sourceName(
                *track(QelTrack::internetSender("A"), feed, QelTrackOrigin::radio), names),
            "Feed");
  // The id is in the map, but neither the origin nor the sender marks the track as internet, so it
  // gets no name.
  EXPECT_EQ(QelTrafficList::sourceName(*track("A", feed, QelTrackOrigin::radio), names),
            std::nullopt);
  // An internet track whose id is not in the map gets no name.
  EXPECT_EQ(QelTrafficList::sourceName(*track("A", deleted, QelTrackOrigin::internet), names),
            std::nullopt);
  // Without a source id there is nothing to look up, even for an internet track.
  EXPECT_EQ(QelTrafficList::sourceName(*track("A", std::nullopt, QelTrackOrigin::internet), names),
            std::nullopt);
}

}  // namespace
