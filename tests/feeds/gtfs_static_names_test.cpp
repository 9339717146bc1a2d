// The GTFS static names: the tables read from Python-made ZIP files (folders, a byte-order mark,
// CR LF), the CSV rules as a table, the per-column rules, the look-up and the cache file's JSON.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/json_decode_error.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "feeds/transit/decoders/zip_reader.h"
#include "tests/support/zip_writer.h"

namespace gtfs_static_names_test {

using Names = QelGtfsStaticNames;
using Row = Names::Row;

// Checks how the routes, trips and agencies in a zipped static feed become look-up tables, and how
// these tables are stored as JSON and read back. Archives come from stored files through fixture
// or are packed on the spot by parseTables, and both kinds go through parse, which adds the same
// URL, download time and etag. The CSV rules are first tested on csvRows with whole texts; csvRows
// then serves as the reference for tables that are read piece by piece as they inflate.
const QelDate kDownloaded = QelDate::fromReferenceSeconds(752'000'000.25);

// Binary mode keeps the archive's bytes as they are. A file that cannot be opened gives an empty
// string here, so the error shows up only in the parsing.
std::string fixture(const char* name) {
  std::ifstream in(std::string(QEL_TEST_SOURCE_DIR) + "/tests/data/gtfs/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Names parse(const std::string& zip) { return Names::parse(zip, "https://example.org/gtfs.zip", kDownloaded, "\"e1\"", {}); }

// A table that is not given is left out of the archive altogether, which is a different case from
// a file without rows.
Names parseTables(std::string routes, std::optional<std::string> trips = {}, std::optional<std::string> agency = {}) {
  QelZipWriter zip;
  zip.add("routes.txt", routes);
  if (trips) zip.add("trips.txt", *trips);
  if (agency) zip.add("agency.txt", *agency);
  return parse(zip.finish());
}

TEST(GtfsStaticNames, ReadsTheTablesOfPythonMadeArchivesAlike) {
  const Names folder = parse(fixture("folder.zip"));  // in "feed/", BOM, CR LF
  const Names root = parse(fixture("root.zip"));
  const Names zip64 = parse(fixture("zip64.zip"));
  // Whole objects can be compared because parse gives each the same URL, time and etag, so a
  // difference can only come from the tables.
  EXPECT_EQ(folder, root);
  EXPECT_EQ(zip64, root);

  ASSERT_EQ(root.routes().size(), 2u);
  const auto& r1 = root.routes().at("R1");
  EXPECT_EQ(r1.agencyId, "A1");
  EXPECT_EQ(r1.shortName, "12");
  EXPECT_EQ(r1.longName, "Harbour \xE2\x80\x93 Airport");
  EXPECT_EQ(r1.description, "Express");
  EXPECT_EQ(r1.type, 3);
  EXPECT_EQ(r1.color, "FF8800");
  EXPECT_EQ(r1.textColor, "FFFFFF");
  const auto& r2 = root.routes().at("R2");
  EXPECT_EQ(r2.longName, "Line M4, \"Night\"");
  EXPECT_EQ(r2.description, std::nullopt);
  EXPECT_EQ(r2.type, 1);
  EXPECT_EQ(r2.color, std::nullopt);
  // The members are the route, the headsign, the short name and the direction. The direction 0 is
  // a value and must not be read as absent.
  EXPECT_EQ(root.trips().at("T2"), (Names::Trip{"R2", "North", "N4", 0}));
  EXPECT_EQ(root.trips().at("T1").shortName, std::nullopt);
  EXPECT_EQ(root.agencies().at("A2"), "Metro");
  EXPECT_EQ(root.url, "https://example.org/gtfs.zip");
  EXPECT_EQ(root.downloaded, kDownloaded);
  EXPECT_EQ(root.etag, "\"e1\"");
}

TEST(GtfsStaticNames, CsvRowsFollowTheQuotingAndLineRules) {
  const struct {
    const char* name;
    // In the malformed UTF-8 case a CR splits the three bytes of a euro sign. Dropping the CR
    // first would join them into a valid character; repairing first turns each of the three into a
    // replacement character, which is what the row expects.
    std::string text;
    // The first line supplies the keys and gives no row itself. For "a\r1\n" the CR is dropped
    // without ending the line, so the whole text is the header "a1" and no rows remain.
    std::vector<Row> rows;
  } cases[] = {
      {"quoted comma, line feed and quote", "a,b\n\"x,\ny\"\"z\",2\n", {{{"a", "x,\ny\"z"}, {"b", "2"}}}},
      {"quote inside a field opens quoting", "a\nab\"c,d\"e\n", {{{"a", "abc,de"}}}},
      {"CR dropped outside quotes, kept inside", "a,b\r\n1\r,\"2\r\"\r\n", {{{"a", "1"}, {"b", "2\r"}}}},
      {"lone CR ends nothing", "a\r1\n", {}},
      {"empty line skipped", "a,b\n1,2\n\n3,4\n", {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}}},
      {"short row lacks trailing columns", "a,b,c\n1\n", {{{"a", "1"}}}},
      {"long row drops extra fields", "a\n1,2\n", {{{"a", "1"}}}},
      {"repeated column: the later wins", "a,a\n1,2\n", {{{"a", "2"}}}},
      {"header trimmed, values not", " a\t,b\n 1 ,2\n", {{{"a", " 1 "}, {"b", "2"}}}},
      {"last line without line feed", "a\n1", {{{"a", "1"}}}},
      {"quote at the very end", "a\n\"1\"", {{{"a", "1"}}}},
      {"byte-order mark dropped", "\xEF\xBB\xBF" "a\n1\n", {{{"a", "1"}}}},
      {"malformed UTF-8 repaired before cutting", "a\n\xE2\r\x82\xAC\n", {{{"a", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}}},
      {"a line of one comma is a row", "a,b\n,\n", {{{"a", ""}, {"b", ""}}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names::csvRows(c.text), c.rows) << c.name;
}

TEST(GtfsStaticNames, ColumnsAreReadByTheirOwnRules) {
  const Names names = parseTables(
      "route_type,route_id,route_color,route_short_name\n"
      " 3,R1, ff8800 ,\t\n"
      "+3,R2,#abc,X\n"
      "-2,R3,,\n"
      "3x,R4,,\n"
      "1,,,skipped\n"
      "4,R2,,later\n",
      "trip_id,route_id,direction_id,trip_headsign\n"
      "T1,,1, \n"
      ",R1,0,skipped\n",
      "agency_name,agency_url\n"
      " Solo ,x\n"
      " ,blank\n");
  // Seven lines less the header give six rows: the one without a route id is skipped and the two
  // for R2 count once, which leaves four.
  EXPECT_EQ(names.routes().size(), 4u);
  // The type is read without trimming, so " 3" is no number, while the color in the same row is
  // trimmed and put in capitals.
  EXPECT_EQ(names.routes().at("R1").type, std::nullopt);
  EXPECT_EQ(names.routes().at("R1").color, "FF8800");
  EXPECT_EQ(names.routes().at("R1").shortName, std::nullopt);
  // The later of the two R2 rows wins and nothing of the earlier one remains, neither its short
  // name X nor its color.
  EXPECT_EQ(names.routes().at("R2"), (Names::Route{.shortName = "later", .type = 4}));
  EXPECT_EQ(names.routes().at("R3").type, -2);
  EXPECT_EQ(names.routes().at("R4").type, std::nullopt);
  ASSERT_EQ(names.trips().size(), 1u);
  // A trip needs its own id but not a route: the empty route id stays as empty text, while the
  // blank headsign becomes absent.
  EXPECT_EQ(names.trips().at("T1"), (Names::Trip{"", std::nullopt, std::nullopt, 1}));
  // Without an agency_id column the key is empty for every row. The row with the blank name has to
  // be skipped, or it would compete with Solo for that key.
  EXPECT_EQ(names.agencies(), (Names::Agencies{{"", "Solo"}}));

  // trips.txt and agency.txt may be missing; routes.txt may not, and then nothing is read.
  const Names bare = parseTables("route_id\nR1\n");
  EXPECT_TRUE(bare.trips().empty() && bare.agencies().empty());
  QelZipWriter noRoutes;
  noRoutes.add("trips.txt", "trip_id,route_id\nT1,R1\n");
  try {
    parse(noRoutes.finish());
    FAIL() << "no error";
  } catch (const QelGtfsStaticError& e) {
    EXPECT_EQ(e, QelGtfsStaticError::missingFile("routes.txt"));
  }
  // Data that is no archive fails in the ZIP reader, with that reader's error type and not the one
  // for a missing table.
  EXPECT_THROW(parse("not a zip at all, not even close"), QelZipReader::ZipError);
}

TEST(GtfsStaticNames, TablesReadAsTheyInflateGiveWhatTheWholeTextGives) {
  // Quotes, line ends and UTF-8 sequences, good and bad, across the boundary of two pieces of the
  // inflated entry, at every offset.
  const std::string tricky = "R1,\"a\"\"b,\r\nc\"\r\nR2,\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\nR3,\xE2\x82x\xF0\x9F\r\nR4,\"\"\n";
  for (size_t shift = 1; shift < tricky.size(); ++shift) {
    // Places the tricky text so that the end of the first piece falls shift bytes into it; the
    // loop thus cuts it once at every inner position.
    const size_t start = QelZipReader::kChunkBytes - shift;
    std::string routes = "\xEF\xBB\xBFroute_id,route_long_name\n";
    // A filler row takes at most ten bytes while its number has up to six digits, so the text
    // cannot pass start. If it did, the unsigned subtraction on the next line would wrap round to
    // a huge count.
    for (int i = 0; routes.size() + 10 < start; ++i) routes += "P" + std::to_string(i) + ",x\n";
    // Line feeds fill the gap to the exact byte. Empty lines are skipped, so they add no routes.
    routes.append(start - routes.size(), '\n');
    routes += tricky;
    const Names names = parseTables(routes);
    // csvRows gets the whole text at once and so knows no boundary. It keeps the empty name of R4
    // as empty text where the table has no value, hence the conversion below.
    const auto rows = Names::csvRows(routes);
    ASSERT_EQ(names.routes().size(), rows.size()) << shift;
    for (const auto& row : rows) {
      const auto& name = row.at("route_long_name");
      EXPECT_EQ(names.routes().at(row.at("route_id")).longName,
                name.empty() ? std::nullopt : std::optional<std::string>(name))
          << shift << " " << row.at("route_id");
    }
    // A check against a fixed value, in case both ways of reading are wrong alike. The CR stays
    // because it is inside the quotes.
    EXPECT_EQ(names.routes().at("R1").longName, "a\"b,\r\nc");
  }
}

TEST(GtfsStaticNames, ARowMayTakeAMegabyteWhateverTheTableTakes) {
  std::string many = "route_id,route_short_name\n";
  // 5 << 18 is 1,310,720 bytes, a quarter more than the 1 << 20 = 1,048,576 of the long fields
  // below, so a limit applied to the whole table would fail here.
  for (int i = 0; many.size() < (size_t(5) << 18); ++i) many += "R" + std::to_string(i) + ",x\n";
  EXPECT_GT(parseTables(many).routes().size(), 100'000u) << "a table past the limit of a row";
  // The three lines are long in different ways: one plain field, one field of quoted commas, and
  // fields that are all empty, where no single field is long and the line as a whole has to be
  // measured.
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"one long field", "R1," + std::string(size_t(1) << 20, 'x')},
      {"one long quoted field", "R1,\"" + std::string(size_t(1) << 20, ',') + "\""},
      {"a million empty fields", std::string(size_t(1) << 20, ',')},
  };
  for (const auto& c : cases) {
    try {
      // The long line comes after a large table of short rows, so the measure has to start afresh
      // with each row and still catch the last one.
      parseTables(many + c.line + "\n");
      FAIL() << c.name;
    } catch (const QelGtfsStaticError& e) {
      EXPECT_EQ(e, QelGtfsStaticError::lineTooLong("routes.txt")) << c.name;
      EXPECT_EQ(e.description(), "The static feed's routes.txt has a line longer than 1 MB");
    }
  }
}

TEST(GtfsStaticNames, LookUpFindsRoutesByIdShortNameOrTrip) {
  const Names names = parseTables("route_id,route_short_name\nR1,12\nR2,M4\n",
                                  "trip_id,route_id\nT1,R1\nT9,R404\n");
  // Gives the short name of the matched route and the route id of the matched trip, with "-" where
  // nothing matched and "?" for a route without a short name.
  const auto find = [&](std::optional<std::string> route, std::optional<std::string> trip) {
    const auto match = names.lookup(route, trip);
    return std::make_pair(match.route ? match.route->shortName.value_or("?") : "-",
                          match.trip ? match.trip->routeId : "-");
  };
  EXPECT_EQ(find("R1", std::nullopt), std::make_pair(std::string("12"), std::string("-")));
  EXPECT_EQ(find("M4", std::nullopt), std::make_pair(std::string("M4"), std::string("-")));
  EXPECT_EQ(find(std::nullopt, "T1"), std::make_pair(std::string("12"), std::string("R1")));
  EXPECT_EQ(find("R2", "T1"), std::make_pair(std::string("M4"), std::string("R1")));
  // An unknown route id does not end the search: the trip T1 still leads to R1.
  EXPECT_EQ(find("nope", "T1"), std::make_pair(std::string("12"), std::string("R1")));
  // The trip is found although its route R404 is not in the table, so the two halves of a match
  // can be present independently.
  EXPECT_EQ(find(std::nullopt, "T9"), std::make_pair(std::string("-"), std::string("R404")));
  EXPECT_EQ(find(std::nullopt, std::nullopt), std::make_pair(std::string("-"), std::string("-")));
}

TEST(GtfsStaticNames, TheCacheJsonReadsBackAndRequiresItsKeys) {
  const Names names = parse(fixture("root.zip"));
  const std::string json = names.jsonText();
  const auto parsed = QelJsonValue::parse(json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(Names::fromJson(*parsed), names);
  EXPECT_EQ(Names::fromJsonText(json), names);
  // The quarter of a second is exact in binary, so the time can be compared for equality after its
  // way through text.
  EXPECT_EQ(parsed->find("downloaded")->doubleValue(), 752'000'000.25);
  EXPECT_EQ(parsed->find("lastModified"), nullptr);  // absent values are left out, never null
  EXPECT_EQ(parsed->find("etag")->text(), "\"e1\"");

  // The one-pass reading of the text and the value tree agree, the other forms included.
  const struct {
    const char* json;
    // Unknown keys are ignored, a null etag counts as absent, and of a repeated key the later
    // wins. A missing downloaded or agencies, a trip without a route id, a type that is not a
    // whole number and text after the closing brace each make the document fail.
    bool decodes;
  } cases[] = {
      {R"({"url":"u","downloaded":1.5,"routes":{},"trips":{},"agencies":{}})", true},
      {R"({"url":"u","downloaded":1,"routes":{"R":{"type":3,"zz":1}},"trips":{"T":{"routeId":"R"}},"agencies":{"":"A"},"new":0})", true},
      {R"( { "url" : "\u00e9" , "downloaded" : 2e3 , "etag" : null , "routes" : { "R" : { "color" : "A\"B" , "color" : "C" } } ,
           "trips" : { "T" : { "routeId" : "R" , "directionId" : 1 } } , "agencies" : { } , "agencies" : { "x" : "y" } } )", true},
      {R"({"url":"u","routes":{},"trips":{},"agencies":{}})", false},
      {R"({"url":"u","downloaded":"x","routes":{},"trips":{},"agencies":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{},"trips":{"T":{}},"agencies":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{},"trips":{"T":{"routeId":null}},"agencies":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{"R":{"type":"3"}},"trips":{},"agencies":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{"R":{"type":1.5}},"trips":{},"agencies":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{},"trips":{}})", false},
      {R"({"url":"u","downloaded":1,"routes":{},"trips":{},"agencies":{}} x)", false},
      {R"([])", false},
  };
  for (const auto& c : cases) {
    std::optional<Names> tree;
    try {
      // The tree stays empty both when the text is not JSON and when the JSON lacks what the names
      // need, which is reported by an exception.
      if (const auto value = QelJsonValue::parse(c.json)) tree = Names::fromJson(*value);
    } catch (const QelJsonDecodeError&) {
    }
    EXPECT_EQ(tree.has_value(), c.decodes) << c.json;
    // fromJsonText reports failure by an empty result, so this one comparison covers the verdict
    // as well as the content.
    EXPECT_EQ(Names::fromJsonText(c.json), tree) << c.json;
  }
  // Refers to the third case by its position, so a row inserted ahead of it in the table would
  // change what is checked here.
  const auto repeated = Names::fromJsonText(cases[2].json);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->url, "\xC3\xA9");
  EXPECT_EQ(repeated->routes().at("R").color, "C");
  EXPECT_EQ(repeated->agencies(), (Names::Agencies{{"x", "y"}}));
}

}  // namespace gtfs_static_names_test
