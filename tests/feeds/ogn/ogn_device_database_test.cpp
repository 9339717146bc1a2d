// The OGN device database: both body forms, the cache and state files in a temporary folder, the
// download schedule and its failures, single-address look-ups with their limits, and a damaged or
// oversized cache. The service is a scripted transport.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feeds/ogn/decoders/ogn_device_database.h"
#include "tests/support/history_fixtures.h"

namespace ogn_device_database_test {

using Database = QelOgnDeviceDatabase;
using Response = Database::Response;

// The tests pass the time in, so every limit can be checked to the second. The dated Retry-After
// cases further down are written against this value and have to move with it.
const QelDate kNow = QelDate::fromUnixSeconds(1717243200);

// Six records, of which three are kept. The first two share one address under different device
// types and stay separate entries. The last three are dropped: a blank device type, an id of seven
// digits and an id with a G in it. Later tests rely on the count of 3 and on the two entries at
// DD1234.
const char* const kList =
    R"({"devices":[{"device_type":"F","device_id":"dd1234","aircraft_model":" ASK-21 ","registration":"D-1234",)"
    R"("cn":"K1","tracked":"Y","identified":"Y","aircraft_type":"1"},)"
    R"({"device_type":"I","device_id":"DD1234","tracked":"N","identified":"Y","aircraft_type":7},)"
    R"({"device_type":"F","device_id":"ABCDEF","tracked":0,"identified":"n","aircraft_type":"1.5"},)"
    R"({"device_type":" ","device_id":"111111"},{"device_type":"F","device_id":"1234567"},)"
    R"({"device_type":"F","device_id":"12345G"}]})";

// Plays the network: answers go out in the order they were scripted, and once they run out each
// further request fails with "offline". The function from fetch() holds a pointer to this object,
// so the service must outlive the database it is given to and must not be moved.
struct ScriptedService {
  std::vector<Response> answers;
  std::vector<Database::Request> requests;
  Database::Fetch fetch() {
    return [this](const Database::Request& request) {
      requests.push_back(request);
      if (answers.empty()) return Response{Response::Outcome::failed, 0, {}, {}, "offline"};
      Response next = answers.front();
      answers.erase(answers.begin());
      return next;
    };
  }
};

Response ok(std::string body) { return Response{Response::Outcome::answered, 200, std::move(body), {}, {}}; }

TEST(OgnDeviceDatabase, ReadsBothForms) {
  // The white space in front checks that the parser still recognises JSON when the body does not
  // start with a bracket.
  const auto json = Database::parse(std::string("\n ") + kList);
  ASSERT_TRUE(json);
  ASSERT_EQ(json->size(), 3u);
  EXPECT_EQ((*json)[0], (QelOgnDevice{"F", "DD1234", "ASK-21", "D-1234", "K1", true, true, 1}));
  // Texts that are absent come out as nullopt, not as empty strings, and the aircraft type is
  // accepted as a number as well as in quotes.
  EXPECT_EQ((*json)[1], (QelOgnDevice{"I", "DD1234", std::nullopt, std::nullopt, std::nullopt, false, true, 7}));
  // Tracking is refused by an N, not by the number 0, so this device stays tracked, while a
  // lower-case "n" does refuse identification. "1.5" is no whole number and leaves the type unset.
  EXPECT_EQ((*json)[2], (QelOgnDevice{"F", "ABCDEF", std::nullopt, std::nullopt, std::nullopt, true, false, std::nullopt}));
  EXPECT_EQ(Database::parse(R"([{"device_type":"O","device_id":"000001"}])")->size(), 1u);
  for (const char* bad : {"", "  \r\n", "{", R"({"devices":3})", R"({"devices":[1]})", R"({"other":[]})"})
    EXPECT_FALSE(Database::parse(bad)) << bad;
  // An empty array parses to a list without devices, which is not the same as the nullopt of an
  // unreadable body. It is download() that turns such a list down.
  EXPECT_TRUE(Database::parse("[]")->empty());

  // Column names match in any case, a comma inside quotes belongs to the text, and a doubled quote
  // stands for one. Lines may end either way, blank ones are skipped, and the row with the id XYZ
  // is dropped.
  const auto csv = Database::parse(
      "#Device_Type,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\r\n"
      "'F','DD1234','Duo, Discus','O''Hara','','N','Y'\r\n"
      "'O','00AA01'\n\n"
      "'F','XYZ'\n");
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->size(), 2u);
  EXPECT_EQ((*csv)[0], (QelOgnDevice{"F", "DD1234", "Duo, Discus", "O'Hara", std::nullopt, false, true, std::nullopt}));
  EXPECT_EQ((*csv)[1].deviceId, "00AA01");
  // The row ends after its id, and a missing tracked column counts as consent.
  EXPECT_TRUE((*csv)[1].tracked);
  EXPECT_TRUE(Database::parse("F,DD1234\n")->empty());  // the data line is taken as the header
}

TEST(OgnDeviceDatabase, DownloadsOnceADayAndKeepsItsFiles) {
  history_fixtures::TempFolder folder;
  ScriptedService service;
  // One answer only: a second download would be counted in requests and fail as offline.
  service.answers = {ok(kList)};
  {
    Database database(folder.path() / "OGN", Database::downloadUrl(Database::kDefaultHost), service.fetch());
    int changes = 0;
    // A change of the whole list comes without an address and adds 1, a change of one address adds
    // 100. A total of 1 therefore proves a single whole-list notice and nothing else.
    database.addObserver([&](const std::optional<std::string>& address) { changes += address ? 100 : 1; });
    EXPECT_FALSE(database.loadCached());
    EXPECT_TRUE(database.isDownloadDue(kNow));
    database.refresh(false, kNow);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].headers, (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"}}));
    EXPECT_FALSE(service.requests[0].allowsExpensive);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(database.isLoaded());
    EXPECT_EQ(database.device("f", "dd1234")->registration, "D-1234");
    EXPECT_EQ(database.entries("dd1234").size(), 2u);
    const auto found = database.find("i", "dd1234");
    EXPECT_EQ(found.device, database.device("I", "DD1234"));
    EXPECT_EQ(found.entries, database.entries("DD1234"));
    EXPECT_EQ(database.state().count, 3);
    EXPECT_EQ(database.state().downloaded, kNow);
    // The day is counted from the download: 86399 seconds later is still too early, 86400 is due.
    EXPECT_FALSE(database.isDownloadDue(kNow + 86399));
    EXPECT_TRUE(database.isDownloadDue(kNow + 86400));
  }
  // The next process loads the cache and knows when it downloaded.
  Database next(folder.path() / "OGN", Database::downloadUrl(Database::kDefaultHost), service.fetch());
  // The state is there before loadCached() is called, so the schedule holds even for a process
  // that has not read its list yet.
  EXPECT_EQ(next.state().downloaded, kNow);
  EXPECT_EQ(next.state().lastAttempt, kNow);
  EXPECT_TRUE(next.loadCached());
  EXPECT_EQ(next.entries("DD1234").size(), 2u);
  next.refresh(false, kNow + 3600);
  EXPECT_EQ(service.requests.size(), 1u);
}

TEST(OgnDeviceDatabase, FailuresWaitAndKeepThePreviousList) {
  history_fixtures::TempFolder folder;
  ScriptedService service;
  Response busy{Response::Outcome::answered, 429, {}, std::string(" 120 "), {}};
  Response gone{Response::Outcome::answered, 503, {}, {}, {}};
  // Used up by the downloads at kNow, +10, +20 and +30; the one at +40 finds the script empty and
  // gets the transport failure.
  service.answers = {ok(kList), ok("[]"), busy, gone};
  Database database(folder.path(), "https://ddb.example/download/?j=1&t=1", service.fetch());
  EXPECT_FALSE(database.download(true, kNow));

  using Error = QelOgnDeviceDatabaseError;
  // The body "[]" is well-formed, yet it is refused as unreadable, so an empty answer cannot wipe
  // out the three devices already held.
  EXPECT_EQ(database.download(true, kNow + 10), (Error{Error::Kind::unreadable, 0, {}, {}}));
  EXPECT_EQ(database.state().lastError, "Unreadable");
  EXPECT_EQ(database.state().notBefore, kNow + 10 + 3600);
  EXPECT_EQ(database.entries("DD1234").size(), 2u);  // the list stays
  EXPECT_FALSE(database.isDownloadDue(kNow + 3609));

  // The request goes out although the last failure set a hold until kNow + 3610. The 429 then
  // replaces that hold with its own, shorter one: 20 + 120 = 140.
  EXPECT_EQ(database.download(true, kNow + 20), (Error{Error::Kind::waiting, 0, kNow + 140, {}}));
  EXPECT_EQ(database.state().lastError, "Asked to wait");
  EXPECT_EQ(database.download(true, kNow + 30), (Error{Error::Kind::http, 503, {}, {}}));
  EXPECT_EQ(database.state().lastError, "HTTP 503");
  EXPECT_EQ(database.download(true, kNow + 40), (Error{Error::Kind::transport, 0, {}, "offline"}));
  EXPECT_EQ(database.state().lastError, "offline");
  EXPECT_EQ(database.state().count, 3);  // kept through every failure
  service.answers = {Response{Response::Outcome::cancelled, 0, {}, {}, {}}};
  // A copy, so that the comparison below is with the state as it was before the cancelled
  // download.
  const auto before = database.state();
  EXPECT_EQ(database.download(true, kNow + 50)->kind, Error::Kind::cancelled);
  EXPECT_EQ(database.state().lastError, before.lastError);
  EXPECT_EQ(database.state().notBefore, before.notBefore);
}

// A 429 waits as long as its Retry-After asks, in any form HTTP allows; a value that asks for
// nothing usable waits the hour.
TEST(OgnDeviceDatabase, AskedToWaitForAsLongAsRetryAfterSays) {
  // kNow is Sat, 01 Jun 2024 12:00:00 GMT.
  struct Case {
    std::optional<std::string> retryAfter;
    // Seconds after kNow, fractions included.
    double wait;
  };
  // Dates with a zone are brought to GMT first: 14:02 at +0200 is 12:02, two minutes after kNow. A
  // date already past is valid and asks for no wait at all, whereas a negative number or a plain
  // word falls back to 3600.
  const Case cases[] = {
      {"120", 120},
      {" 1.5 ", 1.5},
      {"Sat, 01 Jun 2024 12:02:00 GMT", 120},
      {"Sat, 01 Jun 2024 12:02:00 UTC", 120},
      {"Sat, 01 Jun 2024 14:02:00 +0200", 120},
      {"sat, 01 jun 2024 13:02:00 GMT+01:00", 120},
      {"Saturday, 01-Jun-24 12:02:00 GMT", 120},
      {"Sat Jun  1 12:02:00 2024", 120},
      {"Sat, 01 Jun 2024 11:00:00 GMT", 0},
      {"-5", 3600},
      {"soon", 3600},
      {std::nullopt, 3600},
  };
  using Error = QelOgnDeviceDatabaseError;
  for (const Case& c : cases) {
    // A new service and database for each case, so no hold from the case before carries over.
    ScriptedService service;
    service.answers = {Response{Response::Outcome::answered, 429, {}, c.retryAfter, {}}};
    Database database("", "https://ddb.example/download/?j=1&t=1", service.fetch());
    EXPECT_EQ(database.download(true, kNow), (Error{Error::Kind::waiting, 0, kNow + c.wait, {}}))
        << c.retryAfter.value_or("(none)");
    EXPECT_EQ(database.state().notBefore, kNow + c.wait) << c.retryAfter.value_or("(none)");
  }
}

TEST(OgnDeviceDatabase, LookUpsAreLimitedPerAddressAndInAll) {
  history_fixtures::TempFolder folder;
  ScriptedService service;
  // The answer names a second address that was not asked for, to show that it is ignored.
  service.answers = {ok(R"([{"device_type":"F","device_id":"AB0001","registration":"D-0001"},)"
                        R"({"device_type":"F","device_id":"AB0002"}])")};
  Database database(folder.path(), "https://ddb.example/download/?j=1&t=1", service.fetch());
  std::vector<std::optional<std::string>> changes;
  database.addObserver([&](const std::optional<std::string>& address) { changes.push_back(address); });

  // Five digits here and a G below: an address that is not six hex digits is turned away before
  // any request is made.
  EXPECT_TRUE(database.lookupAddresses("AB001", kNow).empty());
  EXPECT_TRUE(database.lookupAddresses("AB000G", kNow).empty());
  EXPECT_TRUE(service.requests.empty());

  const auto found = database.lookupAddresses("ab0001", kNow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].registration, "D-0001");
  // The address is put in upper case and appended to the download URL's existing query.
  EXPECT_EQ(service.requests.at(0).url, "https://ddb.example/download/?j=1&t=1&device_id=AB0001");
  EXPECT_EQ(changes, (std::vector<std::optional<std::string>>{"AB0001"}));
  EXPECT_EQ(database.entries("AB0001").size(), 1u);
  EXPECT_TRUE(database.entries("AB0002").empty());  // other addresses of the answer are not kept
  EXPECT_EQ(database.find("F", "AB0001").device, found[0]);
  // Knowing one address does not count as having the list, so callers still see the database as
  // not loaded.
  EXPECT_FALSE(database.isLoaded());

  // Another address within the global spacing, the same one within the hour: no request.
  EXPECT_TRUE(database.lookupAddresses("AB0003", kNow + 1).empty());
  // The result holds only what a request has just brought in: it is empty here although AB0001 is
  // still in entries().
  EXPECT_TRUE(database.lookupAddresses("AB0001", kNow + 3599).empty());
  EXPECT_EQ(service.requests.size(), 1u);
  // A failed request also blocks its address for the hour.
  EXPECT_TRUE(database.lookupAddresses("AB0003", kNow + 10).empty());
  // The refusal at +1 made no request and so did not start the hour for AB0003; ten seconds after
  // the first request the global spacing lets it through.
  EXPECT_EQ(service.requests.size(), 2u);
  EXPECT_TRUE(database.lookupAddresses("AB0003", kNow + 20).empty());
  EXPECT_EQ(service.requests.size(), 2u);
  // 429 holds every look-up and download back.
  service.answers = {Response{Response::Outcome::answered, 429, {}, std::string("600"), {}}};
  EXPECT_TRUE(database.lookupAddresses("AB0004", kNow + 30).empty());
  EXPECT_EQ(database.state().notBefore, kNow + 630);
  // Only downloads record an error text; a look-up leaves just the hold, 30 + 600 = 630.
  EXPECT_FALSE(database.state().lastError);
  // AB0005 is new and the last request is 70 seconds old, so the hold alone stops this one.
  EXPECT_TRUE(database.lookupAddresses("AB0005", kNow + 100).empty());
  EXPECT_EQ(service.requests.size(), 3u);
}

TEST(OgnDeviceDatabase, ADamagedOrHugeCacheIsNotLoaded) {
  history_fixtures::TempFolder folder;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  };
  write("state.json", "{not json");
  write("ddb.json", "{\"devices\":[{\"device_type\":\"F\"");
  ScriptedService service;
  Database damaged(folder.path(), Database::downloadUrl(Database::kDefaultHost), service.fetch());
  // An unreadable state file counts as none: the constructor starts from the default state, and a
  // download is due at once.
  EXPECT_EQ(damaged.state(), Database::State{});
  EXPECT_FALSE(damaged.loadCached());
  EXPECT_TRUE(damaged.isDownloadDue(kNow));

  // Past the size cap (a sparse file: nothing of it is written).
  std::filesystem::resize_file(folder.path() / "ddb.json", Database::kMaxBodyBytes + 1);
  Database huge(folder.path(), Database::downloadUrl(Database::kDefaultHost), service.fetch());
  EXPECT_FALSE(huge.loadCached());
}

}  // namespace ogn_device_database_test
