// The history search on files written by the recorder: the words of a search text and the FTS5
// expression made of them (hostile texts stay words), identifiers first, the exact-term rule,
// filters by kind, time, area and source, the message scan cap, rows written late, newer searches
// overtaking older ones, glider privacy and hidden sightings.

#include <gtest/gtest.h>

#include "history/history_inbox.h"
#include "history/history_search_terms.h"
#include "tests/support/history_reading_fixtures.h"

namespace reader_search_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;

TEST(SearchTerms, SplitsLowersAndQuotesEveryTerm) {
  struct Case {
    std::string text;
    std::vector<std::string> terms;
    bool identifierLike;
    std::optional<std::string> expression;  // without a column
  };
  const Case cases[] = {
      {"", {}, false, std::nullopt},
      {" ,;- ... ", {}, false, std::nullopt},  // punctuation alone is no term
      {"Abc,12", {"abc", "12"}, false, "\"abc\" \"12\" *"},
      {"a,b c", {"a", "b", "c"}, false, "\"a\" \"b\" \"c\" *"},
      {"abc", {"abc"}, false, "\"abc\" *"},
      {"ABC1", {"abc1"}, true, "\"abc1\" *"},
      {"abc-1", {"abc-1"}, true, "\"abc-1\""},     // exact: no prefix star
      {"ab-12", {"ab-12"}, true, "\"ab-12\""},
      {"ab-123", {"ab-123"}, true, "\"ab-123\" *"},  // three digits are a prefix again
      {"-12", {"-12"}, true, "\"-12\" *"},           // nothing before the hyphen
      {"ÉT1", {"Ét1"}, false, "\"Ét1\" *"},           // a non-ASCII letter is no identifier
      {"abc 12", {"abc", "12"}, false, "\"abc\" \"12\" *"},
      // Hostile texts: every one stays a quoted word, quotes doubled.
      {"say \"hi\"", {"say", "\"\"hi\"\""}, false, "\"say\" \"\"\"hi\"\"\" *"},
      {"a\" OR \"b", {"a\"\"", "or", "\"\"b"}, false, "\"a\"\"\" \"or\" \"\"\"b\" *"},
      {"NEAR(a b)", {"near(a", "b)"}, false, "\"near(a\" \"b)\" *"},
      {"ids:n123", {"ids:n123"}, false, "\"ids:n123\" *"},
      {"{ids name}:x", {"{ids", "name}:x"}, false, "\"{ids\" \"name}:x\" *"},
      {"* ^abc (x)", {"^abc", "(x)"}, false, "\"^abc\" \"(x)\" *"},
      {std::string("ab\0cd", 5), {"ab", "cd"}, false, "\"ab\" \"cd\" *"},
      {"\xff" "abc", {"\xEF\xBF\xBD" "abc"}, false, "\"\xEF\xBF\xBD" "abc\" *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QelHistorySearchTerms terms = qelHistorySearchTerms(c.text);
    EXPECT_EQ(terms.terms, c.terms);
    EXPECT_EQ(terms.identifierLike, c.identifierLike);
    EXPECT_EQ(qelHistoryMatchExpression(std::nullopt, terms.terms), c.expression);
  }
  EXPECT_EQ(qelHistoryMatchExpression("ids", {"n123ab"}), "ids : \"n123ab\" *");
  EXPECT_EQ(qelHistoryMatchExpression("ids", {"a", "b-1"}), "ids : (\"a\" \"b-1\")");
}

TEST(SearchRecords, WidensBoxesAndReadsMessagesAndFilters) {
  const QelHistoryArea point{10, 10, 20, 20};
  const QelHistoryArea wide = point.expanded(0.5, 0.02);
  EXPECT_NEAR(wide.south, 9.98, 1e-9);
  EXPECT_NEAR(wide.north, 10.02, 1e-9);
  EXPECT_NEAR(wide.west, 19.98, 1e-9);
  const QelHistoryArea polar = QelHistoryArea{89.0, 89.9, -179.5, 179.5}.expanded(0.5, 0.02);
  EXPECT_EQ(polar.north, 90.0);
  EXPECT_EQ(polar.west, -180.0);
  EXPECT_EQ(polar.east, 180.0);

  using E = QelHistoryEventType;
  QelHistoryFilter filter;
  EXPECT_FALSE(filter.eventTypes());
  filter.kinds = {QelTrackKind::gps, QelTrackKind::glider};
  EXPECT_EQ(filter.eventTypes(), std::vector<E>{});
  filter.kinds = {QelTrackKind::balloon, QelTrackKind::aircraft};
  EXPECT_EQ(filter.eventTypes(), (std::vector<E>{E::acars, E::vdl2, E::balloonBurst, E::balloonLanding, E::emergency}));

  QelHistorySearchResult a, b;
  b.milliseconds = 1;
  EXPECT_NE(a, b);
}

// Glider devices whose loading overtakes the search, as a newer search would.
class OvertakingDevices : public FakeGliderDevices {
 public:
  void loadCached() override {
    FakeGliderDevices::loadCached();
    if (generation) generation->next();
  }
  QelHistoryGeneration* generation = nullptr;
};

std::shared_ptr<const QelHistoryEvent> message(QelHistoryEventType type, int64_t t, std::string subject,
                                               std::string text, std::optional<double> lat = std::nullopt,
                                               double lon = 8.0) {
  auto e = std::make_shared<QelHistoryEvent>();
  e->time = QelDate::fromUnixMillis(t);
  e->type = type;
  e->configId = history_fixtures::radioConfig();
  e->subject = std::move(subject);
  e->text = std::move(text);
  e->summary = "summary";
  e->latitude = lat;
  if (lat) e->longitude = lon;
  return e;
}

QelHistoryReport named(QelHistoryReport report, const std::string& callsign) {
  QelTrack track = history_fixtures::track(report.feed, report.sender, report.time.unixMillis());
  track.callsign = callsign;
  return withRecord(std::move(report), std::move(track));
}

// Two hours of a small site: aircraft, two stations whose callsigns differ by one SSID digit, a
// glider, and messages.
struct SearchFile : ::testing::Test {
  SearchFile() {
    const int64_t t0 = kNoon - 2 * kHour;
    rig.record(items(named(history_fixtures::aircraft("4CA7B1", t0, 50.0, 8.0, 3000), "EIN12A"),
                     named(history_fixtures::report(QelTrackKind::station, "aprs", "DL1ABC-12", t0 + kMinute,
                                                    48.0, 11.0),
                           "DL1ABC-12")),
               t0 + 2 * kMinute);
    rig.record(items(named(history_fixtures::aircraft("3C6444", t0 + kHour, 52.0, 13.0, 9000), "DLH4AB"),
                     named(history_fixtures::report(QelTrackKind::station, "aprs", "DL1ABC-1", t0 + kHour,
                                                    48.1, 11.0),
                           "DL1ABC-1"),
                     glider("FLR3F1234", t0 + kHour, 47.0, 9.0),
                     message(QelHistoryEventType::aprsMessage, t0 + kHour, "DL1ABC-12", "meet at the EIN12A gate",
                             48.0, 11.0),
                     message(QelHistoryEventType::acars, t0 + kHour + kMinute, "EIN12A", "fuel report", 50.0, 8.0)),
               t0 + kHour + 2 * kMinute);
  }

  std::optional<QelHistorySearchResult> search(const std::string& text, QelHistoryFilter filter = {},
                                               int limit = 50) {
    return rig.reader.search({text, std::move(filter), limit}, generation, generation.next());
  }
  static std::vector<std::string> senders(const QelHistorySearchResult& result) {
    std::vector<std::string> out;
    for (const auto& s : result.sightings) out.push_back(s.sender);
    return out;
  }
  static std::vector<std::string> subjects(const QelHistorySearchResult& result) {
    std::vector<std::string> out;
    for (const auto& m : result.messages) out.push_back(m.subject.value_or("-"));
    return out;
  }

  ReadingRig rig;
  QelHistoryGeneration generation;
};

TEST_F(SearchFile, FindsIdentifiersWholeWordsAndPrefixesNewestFirst) {
  using V = std::vector<std::string>;
  auto all = search("");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->sightings.size(), 5u);
  EXPECT_EQ(all->sightings.back().sender, "4CA7B1");  // newest start first
  EXPECT_EQ(subjects(*all), (V{"EIN12A", "DL1ABC-12"}));

  // The exact rule: "dl1abc-1" is not a prefix of "dl1abc-12"; "dl1abc" is a prefix of both.
  EXPECT_EQ(senders(*search("dl1abc-1")), V{"DL1ABC-1"});
  EXPECT_EQ(senders(*search("DL1ABC-12")), V{"DL1ABC-12"});
  EXPECT_EQ(senders(*search("dl1abc")), (V{"DL1ABC-1", "DL1ABC-12"}));
  EXPECT_EQ(subjects(*search("dl1abc-12")), V{"DL1ABC-12"});

  // An identifier found in a message's text as well as in its subject: both found, each once.
  const auto ein = search("ein12a");
  EXPECT_EQ(senders(*ein), V{"4CA7B1"});
  EXPECT_EQ(subjects(*ein), (V{"EIN12A", "DL1ABC-12"}));
  EXPECT_EQ(senders(*search("4ca7")), V{"4CA7B1"});
  EXPECT_EQ(subjects(*search("fuel rep")), V{"EIN12A"});
  EXPECT_TRUE(rig.notes.empty()) << rig.notes.front();
}

TEST_F(SearchFile, HostileTextsAreSearchedAsWordsAndNeverFail) {
  const std::string hostile[] = {"\"",          "\"\"\"",      "a\" OR \"b",  "NEAR(ein12a dlh4ab)",
                                 "ids:4ca7b1",  "{ids}: x",    "*",          "ein*",
                                 "(",           "ein12a)",     "^ein12a",    "NOT ein12a",
                                 "ein12a AND",  "-ein12a",     std::string("ein\0 12a", 8),
                                 "'; DROP TABLE sighting; --", "\xc3\x28",   "x OR 1=1"};
  for (const std::string& text : hostile) {
    SCOPED_TRACE(text);
    const auto result = search(text);
    ASSERT_TRUE(result);
    EXPECT_TRUE(rig.notes.empty()) << rig.notes.front();
    rig.notes.clear();
  }
  // Operators are words: "NOT ein12a" wants a word starting "ein12a" and the word "not".
  EXPECT_TRUE(search("NOT ein12a")->sightings.empty());
  EXPECT_EQ(search("ids:4ca7b1")->sightings.size(), 0u);
  EXPECT_EQ(history_fixtures::count(*rig.writer(), "SELECT count(*) FROM sighting"), 5);
}

TEST_F(SearchFile, FiltersByKindTimeAreaAndSource) {
  using V = std::vector<std::string>;
  QelHistoryFilter aircraft;
  aircraft.kinds = {QelTrackKind::aircraft};
  const auto planes = search("", aircraft);
  EXPECT_EQ(senders(*planes), (V{"3C6444", "4CA7B1"}));
  EXPECT_EQ(subjects(*planes), V{"EIN12A"});  // acars, not the APRS message

  QelHistoryFilter gps;
  gps.kinds = {QelTrackKind::gps};
  EXPECT_TRUE(search("ein12a", gps)->messages.empty());

  QelHistoryFilter lastHour;
  lastHour.from = kNoon - kHour - 5 * kMinute;
  EXPECT_EQ(search("dl1abc", lastHour)->sightings.size(), 1u);
  QelHistoryFilter firstHour;
  firstHour.to = kNoon - 90 * kMinute;
  EXPECT_EQ(senders(*search("dl1abc", firstHour)), V{"DL1ABC-12"});
  EXPECT_TRUE(search("ein12a", firstHour)->messages.empty());
  QelHistoryFilter before;
  before.to = kNoon - 3 * kHour;
  const auto none = search("ein12a", before);
  EXPECT_TRUE(none->sightings.empty());
  EXPECT_FALSE(none->moreSightings);

  QelHistoryFilter bavaria;
  bavaria.area = QelHistoryArea{47.5, 48.5, 10.5, 11.5};
  EXPECT_EQ(senders(*search("", bavaria)), (V{"DL1ABC-1", "DL1ABC-12"}));
  EXPECT_EQ(subjects(*search("", bavaria)), V{"DL1ABC-12"});
  EXPECT_FALSE(search("", bavaria)->messagesScanLimited);

  QelHistoryFilter otherSource;
  otherSource.sourceId = 999;
  EXPECT_TRUE(search("", otherSource)->sightings.empty());

  const auto limited = search("", {}, 2);
  EXPECT_EQ(limited->sightings.size(), 2u);
  EXPECT_TRUE(limited->moreSightings);
  const auto one = search("", {}, 1);
  EXPECT_EQ(one->messages.size(), 1u);
  EXPECT_TRUE(one->moreMessages);
}

TEST_F(SearchFile, LeavesOutHiddenSightingsAndGlidersWhoseOwnersSaidSo) {
  EXPECT_EQ(search("flr3f1234")->sightings.size(), 1u);
  rig.devices->table["3F1234"] = {{true, false}};
  const auto anonymous = search("flr3f1234");
  ASSERT_EQ(anonymous->sightings.size(), 1u);
  EXPECT_FALSE(anonymous->sightings[0].name);
  EXPECT_FALSE(anonymous->sightings[0].detail);
  rig.devices->table["3F1234"] = {{false, true}};
  EXPECT_TRUE(search("flr3f1234")->sightings.empty());
  EXPECT_EQ(search("")->sightings.size(), 4u);

  rig.writer()->exec("UPDATE sighting SET flags = flags | 2048 WHERE id = " +
                     std::to_string(rig.sightingId("3C6444")));
  EXPECT_TRUE(search("3c6444")->sightings.empty());
  EXPECT_EQ(search("")->sightings.size(), 3u);
}

TEST_F(SearchFile, ANewerSearchOvertakesAnOlderOneAtEachCheckpoint) {
  const int64_t number = generation.next();
  generation.next();
  EXPECT_FALSE(rig.reader.search({"ein12a", {}, 50}, generation, number));

  // Overtaken during the identifier query (the glider's devices load then): no all-columns query.
  OvertakingDevices devices;
  devices.generation = &generation;
  QelHistoryReader reader(rig.file(), std::shared_ptr<FakeGliderDevices>(&devices, [](auto*) {}));
  EXPECT_FALSE(reader.search({"flr3f1234", {}, 50}, generation, generation.next()));
  devices.generation = nullptr;
  reader.close();
}

TEST(ReaderSearch, AFileThatCannotBeOpenedGivesAnEmptyResult) {
  history_fixtures::TempFolder folder;
  std::vector<std::string> notes;
  QelHistoryReader reader(folder.history() / "History.sqlite", nullptr);
  reader.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  QelHistoryGeneration generation;
  const auto result = reader.search({"abc", {}, 10}, generation, generation.next());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, QelHistorySearchResult{});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("History couldn't search for abc: ", 0), 0u);
}

// Rows stored long after their time: a sighting the journal replays, a balloon landing stored at
// its last reception. Their ids are newer than rows of later times, outside the ten minutes by
// which ids are assumed to follow time; a search bounded in time still finds them.
TEST(ReaderSearch, FindsRowsWrittenLongAfterTheirTime) {
  ReadingRig rig;
  const int64_t t0 = kNoon - 6 * kHour;
  rig.record(items(named(history_fixtures::aircraft("AAAAA1", t0, 50.0, 8.0), "EARLY1")), t0 + kMinute);
  // Rows of a time after the late ones but before the end of the searched hour, written on time.
  rig.record(items(named(history_fixtures::aircraft("AAAAA4", t0 + 50 * kMinute, 50.0, 8.0), "ONTIME4"),
                   message(QelHistoryEventType::acars, t0 + 50 * kMinute, "ONTIME4", "on time")),
             t0 + 51 * kMinute);
  rig.record(items(named(history_fixtures::aircraft("AAAAA2", t0 + 3 * kHour, 50.0, 8.0), "LATER2"),
                   message(QelHistoryEventType::acars, t0 + 3 * kHour, "LATER2", "later")),
             t0 + 3 * kHour + kMinute);
  rig.record(items(named(history_fixtures::aircraft("AAAAA3", t0 + 30 * kMinute, 50.0, 8.0), "LATE3"),
                   message(QelHistoryEventType::balloonLanding, t0 + 30 * kMinute, "S1234567", "landed")),
             t0 + 4 * kHour);
  ASSERT_GT(rig.sightingId("AAAAA3"), rig.sightingId("AAAAA2"));
  ASSERT_GT(rig.sightingId("AAAAA3"), rig.sightingId("AAAAA4"));

  QelHistoryGeneration generation;
  QelHistoryFilter filter;
  filter.from = t0 - kHour;
  filter.to = t0 + kHour;
  const auto result = rig.reader.search({"late3", filter, 50}, generation, generation.next());
  ASSERT_EQ(result->sightings.size(), 1u);
  EXPECT_EQ(result->sightings[0].sender, "AAAAA3");
  const auto landing = rig.reader.search({"s1234567", filter, 50}, generation, generation.next());
  ASSERT_EQ(landing->messages.size(), 1u);
  EXPECT_EQ(landing->messages[0].type, QelHistoryEventType::balloonLanding);
  // Still bounded: the later rows stay out, and a bound before every row finds nothing.
  EXPECT_TRUE(rig.reader.search({"later2", filter, 50}, generation, generation.next())->sightings.empty());
  EXPECT_TRUE(rig.reader.search({"later2", filter, 50}, generation, generation.next())->messages.empty());
  EXPECT_EQ(rig.reader.search({"ontime4", filter, 50}, generation, generation.next())->messages.size(), 1u);
  filter.from = std::nullopt;
  filter.to = t0 - 2 * kHour;
  EXPECT_TRUE(rig.reader.search({"late3", filter, 50}, generation, generation.next())->sightings.empty());
  EXPECT_TRUE(rig.notes.empty());
}

// The message scan with an area stops at 10000 rows and says when it may have left matches unread.
TEST(ReaderSearch, AnAreaScanOfMessagesSaysWhenItStoppedShort) {
  ReadingRig rig;
  std::vector<QelHistoryItem> batch;
  const int64_t t0 = kNoon - 3 * kHour;
  for (int i = 0; i < 3; ++i)
    batch.emplace_back(message(QelHistoryEventType::aprsStatus, t0 + i, "NEAR" + std::to_string(i), "x", 47.0));
  for (int i = 0; i < 10000; ++i)
    batch.emplace_back(message(QelHistoryEventType::aprsStatus, t0 + kHour + i, "FAR", "x", 10.0));
  rig.record(batch, t0 + 2 * kHour);

  QelHistoryGeneration generation;
  QelHistoryFilter filter;
  filter.area = QelHistoryArea{46.5, 47.5, 7.5, 8.5};
  const auto capped = rig.reader.search({"", filter, 2}, generation, generation.next());
  EXPECT_TRUE(capped->messages.empty());  // the three near ones lie beyond the newest 10000
  EXPECT_TRUE(capped->messagesScanLimited);
  EXPECT_FALSE(capped->moreMessages);

  filter.to = t0 + 10;
  const auto found = rig.reader.search({"", filter, 2}, generation, generation.next());
  EXPECT_EQ(found->messages.size(), 2u);
  EXPECT_TRUE(found->moreMessages);
  EXPECT_FALSE(found->messagesScanLimited);
}

}  // namespace reader_search_test
