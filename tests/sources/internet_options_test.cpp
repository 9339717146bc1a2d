/*
 * Checks the options of the internet feeds from several sides: default values per feed, equality
 * and hashing, the URL built for a position, the callsign and URL checks, the JSON form, and the
 * values a new source starts with. Most tests walk a table of rows, and two small builders prepare
 * options for the URL tests. No test shares state with another, so they can run in any order.
 * Expected strings are compared exactly, which makes number formatting and JSON key order part of
 * what is fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include "model/internet_options.h"
#include "model/source_type.h"
#include "sources/decoders/source_config_json.h"

namespace internet_options_test {

using Centre = QelInternetOptions::Centre;

// Passing nullopt erases the default radius of 50, so such a row exercises the fallback inside
// pointUrl and not the stored default.
QelInternetOptions adsbOptions(std::optional<double> radiusNm) {
  QelInternetOptions o = QelInternetOptions::defaults(QelInternetFeed::adsbJson);
  o.radiusNm = radiusNm;
  return o;
}

// The service has to be exactly "custom", because urlTemplate ignores the url field for the other
// values tried in the UrlTemplate test.
QelInternetOptions customTemplate(std::optional<std::string> url) {
  QelInternetOptions o;
  o.service = "custom";
  o.url = std::move(url);
  return o;
}

std::string pathOf(const std::optional<std::string>& url) {
  if (!url) return "<none>";
  const size_t host = url->find("//");
  return url->substr(url->find('/', host + 2));
}

TEST(InternetOptions, Defaults) {
  // Each expected value starts empty and sets only the fields its feed fills in, so the comparison
  // also covers fields that must stay unset.
  QelInternetOptions aprs;
  aprs.callsign = "TOLVANE";
  aprs.radiusKm = 100;
  aprs.centre = Centre::myLocation();
  EXPECT_EQ(QelInternetOptions::defaults(QelInternetFeed::aprsIs), aprs);

  QelInternetOptions ais;
  ais.service = "norway";
  EXPECT_EQ(QelInternetOptions::defaults(QelInternetFeed::aisStream), ais);

  QelInternetOptions adsb;
  adsb.radiusNm = 50;
  // These defaults hold a fixed centre at 0, 0, while a newly started source of the same feed
  // follows the user's location; the last test checks that side.
  adsb.centre = Centre::fixed(0, 0);
  adsb.service = std::string(QelInternetOptions::kBuiltInAircraftService);
  EXPECT_EQ(QelInternetOptions::defaults(QelInternetFeed::adsbJson), adsb);
  // If the two names were equal, the built-in service would be taken for a custom one and read its
  // template from url.
  EXPECT_NE(*adsb.service, QelInternetOptions::kCustomService);

  QelInternetOptions transit;
  transit.centre = Centre::myLocation();
  EXPECT_EQ(QelInternetOptions::defaults(QelInternetFeed::gtfsRealtime), transit);

  QelInternetOptions ogn;
  ogn.radiusKm = 200;
  ogn.showsRegistrations = true;
  EXPECT_EQ(QelInternetOptions::defaults(QelInternetFeed::ogn), ogn);
}

TEST(InternetOptions, EqualityAndHashOfCentres) {
  // A default Centre means the user's location, but default options hold no centre at all. That is
  // why the set below keeps three entries: a, b and the empty options, with the second a dropped
  // as a duplicate.
  EXPECT_EQ(Centre::myLocation(), Centre());
  EXPECT_NE(Centre::myLocation(), Centre::fixed(0, 0));
  EXPECT_NE(Centre::fixed(1, 2), Centre::fixed(2, 1));
  EXPECT_EQ(Centre::fixed(-0.0, 2), Centre::fixed(0.0, 2));

  QelInternetOptions a, b;
  a.centre = Centre::myLocation();
  b.centre = Centre::fixed(0, 0);
  std::unordered_set<QelInternetOptions> set = {a, b, QelInternetOptions{}, a};
  EXPECT_EQ(set.size(), 3u);
  QelInternetOptions zero, negativeZero;
  zero.centre = Centre::fixed(0.0, 1);
  negativeZero.centre = Centre::fixed(-0.0, 1);
  // The two zeros compare equal but differ in their bits, so hashing raw bytes would break the
  // rule that equal keys have equal hashes.
  EXPECT_EQ(std::hash<QelInternetOptions>()(zero), std::hash<QelInternetOptions>()(negativeZero));
}

TEST(InternetOptions, UrlTemplate) {
  EXPECT_EQ(customTemplate("https://x.example/{lat}").urlTemplate(), "https://x.example/{lat}");
  EXPECT_EQ(customTemplate(std::nullopt).urlTemplate(), "");
  // The service name is matched with case, so "Custom" counts as unknown. Unset and unknown names
  // fall back to the built-in template even when a url is present.
  for (std::optional<std::string> service :
       {std::optional<std::string>(), std::optional<std::string>("norway"),
        std::optional<std::string>("Custom"), std::optional<std::string>("adsbLol")}) {
    QelInternetOptions o;
    o.service = service;
    o.url = "https://mine.example/{lat}";
    EXPECT_EQ(o.urlTemplate(), QelInternetOptions::kBuiltInAircraftTemplate);
  }
}

TEST(InternetOptions, PointUrl) {
  struct Row {
    const char* what;
    QelInternetOptions options;
    double latitude, longitude;
    std::string path;  // "<none>" when there is no URL
  };
  // The radius is held between 1 and 250, and a missing one becomes 50. NaN must give 1, though it
  // compares false with both bounds and would pass through a plain std::clamp. Whole radii print
  // without decimals, while 12.5 keeps its fraction. Coordinates are rounded to four decimals, so
  // 179.99996 turns into 180.0000 and -0.00004 keeps its sign as -0.0000. Non-finite coordinates
  // give no URL. In custom templates each occurrence of a placeholder is filled, and an unknown
  // one such as {alt} leaves no URL.
  const Row rows[] = {
      {"built-in, default radius", adsbOptions(std::nullopt), 59.91234567, -10.5,
       "/v2/point/59.9123/-10.5000/50"},
      {"radius below one", adsbOptions(0.5), 1, 2, "/v2/point/1.0000/2.0000/1"},
      {"radius zero", adsbOptions(0), 1, 2, "/v2/point/1.0000/2.0000/1"},
      {"radius negative", adsbOptions(-5), 1, 2, "/v2/point/1.0000/2.0000/1"},
      {"radius NaN", adsbOptions(std::nan("")), 1, 2, "/v2/point/1.0000/2.0000/1"},
      {"radius above 250", adsbOptions(300), 1, 2, "/v2/point/1.0000/2.0000/250"},
      {"radius infinite", adsbOptions(INFINITY), 1, 2, "/v2/point/1.0000/2.0000/250"},
      {"fractional radius", adsbOptions(12.5), 1, 2, "/v2/point/1.0000/2.0000/12.5"},
      {"whole radius", adsbOptions(100), 1, 2, "/v2/point/1.0000/2.0000/100"},
      {"rounded coordinates", adsbOptions(50), -0.00004, 179.99996,
       "/v2/point/-0.0000/180.0000/50"},
      {"custom, upper-case scheme",
       customTemplate("HTTPS://mine.example/q?lat={lat}&lon={lon}&r={radius}&lat2={lat}"), 1.5,
       -2.25, "/q?lat=1.5000&lon=-2.2500&r=50&lat2=1.5000"},
      {"custom, no placeholders", customTemplate("https://mine.example/all.json"), 1, 2,
       "/all.json"},
      {"custom, http", customTemplate("http://mine.example/{lat}"), 1, 2, "<none>"},
      {"custom, no host", customTemplate("https:///v2/{lat}"), 1, 2, "<none>"},
      {"custom, not a URL", customTemplate("mine.example/{lat}"), 1, 2, "<none>"},
      {"custom, unknown placeholder left", customTemplate("https://mine.example/{alt}"), 1, 2,
       "<none>"},
      {"custom, blank inside", customTemplate("https://mine.example/a b"), 1, 2, "<none>"},
      {"custom, empty template", customTemplate(std::nullopt), 1, 2, "<none>"},
      {"custom, placeholder in host", customTemplate("https://{lat}/x"), 1, 2, "/x"},
      {"NaN latitude", adsbOptions(50), std::nan(""), 2, "<none>"},
      {"infinite longitude", adsbOptions(50), 1, -INFINITY, "<none>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(pathOf(row.options.pointUrl(row.latitude, row.longitude)), row.path);
  }
  // pathOf drops scheme and host, so the built-in address is compared in full once here.
  EXPECT_EQ(adsbOptions(std::nullopt).pointUrl(59.91234567, -10.5),
            "https://api.adsb.lol/v2/point/59.9123/-10.5000/50");
}

TEST(InternetOptions, CallsignCheck) {
  struct Row {
    const char* text;
    bool valid;
  };
  // Nine characters pass and ten fail; at most one hyphen is allowed, with text on both sides of
  // it. The literal with the non-ASCII letter is split because a hex escape takes in all hex
  // digits that follow, and the C and A of CALL would be read as part of it.
  const Row rows[] = {
      {"N0CALL", true},       {"n0call-15", true},    {"AB1CDE-XY", true},
      {"ABCDEFGHI", true},    {"A-1", true},          {"N0CALL-100", false},
      {"ABCDEFGHIJ", false},  {"N0CALL--1", false},   {"N0 CALL", false},
      {"N0CALL-", false},     {"-7", false},          {"", false},
      {"-", false},           {"N0-CA-LL", false},    {"N\xC3\x98" "CALL", false},
      {"N0CALL\n", false},    {"N0_CALL", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(qelIsValidAprsCallsign(row.text), row.valid);
  }
}

TEST(InternetOptions, LoginCallsign) {
  QelInternetOptions o;
  // An unset or invalid callsign logs in under the same name the APRS defaults use; a valid one is
  // sent in upper case.
  EXPECT_EQ(o.loginCallsign(), "TOLVANE");
  o.callsign = "n0call-15";
  EXPECT_EQ(o.loginCallsign(), "N0CALL-15");
  o.callsign = "n0 call";
  EXPECT_EQ(o.loginCallsign(), "TOLVANE");
}

TEST(InternetOptions, HttpsUrlCheck) {
  struct Row {
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {"https://feeds.example.org/vp.pb", true},
      {" \thttps://feeds.example.org/vp.pb\t ", true},
      {"HTTPS://feeds.example.org/vp.pb", true},
      {"HtTpS://feeds.example.org:8443/a?b=c#d", true},
      {"https://feeds.example.org/vp.pb\n", false},
      {"\nhttps://feeds.example.org/vp.pb", false},
      {"http://feeds.example.org/vp.pb", false},
      {"ftp://feeds.example.org/vp.pb", false},
      {"https://", false},
      {"https:///vp.pb", false},
      {"https:feeds.example.org", false},
      {"feeds.example.org/vp.pb", false},
      {"https://feeds.example.org/a b", false},
      {"", false},
      {"   ", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(qelIsValidHttpsUrl(row.text), row.valid);
  }
}

TEST(InternetOptions, TrimmedUrls) {
  QelInternetOptions o;
  EXPECT_EQ(o.trimmedUrl(), std::nullopt);
  EXPECT_EQ(o.trimmedStaticUrl(), std::nullopt);
  o.url = " \thttps://a.example/vp.pb \t";
  o.staticUrl = " \t ";
  EXPECT_EQ(o.trimmedUrl(), "https://a.example/vp.pb");
  // A field holding only blanks counts as unset, not as an empty string.
  EXPECT_EQ(o.trimmedStaticUrl(), std::nullopt);
  o.staticUrl = "\thttps://a.example/gtfs.zip\n";
  // The newline survives trimming, in line with the URL check, which refuses it.
  EXPECT_EQ(o.trimmedStaticUrl(), "https://a.example/gtfs.zip\n");
}

TEST(InternetOptionsJson, EmptyOptionsAndCentres) {
  // Unset fields are left out of the JSON, not written as null.
  EXPECT_EQ(qelInternetOptionsToJson(QelInternetOptions{}).jsonText(), "{}");
  EXPECT_EQ(qelInternetOptionsFromJson(*QelJsonValue::parse("{}")), QelInternetOptions{});

  QelInternetOptions here, there;
  here.centre = Centre::myLocation();
  there.centre = Centre::fixed(59.9, 10.75);
  EXPECT_EQ(qelInternetOptionsToJson(here).jsonText(), R"({"centre":{"myLocation":{}}})");
  EXPECT_EQ(qelInternetOptionsToJson(there).jsonText(),
            R"({"centre":{"fixed":{"latitude":59.9,"longitude":10.75}}})");

  struct Row {
    const char* text;
    std::optional<Centre> centre;
  };
  // Reading is more lenient than writing: key order is free, unknown keys are skipped, and a null
  // centre means none.
  const Row readable[] = {
      {R"({"centre":{"myLocation":{}}})", Centre::myLocation()},
      {R"({"centre":{"myLocation":{"ignored":1}}})", Centre::myLocation()},
      {R"({"centre":{"fixed":{"longitude":-3,"latitude":51.5,"altitude":9}}})",
       Centre::fixed(51.5, -3)},
      {R"({"centre":{"fixed":{"latitude":1,"longitude":2},"other":true}})", Centre::fixed(1, 2)},
      {R"({"centre":null,"unknown":[1]})", std::nullopt},
  };
  for (const auto& row : readable) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(qelInternetOptionsFromJson(*QelJsonValue::parse(row.text)).centre, row.centre);
  }
}

TEST(InternetOptionsJson, OptionsThatDoNotDecode) {
  const std::string keys = "Invalid number of keys found, expected one.";
  struct Row {
    const char* text;
    std::string message;  // empty: any message
  };
  // Exactly one known centre key must be present; unknown ones don't count, so "other" alone fails
  // here although it is accepted beside "fixed". Values are not converted between types, so "100"
  // is no radius, and 1e999 is refused because it exceeds the range of a double.
  const Row rows[] = {
      {R"({"centre":{}})", keys},
      {R"({"centre":{"other":{}}})", keys},
      {R"({"centre":{"myLocation":{},"fixed":{"latitude":1,"longitude":2}}})", keys},
      {R"({"centre":{"fixed":{"latitude":1}}})", ""},
      {R"({"centre":{"fixed":{"latitude":"1","longitude":2}}})", ""},
      {R"({"centre":{"fixed":[1,2]}})", ""},
      {R"({"centre":{"myLocation":true}})", ""},
      {R"({"centre":{"myLocation":null}})", ""},
      {R"({"centre":"myLocation"})", ""},
      {R"({"radiusKm":"100"})", ""},
      {R"({"radiusNm":true})", ""},
      {R"({"radiusNm":1e999})", ""},
      {R"({"callsign":42})", ""},
      {R"({"showsRegistrations":"yes"})", ""},
      {R"({"service":{}})", ""},
      {R"([])", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      qelInternetOptionsFromJson(*QelJsonValue::parse(row.text));
      // Records the failure without leaving the loop, so the remaining rows still run. An
      // exception of another type isn't caught here and fails the test.
      ADD_FAILURE() << "decoded";
    } catch (const QelJsonDecodeError& error) {
      if (!row.message.empty()) {
        EXPECT_EQ(error.what(), row.message);
      }
    }
  }
}

TEST(InternetSourceInfo, EqualityCoversEveryField) {
  QelInternetSourceInfo a;
  EXPECT_EQ(a.bytesReceived, 0);
  QelInternetSourceInfo b = a;
  EXPECT_EQ(a, b);
  b.rateMeasured = QelDate::fromUnixSeconds(1);
  EXPECT_NE(a, b);
  // Resetting b leaves the note as the sole difference, so the next inequality can't come from
  // rateMeasured.
  b = a;
  b.note = "Paused";
  EXPECT_NE(a, b);
}

TEST(InternetChoices, ServersPresetsAndNewSources) {
  EXPECT_EQ(qelAprsIsServerTitle(QelAprsIsServer::rotate),
            "Nearest (" + std::string(qelAprsIsServerHost(QelAprsIsServer::rotate)) + ")");
  EXPECT_EQ(qelAprsIsServerTitle(QelAprsIsServer::europe), "Europe and Africa");
  EXPECT_EQ(qelAprsIsServerTitle(QelAprsIsServer::oceania), "Australia and New Zealand");
  // Looping over the enum's string table brings a newly listed server under this check without an
  // edit here.
  for (const auto& [server, raw] : QelEnumStrings<QelAprsIsServer>::values)
    EXPECT_FALSE(qelAprsIsServerHost(server).empty()) << raw;

  for (const auto& [preset, raw] : QelEnumStrings<QelTransitPreset>::values) {
    EXPECT_TRUE(qelIsValidHttpsUrl(qelTransitPresetVehiclePositionsUrl(preset)));
    EXPECT_TRUE(qelIsValidHttpsUrl(qelTransitPresetStaticUrl(preset)));
    EXPECT_TRUE(qelTransitPresetVehiclePositionsUrl(preset).ends_with(
        "/TMGTFSRealTimeWebService/vehicle/vehiclepositions.pb"));
    EXPECT_TRUE(qelTransitPresetStaticUrl(preset).ends_with("/google_transit_feed/google_transit.zip"));
    QelInternetOptions chosen;
    chosen.url = std::string(qelTransitPresetVehiclePositionsUrl(preset));
    // The preset is recognised from the url alone, as nothing else is set in chosen. Two presets
    // with the same vehicle positions URL could not be told apart and would fail here.
    EXPECT_EQ(qelTransitPresetOf(chosen), preset);
    chosen.url = "https://other.example/vp.pb";
    EXPECT_EQ(qelTransitPresetOf(chosen), std::nullopt);
  }

  const auto aprs = qelInternetSourceStart(QelInternetFeed::aprsIs);
  EXPECT_EQ(aprs.name, "APRS-IS");
  EXPECT_EQ(aprs.port, 14580);
  EXPECT_EQ(aprs.host, qelAprsIsServerHost(QelAprsIsServer::rotate));
  const auto ais = qelInternetSourceStart(QelInternetFeed::aisStream);
  EXPECT_EQ(ais.name, "Norwegian Coastal Administration");
  EXPECT_EQ(ais.port, 5631);
  EXPECT_EQ(ais.options.service, "norway");
  const auto adsb = qelInternetSourceStart(QelInternetFeed::adsbJson);
  EXPECT_EQ(adsb.port, 443);
  EXPECT_EQ(adsb.options.centre, Centre::myLocation());
  // Ties the host shown for the source to the one in the built-in template, so changing either
  // alone fails. The closing slash stops a longer host name from matching as a prefix.
  EXPECT_TRUE(adsb.options.pointUrl(1, 2)->starts_with("https://" + adsb.host + "/"));
  const auto transit = qelInternetSourceStart(QelInternetFeed::gtfsRealtime);
  // Name and host start blank for transit, but the port is already set.
  EXPECT_EQ(transit.name, "");
  EXPECT_EQ(transit.host, "");
  EXPECT_EQ(transit.port, 443);
  const auto ogn = qelInternetSourceStart(QelInternetFeed::ogn);
  EXPECT_EQ(ogn.name, "Open Glider Network");
  EXPECT_EQ(ogn.port, 14580);
  // The feed's defaults leave the centre unset; starting a source fills it in.
  EXPECT_EQ(ogn.options.centre, Centre::myLocation());
  EXPECT_EQ(ogn.options.showsRegistrations, true);
}

}  // namespace internet_options_test
