/*
 * Checks source records from the type table up to the settings file: type names and feeds, the
 * JSON form, the comparison of connections, the stored list and the store above it. Most cases
 * build a record with one helper, change a field or two and compare JSON text, so member order and
 * number spelling count. A stored list is decoded into readable records and kept elements with
 * their positions, and the encoder needs both parts to rebuild the array. The store tests put the
 * same list text into a settings file in a temporary directory, where a refused save must leave
 * the old value in place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/qt/settings.h"
#include "model/source_config.h"
#include "model/source_type.h"
#include "sources/decoders/source_config_json.h"
#include "sources/source_status.h"
#include "sources/source_store.h"

namespace source_config_test {

using Type = QelNetworkConfigType;
using Centre = QelInternetOptions::Centre;

// Written in upper case because the golden texts contain it as it stands, and the encoder writes
// UUIDs in upper case.
const char* const kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
// Serves as a changed peripheral id and also as the id of the last stored record, which would
// otherwise share its id with the first.
const char* const kPeripheral = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Dereferences the parse result unchecked, so the text must be a well-formed UUID.
QelUuid uuid(const char* text) { return *QelUuid::parse(text); }

// Leaves the optional fields unset and gives each record the same id, so a test that needs
// distinct ids or internet options has to set them itself.
QelNetworkConfig record(Type type, std::string name = "Box", std::string host = "10.0.0.2",
                        int64_t port = 30047) {
  QelNetworkConfig c;
  c.id = uuid(kId);
  c.type = type;
  c.enabled = true;
  c.name = std::move(name);
  c.host = std::move(host);
  c.port = port;
  return c;
}

std::string encode(const QelNetworkConfig& c) { return qelNetworkConfigToJson(c).jsonText(); }
// Fails in two ways: text that is no JSON leaves nothing to dereference, which is undefined, while
// JSON that is no valid record throws QelJsonDecodeError. Tests that expect the exception must
// therefore pass text that parses.
QelNetworkConfig decode(std::string_view text) {
  return qelNetworkConfigFromJson(*QelJsonValue::parse(text));
}

// ---------------------------------------------------------------------------------------------
// Types

TEST(SourceType, RawValuesFeedsAndTitles) {
  struct Row {
    Type type;
    const char* raw;
    std::optional<QelFeed> feed;
    const char* title;
    const char* shortTitle;
  };
  // Six receiver types and all five internet types. The internet ones have no receiver feed, hence
  // nullopt, and adsbJson keeps the same text for both titles.
  const Row rows[] = {
      {Type::aprsTcp, "aprsTcp", QelFeed::aprs, "APRS (TCP)", "APRS"},
      {Type::adsbBle, "adsbBle", QelFeed::adsb, "ADS-B (BLE)", "ADS-B"},
      {Type::nmeaBle, "nmeaBle", QelFeed::gps, "GPS (BLE)", "GPS"},
      {Type::fisbTcp, "fisbTcp", QelFeed::fisb, "FIS-B (TCP)", "FIS-B"},
      {Type::remoteIdLocal, "remoteIdLocal", QelFeed::remoteId, "Remote ID (This Device)",
       "Remote ID"},
      {Type::vdl2Ble, "vdl2Ble", QelFeed::vdl2, "VDL2 (BLE)", "VDL2"},
      {Type::aprsIs, "aprsIs", std::nullopt, "APRS-IS (Internet)", "APRS-IS"},
      {Type::aisInternet, "aisInternet", std::nullopt, "AIS Stream (Internet)", "AIS Stream"},
      {Type::adsbJson, "adsbJson", std::nullopt, "ADS-B (Internet)", "ADS-B (Internet)"},
      {Type::gtfsRealtime, "gtfsRealtime", std::nullopt, "Transit (Internet)", "Transit"},
      {Type::ognAprs, "ognAprs", std::nullopt, "Open Glider Network (Internet)",
       "Open Glider Network"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(qelToString(row.type), row.raw);
    EXPECT_EQ(qelNetworkConfigTypeFromRawValue(row.raw), row.type);
    EXPECT_EQ(qelNetworkConfigTypeFeed(row.type), row.feed);
    EXPECT_EQ(qelNetworkConfigTypeTitle(row.type), row.title);
    EXPECT_EQ(qelNetworkConfigTypeShortTitle(row.type), row.shortTitle);
  }
  // The look-up is exact: other letter case, a trailing space and the empty string each give
  // nullopt instead of the nearest type.
  EXPECT_EQ(qelNetworkConfigTypeFromRawValue("ADSBTCP"), std::nullopt);
  EXPECT_EQ(qelNetworkConfigTypeFromRawValue("adsbTcp "), std::nullopt);
  EXPECT_EQ(qelNetworkConfigTypeFromRawValue(""), std::nullopt);
}

TEST(SourceType, ExactlyTheLastFiveAreInternetTypesInFeedOrder) {
  // Asserted, not just expected, because the loop below indexes up to 25. The order carries
  // meaning: indexes 0 to 20 are receivers, 21 to 25 internet types.
  ASSERT_EQ(kQelNetworkConfigTypeAllCases.size(), 26u);
  EXPECT_EQ(kQelNetworkConfigTypeAllCases.front(), Type::aprsTcp);
  for (size_t i = 0; i < 26; ++i) {
    const Type type = kQelNetworkConfigTypeAllCases[i];
    SCOPED_TRACE(std::string(qelToString(type)));
    EXPECT_EQ(qelIsInternetType(type), i >= 21);
    EXPECT_EQ(qelNetworkConfigTypeFeed(type).has_value(), i < 21);
    EXPECT_EQ(qelNetworkConfigTypeInternetFeed(type).has_value(), i >= 21);
    // Index 21 pairs with internet feed 0 and index 25 with feed 4, so inserting a type in the
    // middle of either list breaks the pairing. Both directions of the mapping are checked.
    if (i >= 21) {
      EXPECT_EQ(*qelNetworkConfigTypeInternetFeed(type), kQelInternetFeedAllCases[i - 21]);
      EXPECT_EQ(qelNetworkConfigType(kQelInternetFeedAllCases[i - 21]), type);
    }
  }
}

TEST(SourceType, FeedAndTransportGiveTheReceiverType) {
  EXPECT_EQ(qelNetworkConfigType(QelFeed::gps, false), Type::nmeaTcp);
  EXPECT_EQ(qelNetworkConfigType(QelFeed::gps, true), Type::nmeaBle);
  EXPECT_EQ(qelNetworkConfigType(QelFeed::remoteId, false), Type::remoteIdTcp);
  // Type to feed and transport must undo feed and transport to type. The local type shares the
  // remoteId feed with the TCP one, so no such pair may lead to it; otherwise choosing a receiver
  // could yield this device's own source.
  for (QelFeed feed : kQelFeedAllCases)
    for (bool ble : {false, true}) {
      const Type type = qelNetworkConfigType(feed, ble);
      EXPECT_EQ(qelNetworkConfigTypeFeed(type), feed);
      EXPECT_EQ(qelIsBluetoothType(type), ble);
      EXPECT_NE(type, Type::remoteIdLocal);
    }
}

TEST(SourceType, FeedDisplayValues) {
  EXPECT_EQ(qelFeedTitle(QelFeed::remoteId), "Remote ID");
  EXPECT_EQ(qelFeedSubtitle(QelFeed::vdl2), "Aircraft messages, from 136.975 MHz (VDL Mode 2)");
  // A feed may lack a source name or a track kind; FIS-B lacks both, and the loop below skips
  // feeds without a name.
  EXPECT_EQ(qelFeedSource(QelFeed::fisb), std::nullopt);
  EXPECT_EQ(qelFeedTrackKind(QelFeed::fisb), std::nullopt);
  EXPECT_EQ(qelFeedTrackKind(QelFeed::sonde), QelTrackKind::balloon);
  // Every feed's source name leads back to it, through the model's look-up.
  for (QelFeed feed : kQelFeedAllCases)
    if (const auto source = qelFeedSource(feed)) {
      EXPECT_EQ(qelFeedFromSource(*source), feed);
    }
  for (QelFeed feed : kQelFeedAllCases)
    EXPECT_EQ(qelFeedIsDatalink(feed), feed == QelFeed::acars || feed == QelFeed::vdl2);
}

// ---------------------------------------------------------------------------------------------
// JSON form

TEST(SourceConfigJson, GoldenTextPerFamily) {
  QelNetworkConfig tcp = record(Type::adsbTcp);

  // Covers the optional receiver fields in one record, and quotes in the name that have to come
  // out escaped.
  QelNetworkConfig ble = record(Type::aprsBle, "Shed \"north\"", "");
  ble.enabled = false;
  ble.visible = false;
  // Given in lower case, expected in upper case in the golden text.
  ble.peripheralId = uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  ble.recordsHistory = false;
  ble.adminPort = 30100;

  // The empty host and port 0 still appear in the JSON, since both keys are required even where
  // they carry no information.
  QelNetworkConfig local = record(Type::remoteIdLocal, "This Mac", "", 0);
  local.enabled = false;

  QelNetworkConfig aprsIs = record(Type::aprsIs, "APRS-IS", "rotate.aprs2.net", 14580);
  aprsIs.internet = QelInternetOptions::defaults(QelInternetFeed::aprsIs);
  // Added to the defaults, so the golden text shows default and changed options side by side.
  aprsIs.internet->extraFilter = "t/poimqstunw";

  QelNetworkConfig adsbJson = record(Type::adsbJson, "adsb.lol", "api.adsb.lol", 443);
  adsbJson.internet = QelInternetOptions::defaults(QelInternetFeed::adsbJson);
  adsbJson.internet->radiusNm = 12.5;
  // A fraction and a negative value show that coordinates are written in short decimal form,
  // without rounding noise such as 59.899999.
  adsbJson.internet->centre = Centre::fixed(59.9, -10.75);

  QelNetworkConfig transit = record(Type::gtfsRealtime, "", "", 443);
  // Starts from no options instead of the defaults, so just the three set below may show up in the
  // JSON.
  transit.internet = QelInternetOptions{};
  transit.internet->url = "https://example.org/vp.pb";
  transit.internet->staticUrl = "https://example.org/gtfs.zip";
  transit.internet->centre = Centre::myLocation();

  QelNetworkConfig ais = record(Type::aisInternet, "AIS", "153.44.253.27", 5631);
  ais.internet = QelInternetOptions::defaults(QelInternetFeed::aisStream);

  QelNetworkConfig ogn = record(Type::ognAprs, "OGN", "aprs.glidernet.org", 14580);
  ogn.internet = QelInternetOptions::defaults(QelInternetFeed::ogn);

  const std::string id = std::string("\"id\":\"") + kId + "\"";
  // Holds the config by reference, so the records above must outlive the rows.
  struct Row {
    const char* family;
    const QelNetworkConfig& config;
    std::string golden;
  };
  // Optional members have fixed places among the required ones: visible and peripheralId come
  // between enabled and name, recordsHistory and adminPort after port. Unset ones leave no trace.
  const Row rows[] = {
      {"receiver over TCP", tcp,
       "{" + id + R"(,"type":"adsbTcp","enabled":true,"name":"Box","host":"10.0.0.2","port":30047})"},
      {"receiver over the bridge", ble,
       "{" + id + R"(,"type":"aprsBle","enabled":false,"visible":false,)" +
           R"("peripheralId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"Shed \"north\"",)" +
           R"("host":"","port":30047,"recordsHistory":false,"adminPort":30100})"},
      {"local Remote ID", local,
       "{" + id + R"(,"type":"remoteIdLocal","enabled":false,"name":"This Mac","host":"","port":0})"},
      {"APRS-IS", aprsIs,
       "{" + id + R"(,"type":"aprsIs","enabled":true,"name":"APRS-IS","host":"rotate.aprs2.net",)" +
           R"("port":14580,"internet":{"callsign":"TOLVANE","radiusKm":100,)" +
           R"("centre":{"myLocation":{}},"extraFilter":"t/poimqstunw"}})"},
      {"aircraft API", adsbJson,
       "{" + id + R"(,"type":"adsbJson","enabled":true,"name":"adsb.lol","host":"api.adsb.lol",)" +
           R"("port":443,"internet":{"radiusNm":12.5,)" +
           R"("centre":{"fixed":{"latitude":59.9,"longitude":-10.75}},"service":"adsbLol"}})"},
      {"transit", transit,
       "{" + id + R"(,"type":"gtfsRealtime","enabled":true,"name":"","host":"","port":443,)" +
           R"("internet":{"url":"https://example.org/vp.pb",)" +
           R"("staticUrl":"https://example.org/gtfs.zip","centre":{"myLocation":{}}}})"},
      {"AIS stream", ais,
       "{" + id + R"(,"type":"aisInternet","enabled":true,"name":"AIS","host":"153.44.253.27",)" +
           R"("port":5631,"internet":{"service":"norway"}})"},
      {"gliders", ogn,
       "{" + id + R"(,"type":"ognAprs","enabled":true,"name":"OGN","host":"aprs.glidernet.org",)" +
           R"("port":14580,"internet":{"radiusKm":200,"showsRegistrations":true}})"},
  };
  // Each text is checked in both directions: encoding gives the golden text, and decoding then
  // encoding gives it again. The field checks after that compare values directly, including that
  // an absent optional stays absent and is not filled with a default.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.family);
    EXPECT_EQ(encode(row.config), row.golden);
    const QelNetworkConfig back = decode(row.golden);
    EXPECT_EQ(encode(back), row.golden);
    EXPECT_EQ(back.id, row.config.id);
    EXPECT_EQ(back.internet, row.config.internet);
    EXPECT_EQ(back.peripheralId, row.config.peripheralId);
    EXPECT_EQ(back.adminPort, row.config.adminPort);
  }
}

TEST(SourceConfigJson, MinimalRecordHasTheSixRequiredKeysAndUnknownKeysAreDropped) {
  const QelNetworkConfig minimal = record(Type::adsbTcp);
  const auto json = qelNetworkConfigToJson(minimal);
  std::vector<std::string> keys;
  for (const auto& m : json.members()) keys.push_back(m.key);
  // An unset optional is left out altogether, not written as null.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "enabled", "name", "host", "port"}));

  // A later version's extra keys, members in another order, lower-case UUID and null optionals.
  const QelNetworkConfig later = decode(
      R"({"port":30047,"host":"10.0.0.2","name":"Box","enabled":true,"type":"adsbTcp",)"
      R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","visible":null,"colour":"red",)"
      R"("internet":null,"future":{"nested":[1,2]}})");
  // A null optional reads the same as a missing one, so the value stays unset and is not turned
  // into true or false.
  EXPECT_FALSE(later.visible);
  EXPECT_FALSE(later.internet);
  EXPECT_FALSE(later.peripheralId);
  EXPECT_FALSE(later.recordsHistory);
  EXPECT_FALSE(later.adminPort);
  // Holds although the input differed in order, letter case and extra keys, because the encoder
  // writes its own order and spelling.
  EXPECT_EQ(encode(later), encode(minimal));
  // The accessors supply the fallbacks for unset fields: port 30100, visible and recorded. The
  // fields themselves stay empty, so a fallback never gets stored by a plain load and save.
  EXPECT_EQ(later.effectiveAdminPort(), 30100);
  EXPECT_TRUE(later.isVisible());
  EXPECT_TRUE(later.isRecorded());
}

TEST(SourceConfigJson, RecordsThatDoNotDecode) {
  // Stops before the port and the closing brace, so the two checks at the end can each add their
  // own port.
  const std::string base =
      std::string(R"("id":")") + kId + R"(","type":"adsbTcp","enabled":true,"name":"B","host":"h")";
  // Each text is valid JSON, as decode needs, and fails in the record decoder. There is no lenient
  // conversion: 1 is no boolean, "1" no number, 1.5 no integer, and 1e300 does not fit 64 bits. A
  // wrong type in an optional field rejects the whole record, where null would have been accepted.
  const char* const cases[] = {
      // a required key missing, or null
      R"({"type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enabled":true,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h"})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":null,"host":"h","port":1})",
      // malformed values
      R"({"id":"E621E1F8C36C495A93FC0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"ADSBTCP","enabled":true,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"satelliteTcp","enabled":true,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":1,"name":"B","host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":7,"host":"h","port":1})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":"1"})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1.5})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1e300})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1,"visible":"no"})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1,"peripheralId":"nope"})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1,"adminPort":true})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1,"internet":[]})",
      R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","type":"adsbTcp","enabled":true,"name":"B","host":"h","port":1,"internet":{"radiusKm":"100"}})",
      R"([])",
      R"("adsbTcp")",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(decode(text), QelJsonDecodeError);
  }
  // The decoder checks that the port is an integer, not that it is a usable port, so -1 gets
  // through. A whole number written with a fraction, 30047.0, counts as an integer.
  EXPECT_EQ(decode("{" + base + R"(,"port":-1})").port, -1);
  EXPECT_EQ(decode("{" + base + R"(,"port":30047.0})").port, 30047);
}

// ---------------------------------------------------------------------------------------------
// Helpers

TEST(SourceConfig, EffectiveInternetOptions) {
  // With nothing stored, an internet type gets its own feed's defaults and a receiver gets empty
  // options.
  EXPECT_EQ(record(Type::ognAprs).internetOptions(),
            QelInternetOptions::defaults(QelInternetFeed::ogn));
  EXPECT_EQ(record(Type::aisInternet).internetOptions(),
            QelInternetOptions::defaults(QelInternetFeed::aisStream));
  EXPECT_EQ(record(Type::adsbTcp).internetOptions(), QelInternetOptions{});

  QelNetworkConfig stored = record(Type::aprsIs);
  stored.internet = QelInternetOptions{};
  stored.internet->radiusKm = 5;
  // Stored options replace the defaults as a whole, without merging: the radius is 5 and the
  // callsign stays unset, although the APRS-IS defaults have one.
  EXPECT_EQ(stored.internetOptions(), *stored.internet);
}

TEST(SourceConfig, SameConnection) {
  const QelNetworkConfig a = record(Type::aprsIs);
  struct Row {
    const char* change;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(QelNetworkConfig&);
    bool same;
  };
  // The first six rows leave the connection the same; the others make it a different one. The name
  // belongs to the second group, so renaming a source counts as a new connection.
  const Row rows[] = {
      {"nothing", [](QelNetworkConfig&) {}, true},
      {"id", [](QelNetworkConfig& c) { c.id = QelUuid::random(); }, true},
      {"enabled", [](QelNetworkConfig& c) { c.enabled = false; }, true},
      {"visible", [](QelNetworkConfig& c) { c.visible = false; }, true},
      {"recordsHistory", [](QelNetworkConfig& c) { c.recordsHistory = false; }, true},
      {"adminPort", [](QelNetworkConfig& c) { c.adminPort = 1; }, true},
      {"type", [](QelNetworkConfig& c) { c.type = Type::ognAprs; }, false},
      {"host", [](QelNetworkConfig& c) { c.host = "10.0.0.3"; }, false},
      {"port", [](QelNetworkConfig& c) { c.port = 1; }, false},
      {"peripheral", [](QelNetworkConfig& c) { c.peripheralId = uuid(kPeripheral); }, false},
      {"name", [](QelNetworkConfig& c) { c.name = "Other"; }, false},
      // Stored defaults are still a change: the stored options are compared, not the effective.
      {"options stored",
       [](QelNetworkConfig& c) { c.internet = QelInternetOptions::defaults(QelInternetFeed::aprsIs); },
       false},
  };
  // Compared both ways round, so the result may not depend on which record is the older one.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    QelNetworkConfig b = a;
    row.apply(b);
    EXPECT_EQ(a.sameConnection(b), row.same);
    EXPECT_EQ(b.sameConnection(a), row.same);
  }
  // Options stored separately compare by value: two empty sets are equal, and a centre set on one
  // side is enough to differ.
  QelNetworkConfig x = a, y = a;
  x.internet = QelInternetOptions{};
  y.internet = QelInternetOptions{};
  EXPECT_TRUE(x.sameConnection(y));
  y.internet->centre = Centre::myLocation();
  EXPECT_FALSE(x.sameConnection(y));
}

TEST(SourceConfig, AddingTheLocalSource) {
  // Returns the extended list, or nothing when no source had to be added, which lets a caller skip
  // storing.
  const auto added = QelNetworkConfig::addingLocalSource({}, "This Mac");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 1u);
  const QelNetworkConfig& local = added->front();
  // The id is made at random for each added source, so the expected text takes it from the result.
  // The source starts disabled.
  EXPECT_EQ(encode(local), R"({"id":")" + local.id.text() +
                               R"(","type":"remoteIdLocal","enabled":false,"name":"This Mac",)"
                               R"("host":"","port":0})");
  EXPECT_FALSE(local.id.isNull());

  // A list that has one already, renamed and enabled, gets none; others are appended to.
  QelNetworkConfig renamed = local;
  renamed.name = "Scanner";
  renamed.enabled = true;
  // Neither the name nor the enabled flag takes part in finding an existing local source; a match
  // on the title would add a second one after a rename.
  EXPECT_FALSE(QelNetworkConfig::addingLocalSource({record(Type::adsbTcp), renamed}, "This Mac"));
  const auto appended = QelNetworkConfig::addingLocalSource({record(Type::adsbTcp)}, "This Mac");
  ASSERT_TRUE(appended);
  ASSERT_EQ(appended->size(), 2u);
  EXPECT_EQ(appended->back().type, Type::remoteIdLocal);
  // Each addition draws a fresh id instead of a fixed one for this device.
  EXPECT_NE(appended->back().id, local.id);
}

// Two statuses are equal when both kind and text match: the same text under paused and unavailable
// differs, and so does a retry with a reason from one without.
TEST(SourceStatus, Equality) {
  EXPECT_EQ(QelSourceStatus::retrying(), QelSourceStatus::retrying());
  EXPECT_NE(QelSourceStatus::retrying(), QelSourceStatus::retrying("Refused"));
  EXPECT_EQ(QelSourceStatus::retrying("Refused"), QelSourceStatus::retrying("Refused"));
  EXPECT_NE(QelSourceStatus::paused("a"), QelSourceStatus::unavailable("a"));
  EXPECT_EQ(QelSourceStatus::off(), QelSourceStatus::off());
  EXPECT_NE(QelSourceStatus::off(), QelSourceStatus::connecting());
  EXPECT_EQ(QelSourceStatus::paused("Paused · Low Data Mode").text(), "Paused · Low Data Mode");
}

// ---------------------------------------------------------------------------------------------
// The stored list

// A readable record, a damaged one (no "port"), a newer version's (a type this version does not
// know, extra keys, numbers and escapes as that version wrote them) and another readable record.
const std::string kDamaged =
    R"({"id":"11111111-2222-4333-8444-555555555555","type":"aisTcp","enabled":true,"name":"Half","host":"x"})";
const std::string kNewer =
    R"({"id":"22222222-3333-4444-8555-666666666666","type":"satelliteSdr","enabled":true,"name":"Sat \u00e9\n","host":"","port":1.50,"internet":{"orbit":[1e3,-0]}})";

// Array positions are 0 First, 1 damaged, 2 newer, 3 Last, so the unreadable elements lie between
// readable ones.
std::string storedText() {
  QelNetworkConfig first = record(Type::adsbTcp, "First");
  QelNetworkConfig last = record(Type::ognAprs, "Last", "aprs.glidernet.org", 14580);
  last.id = uuid(kPeripheral);
  return "[" + encode(first) + "," + kDamaged + "," + kNewer + "," + encode(last) + "]";
}

TEST(StoredSourceList, UnreadableElementsAreKeptAndWrittenBackInPlace) {
  const std::string stored = storedText();
  const QelStoredSourceList list = qelDecodeStoredSourceList(stored);
  ASSERT_TRUE(list.readable);
  ASSERT_EQ(list.configs.size(), 2u);
  EXPECT_EQ(list.configs[0].name, "First");
  EXPECT_EQ(list.configs[1].name, "Last");
  ASSERT_EQ(list.kept.size(), 2u);
  // Positions count all elements of the stored array, not just the unreadable ones; the encoder
  // uses them to put each element back.
  EXPECT_EQ(list.kept[0].position, 1u);
  EXPECT_EQ(list.kept[1].position, 2u);

  // Unchanged, the list is written back exactly as stored: the kept elements keep their numbers
  // and member order as written.
  const auto rewritten = qelEncodeStoredSourceList(list.configs, list.kept);
  ASSERT_TRUE(rewritten);
  // The stored text goes through the parser and writer before the comparison, so the check does
  // not depend on how that writer spells escapes. The next line checks the number spelling against
  // a literal.
  EXPECT_EQ(*rewritten, QelJsonValue::parse(stored)->jsonText());
  EXPECT_NE(rewritten->find(R"("port":1.50,"internet":{"orbit":[1e3,-0]})"), std::string::npos);

  // Edited: a record removed in front and one appended; the kept ones stay, in their order.
  std::vector<QelNetworkConfig> edited = {list.configs[1], record(Type::uatTcp, "New")};
  // Kept elements return to positions 1 and 2 and the records fill the rest in order: Last,
  // damaged, newer, New.
  const auto text = qelEncodeStoredSourceList(edited, list.kept);
  ASSERT_TRUE(text);
  const auto back = qelDecodeStoredSourceList(*text);
  ASSERT_EQ(back.configs.size(), 2u);
  EXPECT_EQ(back.configs[0].name, "Last");
  EXPECT_EQ(back.configs[1].name, "New");
  ASSERT_EQ(back.kept.size(), 2u);
  EXPECT_EQ(back.kept[0].element, *QelJsonValue::parse(kDamaged));
  EXPECT_EQ(back.kept[1].element, *QelJsonValue::parse(kNewer));
  EXPECT_EQ(back.kept[0].position, 1u);
  EXPECT_EQ(back.kept[1].position, 2u);

  // Emptied: only the kept elements remain.
  const auto emptied = qelEncodeStoredSourceList({}, list.kept);
  ASSERT_TRUE(emptied);
  // With no records, positions 1 and 2 lie past what is there to fill; the elements then follow
  // each other from the front, without gaps or nulls.
  EXPECT_EQ(*emptied, "[" + QelJsonValue::parse(kDamaged)->jsonText() + "," +
                          QelJsonValue::parse(kNewer)->jsonText() + "]");
}

TEST(StoredSourceList, TextThatIsNoArray) {
  // Covers broken JSON as well as valid JSON of another kind. Both give empty lists, so the
  // readable flag is what tells them from a stored empty list.
  for (const char* text : {"", "{}", "null", "[", "\"[]\"", "[1,2", "not json"}) {
    SCOPED_TRACE(text);
    const auto list = qelDecodeStoredSourceList(text);
    EXPECT_FALSE(list.readable);
    EXPECT_TRUE(list.configs.empty());
    EXPECT_TRUE(list.kept.empty());
  }
  const auto empty = qelDecodeStoredSourceList("[]");
  EXPECT_TRUE(empty.readable);
  EXPECT_TRUE(empty.configs.empty());
  // Elements that are no objects at all are kept like any other unreadable element.
  const auto odd = qelDecodeStoredSourceList("[1,null,\"x\"]");
  EXPECT_TRUE(odd.readable);
  EXPECT_EQ(odd.kept.size(), 3u);
  EXPECT_EQ(qelEncodeStoredSourceList({}, odd.kept), "[1,null,\"x\"]");
}

TEST(StoredSourceList, RecordWithoutJsonFormIsNotWritten) {
  QelNetworkConfig c = record(Type::adsbJson);
  c.internet = QelInternetOptions{};
  // JSON has no form for NaN or infinity. One such value refuses the whole list, although the
  // record before it is fine, since writing the rest would silently drop a source.
  c.internet->radiusNm = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(qelEncodeStoredSourceList({record(Type::adsbTcp), c}));
  // Cleared so that the infinite latitude alone causes the next refusal; the finite centre then
  // shows that nothing else in the record stood in the way.
  c.internet->radiusNm.reset();
  c.internet->centre = Centre::fixed(std::numeric_limits<double>::infinity(), 0);
  EXPECT_FALSE(qelEncodeStoredSourceList({c}));
  c.internet->centre = Centre::fixed(1, 2);
  EXPECT_TRUE(qelEncodeStoredSourceList({c}));
}

// ---------------------------------------------------------------------------------------------
// The store over the settings file

class SourceStoreTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("settings.ini")); }
  // A file that cannot be opened gives empty bytes, the same as an empty file.
  QByteArray fileBytes() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  // Created anew for each test and removed with the fixture, so no test sees another's settings.
  QTemporaryDir dir;
};

TEST_F(SourceStoreTest, ReadingNeverWritesAndSavingKeepsWhatCannotBeRead) {
  {
    // The seeding object is destroyed at the end of the block, before the file bytes are taken for
    // comparison.
    QelSettings seed(path());
    seed.setUtf8String(QelSourceStore::key(), storedText());
  }
  const QByteArray before = fileBytes();
  QelSettings settings(path());
  int changes = 0;
  QObject::connect(&settings, &QelSettings::valueChanged, [&](const QString&) { ++changes; });
  QelSourceStore store(settings);

  std::vector<QelNetworkConfig> configs = store.load();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(store.read().kept.size(), 2u);
  // Two separate checks: no change signal was sent, and the file is the same byte for byte after
  // both load and read.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(fileBytes(), before);

  // The world's start-up: add the local source to what could be read, and store it.
  const auto withLocal = QelNetworkConfig::addingLocalSource(configs, "This Mac");
  ASSERT_TRUE(withLocal);
  // The caller passes just the readable records, so save has to fetch the unreadable ones from the
  // stored value itself. If it wrote only what it was given, both would be lost at start-up.
  ASSERT_TRUE(store.save(*withLocal));
  EXPECT_EQ(changes, 1);

  // Reads through a second settings object on the same path instead of the one that saved.
  QelSettings other(path());
  const QelStoredSourceList after = QelSourceStore(other).read();
  ASSERT_EQ(after.configs.size(), 3u);
  EXPECT_EQ(after.configs[2].type, Type::remoteIdLocal);
  ASSERT_EQ(after.kept.size(), 2u);
  EXPECT_EQ(after.kept[0].element, *QelJsonValue::parse(kDamaged));
  EXPECT_EQ(after.kept[1].element, *QelJsonValue::parse(kNewer));
}

TEST_F(SourceStoreTest, NothingStoredReadsEmptyAndSaves) {
  QelSettings settings(path());
  QelSourceStore store(settings);
  // A missing key counts as a readable empty list, whereas the decoder calls an empty string
  // unreadable. Without that difference the first save would be refused.
  EXPECT_TRUE(store.load().empty());
  EXPECT_TRUE(store.read().readable);
  ASSERT_TRUE(store.save({record(Type::adsbTcp)}));
  EXPECT_EQ(settings.utf8String(QelSourceStore::key()), "[" + encode(record(Type::adsbTcp)) + "]");
  EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(SourceStoreTest, AValueThatIsNoArrayIsNotOverwrittenUnlessAskedTo) {
  QelSettings settings(path());
  settings.setUtf8String(QelSourceStore::key(), R"({"sources":"from a later version"})");
  QelSourceStore store(settings);
  EXPECT_TRUE(store.load().empty());
  EXPECT_FALSE(store.read().readable);

  // By default save returns false and leaves an unreadable value as it was; the caller must ask
  // for replacement explicitly, and then the old value is gone.
  EXPECT_FALSE(store.save({record(Type::adsbTcp)}));
  EXPECT_EQ(settings.utf8String(QelSourceStore::key()), R"({"sources":"from a later version"})");

  EXPECT_TRUE(store.save({record(Type::adsbTcp)}, QelSourceStore::Unreadable::replace));
  EXPECT_EQ(store.load().size(), 1u);
}

TEST_F(SourceStoreTest, ARecordWithoutJsonFormLeavesTheStoredListAlone) {
  QelSettings settings(path());
  QelSourceStore store(settings);
  // Stores a good list first, so that there is something a failed save could damage.
  ASSERT_TRUE(store.save({record(Type::adsbTcp)}));
  QelNetworkConfig bad = record(Type::adsbJson);
  bad.internet = QelInternetOptions{};
  bad.internet->radiusKm = std::numeric_limits<double>::infinity();
  // The refusal comes before anything is written: the list still holds the earlier record, not an
  // empty array.
  EXPECT_FALSE(store.save({bad}));
  ASSERT_EQ(store.load().size(), 1u);
  EXPECT_EQ(store.load()[0].type, Type::adsbTcp);
}

}  // namespace source_config_test
