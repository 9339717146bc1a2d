/*
 * Exercises the airport directory from JSON text up to the asynchronous cache in front of it. The
 * first tests parse a small fixture and check lookups, equality and hashing; the next read the
 * shipped resource and then temporary folders holding damaged or competing files. The cache tests
 * replace the reader with one that can be held back, so that callers can be added while a load is
 * certainly under way. Results reach those callers through the main thread's event loop, which the
 * tests must pump themselves.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/airport_directory.h"
#include "common/bundled_resource.h"
#include "common/qt/airport_directory_cache.h"
#include "tests/support/qt_application.h"

namespace airport_directory_test_detail {

namespace fs = std::filesystem;
using Airport = QelAirportDirectory::Airport;
using Directory = std::shared_ptr<const QelAirportDirectory>;

// One good feature of each kind, the malformed ones that must be skipped, and codes claimed twice.
constexpr std::string_view kFixture = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","properties":{"IDENT":"SFO","ICAO_ID":"KSFO","NAME":"San Francisco Intl",
   "SERVCITY":"San Francisco","STATE":"CA"},
   "geometry":{"type":"Point","coordinates":[-122.375,37.619,13]}},
 {"properties":{"IDENT":"0Q9","ICAO_ID":"","SERVCITY":7,"STATE":null},
   "geometry":{"coordinates":[-122.1,37.5]}},
 {"properties":{"NAME":"No ident"},"geometry":{"coordinates":[1,2]}},
 {"properties":{"IDENT":7},"geometry":{"coordinates":[1,2]}},
 {"properties":{"IDENT":"NOGEO"}},
 {"properties":{"IDENT":"ONE"},"geometry":{"coordinates":[1]}},
 {"properties":{"IDENT":"STR"},"geometry":{"coordinates":["1","2"]}},
 {"geometry":{"coordinates":[1,2]}},
 "not a feature",
 {"properties":{"IDENT":"KSFO","NAME":"Later ident KSFO"},"geometry":{"coordinates":[0,0]}},
 {"properties":{"IDENT":"DUP","ICAO_ID":"SFO","NAME":"First DUP"},"geometry":{"coordinates":[0,0]}},
 {"properties":{"IDENT":"DUP","NAME":"Second DUP"},"geometry":{"coordinates":[0,0]}},
 {"properties":{"IDENT":"EGLL","ICAO_ID":"EGLL","NAME":"Heathrow"},
   "geometry":{"coordinates":[-0.4614,51.4775]}}
]})";

// Turns a miss into "-" so that tables can state hits and misses as plain text. The directory must
// not be null.
std::string nameOf(const Directory& d, std::string_view code) {
  const std::optional<Airport> a = d->airport(code);
  return a ? a->name : "-";
}

// mkdtemp replaces the X characters in place, so the string must be writable, and afterwards it
// holds the name of the folder created. The caller removes that folder.
fs::path makeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "tolvane-airports-XXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// The temporary stream closes at the end of the statement, so the bytes can be read back once this
// returns.
void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened yields an empty string, so callers that need the content must check
// for that.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the main thread's events until `done` holds (or a generous deadline passes).
template <typename Done>
bool runEventsUntil(Done done) {
  // Turns a result that does not arrive into a false return instead of a hang. The condition is
  // tested before the deadline, so a result that came in during the last round still counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(AirportDirectory, ParsesFeaturesAndSkipsMalformedOnes) {
  const Directory d = QelAirportDirectory::parse(kFixture);
  ASSERT_TRUE(d);

  // The fixture lists longitude first, as GeoJSON does, while Airport takes latitude first; the
  // third coordinate, 13, is dropped.
  const Airport sfo{"SFO", "KSFO", "San Francisco Intl", "San Francisco", "CA", 37.619, -122.375};
  EXPECT_EQ(d->airport("SFO"), sfo);
  EXPECT_EQ(d->airport("KSFO"), sfo);
  // Empty ICAO indicator is none; a missing name is the identifier; mistyped members are missing.
  const Airport q{"0Q9", std::nullopt, "0Q9", std::nullopt, std::nullopt, 37.5, -122.1};
  EXPECT_EQ(d->airport("0Q9"), q);

  // The entry "7" makes sure that a numeric IDENT is not turned into text and stored.
  for (const char* skipped : {"NOGEO", "ONE", "STR", "7"})
    EXPECT_EQ(d->airport(skipped), std::nullopt) << skipped;
  EXPECT_EQ(nameOf(d, "EGLL"), "Heathrow");  // features after the bad ones still load
}

TEST(AirportDirectory, LooksUpCodesWithTheFirstClaimWinningAndTheKFallback) {
  const Directory d = QelAirportDirectory::parse(kFixture);
  ASSERT_TRUE(d);
  const struct {
    const char* code;
    const char* name;
  } cases[] = {
      {"KSFO", "San Francisco Intl"},  // an earlier ICAO claim beats a later identifier
      {"SFO", "San Francisco Intl"},   // an earlier identifier beats a later ICAO claim
      {"DUP", "First DUP"},            // the first of two equal identifiers
      {"K0Q9", "0Q9"},                 // four letters starting with K: the three-letter code
      {"0q9", "-"},                    // case matters
      {"k0Q9", "-"},
      {"KSFOX", "-"},                  // five letters: no fallback
      {"X0Q9", "-"},                   // four letters not starting with K
      {" SFO", "-"},                   // no trimming
      {"", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(d, c.code), c.name) << c.code;
}

TEST(AirportDirectory, RefusesFilesOfTheWrongShape) {
  for (const char* bad : {"", "not json", "[]", "{}", R"({"features":{}})",
                          R"({"features":"x"})", R"({"features":[]} trailing)"})
    EXPECT_FALSE(QelAirportDirectory::parse(std::string_view(bad))) << bad;

  // An empty feature list is a valid directory, not a failure: the pointer is set and lookups
  // simply miss.
  const Directory empty = QelAirportDirectory::parse(std::string_view(R"({"features":[]})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->airport("SFO"), std::nullopt);
}

TEST(AirportDirectory, EqualAirportsHashAlikeAndEveryFieldCounts) {
  const Airport a{"SFO", "KSFO", "San Francisco", "San Francisco", "CA", 37.6, -122.4};
  const std::hash<Airport> hash;
  EXPECT_EQ(hash(a), hash(Airport(a)));
  // One copy for each of the seven fields, and an eighth in which two fields trade their texts.
  std::vector<Airport> changed(8, a);
  changed[0].ident = "SFX";
  changed[1].icao.reset();
  changed[2].name = "SF";
  changed[3].city.reset();
  changed[4].state = "NV";
  changed[5].latitude = 37.7;
  changed[6].longitude = -122.3;
  // City must take the state's text first, because the next line overwrites it. The result is city
  // "CA" and state "San Francisco".
  changed[7].city = changed[7].state;  // same texts, other fields
  changed[7].state = "San Francisco";
  for (size_t i = 0; i < changed.size(); ++i) {
    EXPECT_NE(changed[i], a) << i;
    // Unequal values may in general share a hash. For these fixed values a difference is demanded,
    // which shows that each field, and its position, feeds the hash.
    EXPECT_NE(hash(changed[i]), hash(a)) << i;
  }
}

TEST(AirportDirectory, ReadsTheShippedResource) {
  const Directory d = QelAirportDirectory::readResource();
  ASSERT_TRUE(d);
  for (const char* code : {"KSFO", "SFO", "KJFK", "EGLL", "YSSY", "RJTT", "SBGR", "FAOR"})
    EXPECT_TRUE(d->airport(code).has_value()) << code;
  const std::optional<Airport> sfo = d->airport("KSFO");
  ASSERT_TRUE(sfo);
  EXPECT_EQ(sfo->ident, "SFO");
  EXPECT_EQ(sfo->icao, "KSFO");
  // The tolerance of 0.05 degrees, about 5.5 km of latitude, leaves room for small changes in the
  // data but catches swapped coordinates.
  EXPECT_NEAR(sfo->latitude, 37.62, 0.05);
  EXPECT_NEAR(sfo->longitude, -122.38, 0.05);
  // Shipped without an ICAO indicator: found through the K form of its identifier.
  const std::optional<Airport> aleknagik = d->airport("K5A8");
  ASSERT_TRUE(aleknagik);
  EXPECT_EQ(aleknagik->ident, "5A8");
}

TEST(AirportDirectory, ReadingFailsQuietly) {
  // Read before the loop points the resource directory elsewhere. An empty result would quietly
  // turn the later cases into "not shipped", hence the fatal check.
  const std::string shipped =
      readFile(QelBundledResource::directory() / "Airports.json.lzfse");
  ASSERT_FALSE(shipped.empty());
  // An empty string means that the file is not written. In the third case the compressed copy is
  // intact, yet loading must fail: an unusable plain file does not fall back to it.
  const struct {
    const char* situation;
    std::string compressed;  // Airports.json.lzfse, when present
    std::string plain;       // Airports.json beside it, when present
    bool loads;
  } cases[] = {
      {"not shipped", "", "", false},
      {"damaged stream", shipped.substr(0, shipped.size() / 2), "", false},
      {"plain file with invalid JSON", shipped, "{", false},
      {"plain file wins", shipped, std::string(kFixture), true},
  };
  for (const auto& c : cases) {
    const fs::path dir = makeTempDir();
    if (!c.compressed.empty()) writeFile(dir / "Airports.json.lzfse", c.compressed);
    if (!c.plain.empty()) writeFile(dir / "Airports.json", c.plain);
    QelBundledResource::setDirectory(dir);
    const Directory d = QelAirportDirectory::readResource();
    // Put back before the folder is removed, so that later tests in this process do not look in a
    // directory that is gone. The lookup below also shows that a loaded directory no longer needs
    // its files.
    QelBundledResource::setDirectory(std::nullopt);
    fs::remove_all(dir);
    EXPECT_EQ(bool(d), c.loads) << c.situation;
    if (d) {
      EXPECT_EQ(nameOf(d, "DUP"), "First DUP") << c.situation;  // the fixture, not the shipped file
    }
  }
}

// A reader that blocks until released, counting its calls; released at the latest on destruction
// so that no pool thread is left waiting. The reader owns what it touches, so it may outlive this.
class GatedReader {
 public:
  // Takes at least one result: with an empty list the index computed in reader() would be out of
  // range.
  explicit GatedReader(std::vector<Directory> results) : shared_(std::make_shared<Shared>()) {
    shared_->results = std::move(results);
  }
  ~GatedReader() { open(); }
  void open() {
    // A promise may be fulfilled once and throws on a second attempt. The exchange lets the first
    // caller through, so an explicit open() followed by the destructor is fine.
    if (!shared_->opened.exchange(true)) shared_->gate.set_value();
  }
  int calls() const { return shared_->calls.load(); }
  // Call this once per object, since a promise hands out its future a single time. Sharing the
  // future makes the returned function copyable and lets several calls wait on the same gate.
  QelAirportDirectoryCache::Reader reader() {
    return [shared = shared_, released = shared_->gate.get_future().share()] {
      released.wait();
      // Calls are counted after the gate opens, so a waiting read is not yet in calls(). The count
      // also picks the result, and the last one repeats: with {nullptr, loaded}, call 0 gives null
      // and calls 1, 2 and so on give loaded.
      const size_t call = size_t(shared->calls++);
      return shared->results[std::min(call, shared->results.size() - 1)];
    };
  }

 private:
  struct Shared {
    std::vector<Directory> results;
    std::promise<void> gate;
    std::atomic<bool> opened{false};
    std::atomic<int> calls{0};
  };
  std::shared_ptr<Shared> shared_;
};

class AirportDirectoryCacheTest : public ::testing::Test {
 protected:
  // The application must exist before a test pumps events for the cache.
  void SetUp() override { qelEnsureTestApplication(); }
};

TEST_F(AirportDirectoryCacheTest, CallersDuringALoadShareItAndTheResultStays) {
  const Directory loaded = QelAirportDirectory::parse(kFixture);
  GatedReader gated({loaded});
  QelAirportDirectoryCache cache(gated.reader());

  std::vector<Directory> delivered;
  cache.load([&](Directory d) { delivered.push_back(d); });
  cache.load([&](Directory d) { delivered.push_back(d); });
  auto gone = std::make_unique<QObject>();
  bool goneCalled = false;
  // This load is tied to a receiver object; once that object is destroyed, its callback must not
  // run.
  cache.load(gone.get(), [&](Directory) { goneCalled = true; });
  gone.reset();  // its caller went away before the result came
  // The gate is still closed, so the load cannot have finished and both checks are free of timing.
  EXPECT_TRUE(cache.isLoading());
  EXPECT_FALSE(cache.directory());

  gated.open();
  ASSERT_TRUE(runEventsUntil([&] { return delivered.size() == 2 && !cache.isLoading(); }));
  EXPECT_EQ(delivered[0], loaded);
  EXPECT_EQ(delivered[1], loaded);
  // Checked after the two other callers were served and loading ended, when a stray call would
  // have shown.
  EXPECT_FALSE(goneCalled);
  // Shared pointers compare by address, so this demands the very object the reader returned, not
  // an equal copy.
  EXPECT_EQ(cache.directory(), loaded);

  // Loaded: delivered later without another read.
  Directory again;
  cache.load([&](Directory d) { again = d; });
  // Even with the directory at hand, the callback must not run inside load(); it comes through the
  // event loop.
  EXPECT_FALSE(again);
  ASSERT_TRUE(runEventsUntil([&] { return bool(again); }));
  EXPECT_EQ(again, loaded);
  EXPECT_EQ(gated.calls(), 1);
}

TEST_F(AirportDirectoryCacheTest, AFailedLoadIsNotRemembered) {
  const Directory loaded = QelAirportDirectory::parse(kFixture);
  GatedReader gated({nullptr, loaded});
  gated.open();
  QelAirportDirectoryCache cache(gated.reader());

  // The outer optional tells "not called yet" from "called with null", which a bare pointer could
  // not.
  std::optional<Directory> first;
  cache.load([&](Directory d) { first = d; });
  ASSERT_TRUE(runEventsUntil([&] { return first.has_value(); }));
  EXPECT_FALSE(*first);
  EXPECT_FALSE(cache.isLoading());
  EXPECT_FALSE(cache.directory());

  std::optional<Directory> second;
  cache.load([&](Directory d) { second = d; });
  ASSERT_TRUE(runEventsUntil([&] { return second.has_value(); }));
  EXPECT_EQ(*second, loaded);
  // The second load had to read again; a remembered failure would have left the count at 1.
  EXPECT_EQ(gated.calls(), 2);
}

TEST_F(AirportDirectoryCacheTest, SharedCacheLoadsTheShippedDirectory) {
  std::optional<Directory> result;
  QelAirportDirectoryCache::shared().load([&](Directory d) { result = d; });
  ASSERT_TRUE(runEventsUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(*result);
  // The fixture calls this airport "Heathrow", so the longer name shows that the shipped data was
  // loaded.
  EXPECT_EQ(nameOf(*result, "EGLL"), "London Heathrow Airport");
  EXPECT_EQ(QelAirportDirectoryCache::shared().directory(), *result);
}

}  // namespace airport_directory_test_detail
