/*
 * Drives the world's helper components with hand-moved time and recorded side effects: delayed
 * publishing and saving, merging of datalink summaries, operator and sonde history events, and the
 * glider device look-up. `EffectLog` supplies the callbacks through which components publish,
 * record, raise events or forget a sender, and the tests count what arrives there. Time comes from
 * a manual clock or from dates passed in, so no test waits. The look-up tests work in two steps: a
 * check leaves a callback in `FakeDevices`, and the test answers it later, after changing the
 * tracks, the termination flag or the look-up's own lifetime.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/qt/settings.h"
#include "tests/support/qt_application.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/datalink_summaries.h"
#include "world/deferred_store_tasks.h"
#include "world/glider_device_lookup.h"
#include "world/history_events.h"

namespace {

using namespace world_parts_fixtures;

// Converts fractional seconds to the clock's own ticks; the cast drops whatever is finer than one
// tick.
QelClock::Duration seconds(double value) {
  return std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(value));
}

// Records what the components set off.
struct EffectLog {
  int publications = 0;
  std::vector<QelTrack> records;
  std::vector<QelHistoryEvent> events;
  std::vector<std::string> forgotten;

  // The callbacks capture `this`, so the log must stay in place and outlive every component that
  // was handed these effects.
  QelWorldEffects effects() {
    QelWorldEffects e;
    e.schedulePublishTracks = [this] { ++publications; };
    e.addRecord = [this](const QelTrack& track) { records.push_back(track); };
    e.addEvent = [this](const QelHistoryEvent& event) { events.push_back(event); };
    e.forget = [this](const std::string& sender, QelTrackKind) { forgotten.push_back(sender); };
    return e;
  }
};

class WorldPartsDeferredStoresTest : public testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(folder.isValid());
    settings = std::make_unique<QelSettings>(folder.filePath("settings.ini"));
    QelDeferredStoreTasks::Environment environment;
    environment.delays = &delays;
    environment.isTerminating = [this] { return terminating; };
    environment.publishFisb = [this] { ++fisbCopies; };
    environment.publishDatalink = [this] { ++datalinkRevisions; };
    // Read through a callback when a save wakes, so a test can go on changing `learned` after the
    // request was made.
    environment.learnedRegistrations = [this] { return learned; };
    environment.settings = settings.get();
    tasks = std::make_unique<QelDeferredStoreTasks>(environment);
  }

  // Moves the clock first and then runs what has become due. Time jumps in one step, so a task due
  // in the middle of the jump runs at its end.
  void advance(double value) {
    clock->advance(seconds(value));
    delays.runDue();
  }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  // Built from `clock`, which therefore has to be declared above it. `tasks` comes last in the
  // class and is destroyed first, while the queue and settings it points to still exist.
  QelDelayQueue delays{clock, false};
  QTemporaryDir folder;
  std::unique_ptr<QelSettings> settings;
  bool terminating = false;
  int fisbCopies = 0;
  int datalinkRevisions = 0;
  QelLearnedRegistrations learned;
  std::unique_ptr<QelDeferredStoreTasks> tasks;
};

TEST_F(WorldPartsDeferredStoresTest, ManyRequestsOnePublicationASecondLater) {
  // Twenty requests at 0.04 s intervals take 0.8 s. The first one starts the delay and the others
  // join it, so the publication is due at 1.0 s, after the further 0.2 s below. Were each request
  // to restart the delay, the last one, at 0.76 s, would put it off to 1.76 s and the count would
  // still be 0.
  for (int i = 0; i < 20; ++i) {
    tasks->schedulePublishFisb();
    tasks->schedulePublishDatalink();
    advance(0.04);
  }
  EXPECT_EQ(fisbCopies, 0);
  advance(0.2);
  EXPECT_EQ(fisbCopies, 1);
  EXPECT_EQ(datalinkRevisions, 1);
  EXPECT_FALSE(tasks->isFisbPending());
  // A later request starts a new task, which works one delay later.
  tasks->schedulePublishFisb();
  advance(0.5);
  EXPECT_EQ(fisbCopies, 1);
  advance(0.5);
  EXPECT_EQ(fisbCopies, 2);
}

TEST_F(WorldPartsDeferredStoresTest, LearnedRegistrationsAreSavedTogetherAfterThirtySeconds) {
  tasks->scheduleSaveLearnedRegistrations();
  // Nothing learned when it wakes: nothing is written (a stored dictionary is never cleared).
  advance(30);
  EXPECT_FALSE(settings->contains(QelDeferredStoreTasks::kLearnedRegistrationsKey));

  // The first request sets the deadline: 10 s, then 19.9 s, make 29.9 s with nothing stored, and
  // the last 0.1 s reaches 30 s. The second request does not move it. SE-XYZ is saved as well,
  // though it was learned after the first request, because the dictionary is fetched on waking.
  learned = {{"LN-ABC", {"47A1B2", 100.5}}};
  tasks->scheduleSaveLearnedRegistrations();
  advance(10);
  learned["SE-XYZ"] = {"4A0001", 200.25};
  tasks->scheduleSaveLearnedRegistrations();
  advance(19.9);
  EXPECT_FALSE(settings->contains(QelDeferredStoreTasks::kLearnedRegistrationsKey));
  advance(0.1);
  const auto stored = QelDeferredStoreTasks::loadLearnedRegistrations(*settings);
  EXPECT_EQ(stored, learned);

  // An empty dictionary must not overwrite the stored one, so the two entries saved above are
  // still there after another full delay.
  learned.clear();
  tasks->scheduleSaveLearnedRegistrations();
  advance(30);
  EXPECT_EQ(QelDeferredStoreTasks::loadLearnedRegistrations(*settings).size(), 2u);
}

TEST_F(WorldPartsDeferredStoresTest, TerminationStartsNothingAndPendingPublicationsStaySet) {
  tasks->schedulePublishFisb();
  learned = {{"LN-ABC", {"47A1B2", 1}}};
  tasks->scheduleSaveLearnedRegistrations();
  // Set after the requests, so both tasks are already queued and meet the termination when they
  // wake.
  terminating = true;
  advance(30);
  EXPECT_EQ(fisbCopies, 0);
  // The publication woke without publishing and did not reset its flag, so it counts as pending
  // although the queue no longer holds it.
  EXPECT_TRUE(tasks->isFisbPending());
  // The save does not consult termination when it wakes.
  EXPECT_EQ(QelDeferredStoreTasks::loadLearnedRegistrations(*settings).size(), 1u);
  // A request made during termination is refused at once: it neither sets the flag nor queues
  // anything.
  tasks->schedulePublishDatalink();
  EXPECT_FALSE(tasks->isDatalinkPending());
  EXPECT_EQ(delays.pendingCount(), 0u);
}

// A cancelled task is idle again: left pending, its store would never be published or saved
// again.
TEST_F(WorldPartsDeferredStoresTest, CancelledTasksLetTheNextRequestStartAgain) {
  // Filled in so that the missing key further down is due to the cancelling; an empty dictionary
  // would not have been written anyway.
  learned = {{"LN-ABC", {"47A1B2", 1}}};
  tasks->schedulePublishFisb();
  tasks->schedulePublishDatalink();
  tasks->scheduleSaveLearnedRegistrations();
  tasks->cancelAll();
  EXPECT_FALSE(tasks->isFisbPending() || tasks->isDatalinkPending() || tasks->isSavePending());
  // Goes past the deadlines of all three cancelled tasks to show that none of them still fires.
  advance(30);
  EXPECT_EQ(fisbCopies, 0);
  EXPECT_FALSE(settings->contains(QelDeferredStoreTasks::kLearnedRegistrationsKey));

  tasks->schedulePublishFisb();
  tasks->schedulePublishDatalink();
  tasks->scheduleSaveLearnedRegistrations();
  // The delays count from the new requests: both publications come after 1 s, and the save after 1
  // + 29 = 30 s.
  advance(1);
  EXPECT_EQ(fisbCopies, 1);
  EXPECT_EQ(datalinkRevisions, 1);
  advance(29);
  EXPECT_EQ(QelDeferredStoreTasks::loadLearnedRegistrations(*settings), learned);
}

QelTrack aircraftTrack(const std::string& sender) {
  QelTrack t = track(sender, "adsb", QelUuid::random(), 0);
  return t;
}

// The count defaults to one message. Merging adds the counts up, so two such summaries leave 2 on
// the track.
QelDatalinkSummary summary(std::optional<std::string> flight, int64_t count = 1) {
  QelDatalinkSummary s;
  s.messageCount = count;
  s.flight = std::move(flight);
  return s;
}

// The record times, from t0: the first merge writes one; at 100 s the flight is the same and the
// interval has not passed, so none; at 300 s one is due; at 310 s just 10 s have passed since the
// last write, but the flight changed from SAS123 to SAS456, which is recorded at once. Each of the
// first two merges asks for a publication, recorded or not.
TEST(WorldPartsDatalinkSummariesTest, MergesAndRecordsOnNewsOrWhenDue) {
  QelTrackTable tracks;
  put(tracks, aircraftTrack("4B1234"));
  QelTrackWrittenTimes written;
  EffectLog log;
  const QelDate t0 = QelDate::fromReferenceSeconds(1000);

  QelDatalinkSummaries::merge(summary("SAS123"), "4B1234", tracks, written, t0, log.effects());
  const QelTrack& merged = *tracks.at("4B1234");
  ASSERT_TRUE(merged.aircraft);  // gained an aircraft record holding only the summary
  EXPECT_EQ(merged.aircraft->datalink->flight, "SAS123");
  EXPECT_EQ(log.publications, 1);
  EXPECT_EQ(log.records.size(), 1u);
  // Merging a summary leaves the track's revision as it was, even when a record is written.
  EXPECT_EQ(merged.revision, 0u);

  // Nothing new 100 s later: the track changes, no record.
  QelDatalinkSummaries::merge(summary("SAS123"), "4B1234", tracks, written, t0 + 100, log.effects());
  EXPECT_EQ(tracks.at("4B1234")->aircraft->datalink->messageCount, 2);
  EXPECT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.publications, 2);
  // 300 s after the last write it is due.
  QelDatalinkSummaries::merge(summary("SAS123"), "4B1234", tracks, written, t0 + 300, log.effects());
  EXPECT_EQ(log.records.size(), 2u);
  // News at once.
  QelDatalinkSummaries::merge(summary("SAS456"), "4B1234", tracks, written, t0 + 310, log.effects());
  EXPECT_EQ(log.records.size(), 3u);
}

TEST(WorldPartsDatalinkSummariesTest, OtherKindsAndMissingKeysChangeNothing) {
  QelTrackTable tracks;
  put(tracks, track("257000000", "ais", QelUuid::random(), 0));
  put(tracks, track("N0CALL", "aprs", QelUuid::random(), 0));
  // A copy of the whole table, so the comparison below would also notice a track added for the
  // missing key.
  const auto before = tracks;
  QelTrackWrittenTimes written;
  EffectLog log;
  for (const char* key : {"257000000", "N0CALL", "MISSING"})
    QelDatalinkSummaries::merge(summary("X"), key, tracks, written, QelDate{}, log.effects());
  EXPECT_EQ(tracks, before);
  EXPECT_EQ(log.publications, 0);
  EXPECT_TRUE(written.empty());
}

// The drone record is there even without a location, which lets a test tell a drone with no known
// operator from a track that is no drone.
QelTrack droneTrack(std::optional<QelLocation> operatorLocation) {
  QelTrack t = track("DRONE1", "rid", QelUuid::random(), 0);
  QelDrone drone;
  drone.operatorLocation = operatorLocation;
  t.drone = drone;
  return t;
}

QelWaypoint droneReport(std::optional<QelLocation> operatorLocation, double created) {
  QelWaypoint w;
  w.id = QelUuid::random().text();
  w.sender = "DRONE1";
  w.created = QelDate::fromReferenceSeconds(created);
  QelDrone drone;
  drone.operatorLocation = operatorLocation;
  w.drone = drone;
  return w;
}

TEST(WorldPartsHistoryEventsTest, OperatorEventsOncePerMinuteOrAfterAMove) {
  QelHistoryEvents events;
  EffectLog log;
  const QelUuid configId = QelUuid::random();
  const QelLocation here{59.9, 10.7};
  const QelLocation nearby{59.90001, 10.7};   // about 1 m
  const QelLocation moved{59.9002, 10.7};     // about 22 m
  struct Step {
    QelLocation reported;
    double time;
    size_t eventsAfter;
  };
  // The mark is the place and time of the last event. At 10 s and 59 s the operator is about 1 m
  // away and the minute is not over, so nothing is raised. At 60 s it is, and the mark moves to
  // `nearby`. At 61 s just one second has passed, but 59.9002 is about 21 m from 59.90001, which
  // is enough for a third event.
  const Step steps[] = {{here, 0, 1}, {nearby, 10, 1}, {nearby, 59, 1}, {nearby, 60, 2}, {moved, 61, 3}};
  // One track for all steps: the marks are kept by track id, and a new track per step would get a
  // first event each time.
  QelTrack track = droneTrack(here);
  for (const Step& step : steps) {
    // Track and report are given the same location, since an event needs an operator location in
    // both.
    track.drone.mutate().operatorLocation = step.reported;
    events.addTrackEvents(track, nullptr, droneReport(step.reported, step.time), configId,
                          QelDate::fromReferenceSeconds(step.time), log.effects());
    EXPECT_EQ(log.events.size(), step.eventsAfter) << step.time;
  }
  const auto mark = events.operatorRecorded(track.id);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->location, moved);
  EXPECT_EQ(mark->time, QelDate::fromReferenceSeconds(61));
  // After this the track has no mark, so a later report would count as its first.
  events.forgetTrack(track.id);
  EXPECT_FALSE(events.operatorRecorded(track.id));
}

TEST(WorldPartsHistoryEventsTest, ReportsWithoutTheirRecordRaiseNothing) {
  QelHistoryEvents events;
  EffectLog log;
  const QelUuid configId = QelUuid::random();
  // A drone report without an operator location, or a track whose drone has none.
  const QelTrack withOperator = droneTrack(QelLocation{1, 2});
  events.addTrackEvents(withOperator, nullptr, droneReport(std::nullopt, 0), configId, QelDate{}, log.effects());
  events.addTrackEvents(droneTrack(std::nullopt), nullptr, droneReport(QelLocation{1, 2}, 0), configId,
                        QelDate{}, log.effects());
  // No mark may be left either; with one in place, the first real operator location could be held
  // back for a minute.
  EXPECT_FALSE(events.operatorRecorded(withOperator.id));
  // A balloon report without a sonde record, even when the track has one.
  QelTrack balloon = track("S1234567", "sonde", configId, 0);
  QelSonde sonde;
  sonde.phase = QelSonde::Phase::landed;
  balloon.sonde = sonde;
  QelWaypoint plain;
  plain.sender = "S1234567";
  events.addTrackEvents(balloon, nullptr, plain, configId, QelDate{}, log.effects());
  // A vessel never.
  events.addTrackEvents(track("257000000", "ais", configId, 0), nullptr, plain, configId, QelDate{}, log.effects());
  EXPECT_TRUE(log.events.empty());
}

// A device table keyed by device key.
class FakeDevices final : public QelGliderDevices {
 public:
  struct Table final : Entries {
    std::optional<bool> tracked;  // none: nothing known
    bool isEmpty() const override { return !tracked; }
    // Dereferences `tracked`, so it may be called only after `isEmpty` returned false. An
    // untracked device is reported before the glider is touched. With `shows` false the
    // registration is cleared, not merely left as it was.
    Decision apply(const std::string&, QelGlider& glider, bool shows) const override {
      if (!*tracked) return Decision::notTracked;
      glider.inDeviceDatabase = true;
      glider.registration = shows ? std::optional<std::string>("D-1234") : std::nullopt;
      return Decision::pass;
    }
  };

  // Notes each sender it is asked about, then gives a key to those of nine characters, such as
  // ICA4B1234. Others appear in `keys` but get no key.
  std::optional<std::string> deviceKey(std::string_view sender, const std::optional<std::string>&,
                                       std::optional<int64_t>) const override {
    keys.emplace_back(sender);
    if (sender.size() != 9) return std::nullopt;
    return std::string(sender);
  }
  // Holds a single callback: a second look-up before the answer replaces the first, which is then
  // never called.
  void lookup(const std::string& key, QelDate, std::function<void(std::shared_ptr<const Entries>)> done) override {
    asked.push_back(key);
    pending = std::move(done);
  }
  bool loadCached() override { return loaded; }
  bool isLoaded() const override { return loaded; }
  // A key that is not in `known` gives an empty table, not a null pointer.
  std::shared_ptr<const Entries> cachedEntries(const std::string& key) const override {
    auto table = std::make_shared<Table>();
    if (const auto found = known.find(key); found != known.end()) table->tracked = found->second;
    return table;
  }

  void answer(std::optional<bool> tracked) {
    auto table = std::make_shared<Table>();
    table->tracked = tracked;
    // Taken out and cleared before the call, so that a look-up started from inside the callback
    // keeps its own `pending`. There must be one waiting: calling an empty `std::function` throws.
    auto done = std::move(pending);
    pending = nullptr;
    done(table);
  }

  // Mutable because `deviceKey` is const and still has to note its calls.
  mutable std::vector<std::string> keys;
  std::vector<std::string> asked;
  std::function<void(std::shared_ptr<const Entries>)> pending;
  std::map<std::string, bool> known;
  bool loaded = true;
};

class WorldPartsGliderLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    config = source(QelNetworkConfigType::ognAprs);
    QelGliderDeviceLookup::Environment environment;
    environment.devices = devices;
    environment.tracks = &tracks;
    environment.trackWritten = &written;
    environment.historyEvents = &historyEvents;
    environment.ognSendersByAddress = &ognSenders;
    // Copies `config` at each call, so a test can change the source's options after the look-up
    // was built.
    environment.configs = [this] { return std::vector<QelNetworkConfig>{config}; };
    environment.isTerminating = [this] { return terminating; };
    environment.clock = std::make_shared<QelManualClock>(QelDate::fromReferenceSeconds(500));
    environment.effects = log.effects();
    lookup = std::make_unique<QelGliderDeviceLookup>(environment);
  }

  // Puts a glider with a fixed address into the table and returns the sender, which is its key
  // there. `inDatabase` has three states: false is a glider looked for and not found, true one
  // that was found, and none one without any result yet.
  std::string addGlider(std::string sender, std::optional<bool> inDatabase, bool receiver = false) {
    QelTrack t = track(sender, "ogn", config.id, 0, QelTrackOrigin::internet);
    QelGlider glider;
    glider.inDeviceDatabase = inDatabase;
    glider.address = "4B1234";
    glider.addressType = 1;
    if (receiver) glider.isReceiver = true;
    t.glider = glider;
    const std::string key = t.sender;
    put(tracks, t);
    return key;
  }

  std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
  QelNetworkConfig config;
  QelTrackTable tracks;
  QelTrackWrittenTimes written;
  QelHistoryEvents historyEvents;
  QelOgnSendersByAddress ognSenders;
  bool terminating = false;
  EffectLog log;
  std::unique_ptr<QelGliderDeviceLookup> lookup;
};

TEST_F(WorldPartsGliderLookupTest, OnlyGlidersNotFoundBeforeAreLookedUp) {
  const std::string never = addGlider("ICA4B0001", std::nullopt);
  const std::string found = addGlider("ICA4B0002", true);
  // Has the state that would be looked up, so being a receiver is what rules it out.
  const std::string receiver = addGlider("ICA4B0003", false, true);
  lookup->checkDeviceDatabase(never);
  lookup->checkDeviceDatabase(found);
  lookup->checkDeviceDatabase(receiver);
  lookup->checkDeviceDatabase("MISSING");
  EXPECT_TRUE(devices->asked.empty());

  // An internet sender loses "@net" and gets "@" back before its key is formed.
  const std::string key = addGlider(QelTrack::internetSender("ICA4B@0004"), false);
  lookup->checkDeviceDatabase(key);
  // The sender has ten characters, so the fake forms no key and `asked` would stay empty. What the
  // look-up passed on is therefore read from `keys`.
  EXPECT_EQ(devices->keys.back(), "ICA4B@0004");
}

TEST_F(WorldPartsGliderLookupTest, KnownDeviceIsCompletedAndRecorded) {
  const std::string key = addGlider("ICA4B1234", false);
  lookup->checkDeviceDatabase(key);
  // Stops the test here when no look-up was started, since `answer` needs a waiting callback.
  ASSERT_EQ(devices->asked, std::vector<std::string>{"ICA4B1234"});
  devices->answer(true);
  EXPECT_EQ(tracks.at(key)->glider->registration, "D-1234");
  EXPECT_EQ(tracks.at(key)->glider->inDeviceDatabase, true);
  EXPECT_EQ(log.records.size(), 1u);
  // 500 is the time the look-up's manual clock was started with; it is never moved.
  EXPECT_EQ(written.at(tracks.at(key)->id), QelDate::fromReferenceSeconds(500));
  EXPECT_EQ(log.publications, 1);
}

TEST_F(WorldPartsGliderLookupTest, RegistrationsHiddenByTheSourcesOptions) {
  QelInternetOptions options = QelInternetOptions::defaults(QelInternetFeed::ogn);
  options.showsRegistrations = false;
  config.internet = options;
  const std::string key = addGlider("ICA4B1234", false);
  lookup->checkDeviceDatabase(key);
  devices->answer(true);
  EXPECT_EQ(tracks.at(key)->glider->inDeviceDatabase, true);
  // The device still counts as found; the option withholds the registration alone.
  EXPECT_FALSE(tracks.at(key)->glider->registration);
}

TEST_F(WorldPartsGliderLookupTest, NotTrackedRemovesTheTrackEverywhere) {
  const std::string key = addGlider("ICA4B1234", false);
  const std::string id = tracks.at(key)->id;
  // The written time and the address entry are put in by hand so that their removal can be seen.
  // The address is the one `addGlider` gives every glider, and this sender is the only one listed
  // under it, so the whole entry has to go.
  written[id] = QelDate{};
  ognSenders["4B1234"] = {"ICA4B1234"};
  lookup->checkDeviceDatabase(key);
  devices->answer(false);
  EXPECT_FALSE(tracks.contains(key));
  EXPECT_FALSE(written.contains(id));
  EXPECT_FALSE(ognSenders.contains("4B1234"));
  EXPECT_EQ(log.forgotten, std::vector<std::string>{key});
  EXPECT_EQ(log.publications, 1);
}

// The four cases share one log that is never reset, so each check for 0 publications covers the
// cases before it too.
TEST_F(WorldPartsGliderLookupTest, NothingHappensWhenTheTrackWentOrTheAnswerIsEmpty) {
  const std::string key = addGlider("ICA4B1234", false);
  lookup->checkDeviceDatabase(key);
  devices->answer(std::nullopt);
  EXPECT_EQ(log.publications, 0);

  // An empty answer leaves the glider as it was, so it is looked up again, and that gives the next
  // `answer` its callback.
  lookup->checkDeviceDatabase(key);
  // Removed between question and answer, so the callback has to find the track again by its key
  // and not rely on the one it started from.
  tracks.erase(key);
  devices->answer(true);
  EXPECT_EQ(log.publications, 0);

  put(tracks, track("ICA4B1234", "ogn", config.id, 0));
  addGlider("ICA4B1234", false);
  lookup->checkDeviceDatabase(key);
  terminating = true;
  devices->answer(true);
  EXPECT_EQ(log.publications, 0);

  // An answer arriving after the look-up is gone is dropped.
  terminating = false;
  lookup->checkDeviceDatabase(key);
  // The fixture shares ownership of `devices`, so the fake and its waiting callback outlive the
  // look-up and can still answer.
  lookup.reset();
  devices->answer(true);
  EXPECT_EQ(log.publications, 0);
}

}  // namespace
