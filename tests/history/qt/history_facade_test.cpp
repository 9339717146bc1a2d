// The history facade on a real file with a manual clock: intake gating, opening once, batches,
// finishing, the settings and their effects, deleting, and reads through the facade.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <string_view>

#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "tests/support/failing_vfs.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/qt_application.h"
#include "tests/support/history_finish.h"

namespace history_facade_test {

using namespace history_fixtures;

// Counts activity calls so that a test can tell whether a change to settings or sources began a
// new one. The counters are plain ints, read directly by the tests.
class FakeActivities : public QelActivityHolding {
 public:
  Token beginActivity(QelActivityOptions, const QString&) override {
    ++begun;
    // Incremented before it is returned, so the first token is 1 and no activity gets the initial
    // 0.
    return ++next;
  }
  void endActivity(Token) override { ++ended; }
  int begun = 0;
  int ended = 0;
  Token next = 0;
};

// Reports external power throughout and drops the handler, so no power change ever reaches the
// history in these tests.
class FakePower : public QelPowerSource {
 public:
  bool isOnExternalPower() const override { return true; }
  void startWatching(Handler) override {}
  void stopWatching() override {}
};

// Switching goes straight between enabled and notRegistered. The approval state arises only from
// the constructor or from a test writing `current`, which stands for a change made outside the
// history.
class FakeLoginItem : public QelLoginItem {
 public:
  explicit FakeLoginItem(Status status) : current(status) {}
  Status status() const override { return current; }
  void setEnabled(bool enabled) override { current = enabled ? Status::enabled : Status::notRegistered; }
  void openSystemSettings() override {}
  Status current;
};

// Claims to be loaded but knows no device: lookups come back empty. What the tests look at is how
// often loadCached() was called, as the trace of a sweep.
class FakeDevices : public QelHistoryGliderDevices {
 public:
  void loadCached() override { ++loads; }
  bool isLoaded() const override { return true; }
  std::vector<Entry> entries(const std::string&) const override { return {}; }
  std::optional<std::string> deviceKey(std::string_view, const std::optional<std::string>&,
                                       std::optional<int64_t>) const override {
    return std::nullopt;
  }
  // Atomic, so the test can read it whichever thread the history loads the devices on.
  std::atomic<int> loads{0};
};

// Leaving `records` empty is not the same as passing false: only an explicit false makes the
// source one that is left out of recording. All configurations share the name "Roof", which the
// tests look for in the source table.
QelNetworkConfig config(const QelUuid& id, QelNetworkConfigType type = QelNetworkConfigType::adsbTcp,
                        std::optional<bool> records = std::nullopt) {
  QelNetworkConfig c;
  c.id = id;
  c.type = type;
  c.enabled = true;
  c.name = "Roof";
  c.host = "192.0.2.1";
  c.port = 30003;
  c.recordsHistory = records;
  return c;
}

// A fixed id, unlike QelUuid::random(), so configurations built by separate calls still denote the
// same source. The parse result is dereferenced unchecked, so the literal has to stay a valid
// UUID.
const QelUuid& internetConfig() {
  static const QelUuid id = *QelUuid::parse("AAAAAAAA-0000-0000-0000-000000000001");
  return id;
}

// The order matters, as tests index into it: [0] is a recorded radio source, [1] a source with
// recording turned off, [2] an internet source. A new entry belongs at the end, and the test that
// counts three known sources would need changing with it.
std::vector<QelNetworkConfig> standardConfigs() {
  return {config(radioConfig()), config(quietConfig(), QelNetworkConfigType::aisTcp, false),
          config(internetConfig(), QelNetworkConfigType::ognAprs)};
}

// Everything but the source is constant, so whether an event is taken in depends on `source`
// alone.
QelHistoryEvent event(const QelUuid& source) {
  QelHistoryEvent e;
  e.time = QelDate::fromUnixMillis(kNoon);
  e.type = QelHistoryEventType::aprsStatus;
  e.configId = source;
  e.subject = "N0CALL";
  e.summary = "On air";
  return e;
}

// The size of the write-ahead log; 0 when SQLite removed it on closing.
uintmax_t walBytes(const std::filesystem::path& folder) {
  // With an error code, file_size reports a missing file instead of throwing, and that case
  // becomes 0 below.
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(folder / "History.sqlite-wal", error);
  return error ? 0 : bytes;
}

// One history with its surroundings. Members are destroyed in reverse order, so the history goes
// before the settings it points to, before `downloaded`, which its environment reads through
// `this`, and before the folder with its file. Keep `history` below all of them.
struct Rig {
  TempFolder folder;
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixMillis(kNoon));
  std::unique_ptr<QelSettings> settings;
  std::shared_ptr<FakeActivities> activities = std::make_shared<FakeActivities>();
  std::shared_ptr<QelInternetConditions> conditions = std::make_shared<QelInternetConditions>();
  std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
  // Read through a callback when the history asks, so a test can set it after construction as long
  // as it does so before open().
  std::optional<QelDate> downloaded;
  // Not owned: the item belongs to the history, and the pointer is good only as long as that
  // history lives. Each make() with a login item points it at the new one.
  FakeLoginItem* loginItem = nullptr;
  std::unique_ptr<QelHistory> history;
  // The limits and `dataStore` are copied into the environment by make(), so a test that changes
  // one has to call make() again for it to count.
  size_t inboxItemLimit = QelHistoryInbox::kItemLimit;
  size_t inboxByteLimit = QelHistoryInbox::kByteLimit;
  std::optional<std::filesystem::path> dataStore;

  // The application is ensured first, since settle() depends on its event processing. The settings
  // live in an ini file inside the temporary folder, which keeps the user's own settings out of
  // the tests.
  explicit Rig(bool withLoginItem = true) {
    qelEnsureTestApplication();
    settings = std::make_unique<QelSettings>(
        QString::fromStdString((folder.path() / "settings.ini").string()));
    make(withLoginItem);
  }
  // Builds a new history on the same folder, settings, clock and fakes, much like a restart of the
  // program. References and signal connections to the previous history end here.
  void make(bool withLoginItem = true) {
    // The old history has to be gone before the new one is built, or two would share one folder.
    history.reset();
    QelHistory::Environment environment;
    environment.directory = folder.history();
    environment.settings = settings.get();
    environment.clock = clock;
    environment.activities = activities;
    environment.power = std::make_shared<FakePower>();
    if (withLoginItem) {
      auto item = std::make_unique<FakeLoginItem>(QelLoginItem::Status::requiresApproval);
      loginItem = item.get();
      environment.loginItem = std::move(item);
    }
    environment.conditions = conditions;
    environment.devices = devices;
    // Captures the rig itself, not the current value, so the rig must stay where it is while the
    // history lives.
    environment.devicesDownloaded = [this] { return downloaded; };
    // A fixed 50 billion bytes, so the outcome does not hang on how full the test machine's disk
    // is.
    environment.freeSpace = [](const std::filesystem::path&) { return int64_t{50} * 1000 * 1000 * 1000; };
    environment.calendar = QelHistoryCalendar::fixedOffset(kZoneOffsetSeconds);
    environment.inboxItemLimit = inboxItemLimit;
    environment.inboxByteLimit = inboxByteLimit;
    environment.dataStore = dataStore;
    history = std::make_unique<QelHistory>(std::move(environment));
  }

  // Lets the queues and the main thread run until `done` holds (or nothing is left to run).
  template <class Condition>
  bool settle(Condition done) {
    // Work hops between threads: a queue's task posts its result to the main thread, whose handler
    // may queue more. Each round therefore drains the write queue, the read queue and then the
    // events, and only afterwards asks `done`. Since both queues are waited for, calling this
    // while a test blocks one of them would hang.
    for (int round = 0; round < 200; ++round) {
      history->writeQueue().sync([] {});
      history->readQueue().sync([] {});
      QCoreApplication::processEvents();
      if (done()) return true;
    }
    return done();
  }
  // The condition never holds, so all 200 rounds run. This suits checks that something did not
  // happen, where there is nothing to wait for.
  void settle() {
    settle([] { return false; });
  }
  // QelHistory::open() only starts the opening, so this waits until the status leaves closed,
  // whatever it becomes. Tests that need a recording history check that themselves.
  void open() {
    history->open(standardConfigs(), true);
    settle([this] { return history->status() != QelHistoryStatus::closed(); });
  }
  // One tick of the batch timer, on the manual clock.
  void runBatch() {
    const auto timer = history->batchTimer();
    // A failed ASSERT in a helper leaves only the helper: the test goes on, with the failure
    // recorded.
    ASSERT_TRUE(timer);
    // Lets what is already queued for the timer run before the clock moves, so that the tick is
    // not measured against a half-finished arming. The second sync does the same for the firing,
    // before settle() waits for the batch itself.
    timer->controlOn().sync([] {});
    clock->advance(std::chrono::seconds(30));
    timer->controlOn().sync([] {});
    settle();
  }
  // A second connection beside the recorder's, so it sees only what has been committed, not what
  // the inbox or the recorder still holds.
  std::unique_ptr<QelHistoryDatabase> check() { return openCheck(folder.history()); }
  // The tags of the inbox's items, in order (0 report ... 6 raw).
  std::vector<size_t> inboxTags() {
    std::vector<size_t> tags;
    // take() empties the inbox, so each call lists only what came in since the previous one.
    for (const auto& item : history->inbox()->take()) tags.push_back(item.index());
    return tags;
  }
};

// The store path is set after the rig was built, hence the second make(). Both tables exist but
// are empty, so the import has nothing to read and still has to count as completed.
TEST(HistoryFacade, PublishesTheImportOfAnEmptyPreviousStoreAndForgetsItsDefaults) {
  Rig rig;
  rig.dataStore = rig.folder.path() / "Documents" / "DataStore" / "DataStore.sqlite";
  std::filesystem::create_directories(rig.dataStore->parent_path());
  // The database is a temporary, closed at the end of this statement, so nothing holds the file
  // open when the history comes to import and delete it.
  QelHistoryDatabase(rig.dataStore->string(), false, true)
      .exec("CREATE TABLE track(key TEXT, value TEXT); CREATE TABLE waypoint(key TEXT, value TEXT);");
  rig.settings->setValue(QStringLiteral("recentBalloonTracks"), QStringLiteral("[]"));
  rig.make();
  int changes = 0;
  // Connected only after make(), as a connection to the earlier history would have gone with it.
  QObject::connect(rig.history.get(), &QelHistory::importResultChanged, [&] { ++changes; });
  rig.open();
  ASSERT_TRUE(rig.history->importResult());
  EXPECT_TRUE(rig.history->importResult()->completed);
  EXPECT_TRUE(rig.history->importResult()->deleted);
  EXPECT_EQ(rig.history->importResult()->tracksRead, 0);
  EXPECT_EQ(changes, 1);
  // The whole DataStore folder is gone, not just the file in it.
  EXPECT_FALSE(std::filesystem::exists(rig.dataStore->parent_path()));
  EXPECT_FALSE(rig.settings->contains(QStringLiteral("recentBalloonTracks")));
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM meta WHERE key = 'datastore_imported'"), 1);
  ASSERT_TRUE(qelFinishHistory(*rig.history));
}

// Nothing is opened here: intake works on the inbox alone, so its item tags show what each call
// let through.
TEST(HistoryFacade, IntakeFollowsAcceptingRecordingAndLeftOutSources) {
  Rig rig;
  QelHistory& h = *rig.history;
  h.setSources(standardConfigs());
  EXPECT_EQ(rig.inboxTags(), (std::vector<size_t>{3}));

  const auto configs = standardConfigs();
  h.addReport(aircraft("4CA7B1", kNoon));
  h.addEvent(event(quietConfig()));  // left out of recording
  h.addEvents({event(radioConfig()), event(quietConfig()), event(radioConfig())});
  h.addRawLine({'A'}, QelDate::fromUnixMillis(kNoon), configs[0]);
  h.addRawLine({'B'}, QelDate::fromUnixMillis(kNoon), configs[1]);  // left out
  h.addRawLine({'C'}, QelDate::fromUnixMillis(kNoon), configs[2]);  // an internet source
  // An attach without any source adds nothing; the next one, with a single id, gives the tag 5
  // below.
  h.attach({}, "4CA7B1");
  h.attach({QelUuid::random()}, "4CA7B1");
  h.forget("4CA7B1", QelTrackKind::aircraft);
  h.addRecord(track("adsb", "4CA7B1"));
  // In call order: the report (0), the two radio events of the three passed together (2, 2), the
  // first raw line (6), the attach with a source (5), the forget (4) and the record (1). The event
  // and raw line of the quiet source and the raw line of the internet source left no trace.
  EXPECT_EQ(rig.inboxTags(), (std::vector<size_t>{0, 2, 2, 6, 5, 4, 1}));

  h.setRecordHistory(false);
  h.addReport(aircraft("4CA7B1", kNoon));
  h.addEvent(event(radioConfig()));
  h.addRawLine({'A'}, QelDate::fromUnixMillis(kNoon), configs[0]);
  h.attach({QelUuid::random()}, "4CA7B1");
  h.forget("4CA7B1", QelTrackKind::aircraft);
  // With recording off, events and raw lines are dropped, while reports, attaches and forgets
  // still come through.
  EXPECT_EQ(rig.inboxTags(), (std::vector<size_t>{0, 5, 4}));
  EXPECT_TRUE(rig.conditions->recordedSources().empty());
  EXPECT_FALSE(h.recordingActivity()->state().recording);
}

// Only the waypoints are dropped from the stored copy; revision and sender have to survive.
TEST(HistoryFacade, RecordStripsTheWaypoints) {
  Rig rig;
  QelTrack t = track("adsb", "4CA7B1");
  t.waypoints = {QelWaypoint{}, QelWaypoint{}, QelWaypoint{}};
  t.revision = 7;
  rig.history->addRecord(t);
  const auto items = rig.history->inbox()->take();
  ASSERT_EQ(items.size(), 1u);
  // A reference into `items`, which therefore has to outlive it.
  const auto& record = std::get<std::shared_ptr<const QelHistoryRecord>>(items[0]);
  EXPECT_TRUE(record->track.waypoints.empty());
  EXPECT_EQ(record->track.revision, 7u);
  EXPECT_EQ(record->track.sender, "4CA7B1");
}

TEST(HistoryFacade, OpensOnceAndWritesEarlierItemsWithTheFirstBatch) {
  Rig rig;
  QelHistory& h = *rig.history;
  // Reported before the opening, so it can only wait in the inbox.
  h.addReport(aircraft("4CA7B1", kNoon - 1000, 53.1, -6.2, 3000));
  rig.open();
  EXPECT_EQ(h.status(), QelHistoryStatus::recording());
  EXPECT_EQ(rig.conditions->recordedSources(),
            (std::unordered_set<QelUuid>{radioConfig(), internetConfig()}));
  // A second open with other sources changes nothing.
  h.open({config(QelUuid::random())}, false);
  // The second call passed false for the internet sources, so a true here shows that it was
  // ignored as a whole.
  EXPECT_TRUE(h.internetSourcesOn());
  EXPECT_EQ(h.inbox()->count(), 1u) << "the open step takes no items";
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.2, -6.2, 3000));

  auto check = rig.check();
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  rig.runBatch();
  // One position from before the opening and one from after it, both written by the same batch.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 2);
  // All three configured sources are called "Roof", so a count of 1 also shows that configuring a
  // source alone does not give it a row.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM source WHERE name = 'Roof'"), 1);
  EXPECT_EQ(h.status(), QelHistoryStatus::recording());
}

// A full inbox is written at once instead of at the next 30 s tick, and it says it is full until
// the recorder has taken it: before the file is open, and while the recorder is busy.
TEST(HistoryFacade, AFullInboxIsWrittenEarlyAndSaysSoUntilTheRecorderTookIt) {
  Rig rig;
  rig.inboxItemLimit = 3;
  rig.make();
  QelHistory& h = *rig.history;
  int announced = 0;
  QObject::connect(&h, &QelHistory::inboxFullChanged, [&] { ++announced; });
  // Three reports a second apart, just enough to reach the limit. The second call starts at 3, so
  // its times and latitudes continue the first (53.03 after 53.02) and its positions count as new
  // ones.
  const auto fill = [&](int64_t from) {
    for (int64_t i = from; i < from + 3; ++i) h.addReport(aircraft("4CA7B1", kNoon + i * 1000, 53 + 0.01 * double(i), -6.2, 3000));
  };

  fill(0);
  rig.settle();
  EXPECT_TRUE(h.isInboxFull());  // nothing to write into yet: it waits for opening
  EXPECT_EQ(h.inbox()->count(), 3u);
  rig.open();
  // The manual clock has not moved, so no timer tick can have caused this write.
  ASSERT_TRUE(rig.settle([&] { return !h.isInboxFull(); }));
  EXPECT_EQ(h.inbox()->count(), 0u);
  auto check = rig.check();
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 3);

  // A busy recorder keeps it full; once free, it takes the inbox and says so.
  std::promise<void> busy;
  h.writeQueue().async([released = busy.get_future().share()] { released.wait(); });
  fill(3);
  // Only events are processed here: settle() would wait for the write queue, which is blocked
  // until the promise is set, and never return.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(h.isInboxFull());
  busy.set_value();
  ASSERT_TRUE(rig.settle([&] { return !h.isInboxFull(); }));
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 6);
  // Two rounds of becoming full and being emptied again, with one announcement for each change.
  EXPECT_EQ(announced, 4);

  // Bytes count as items do: a record keeps its track, and the track what its records hold.
  rig.inboxItemLimit = QelHistoryInbox::kItemLimit;
  // 102,400 bytes. One record with its 65,536-byte owner stays below that, two exceed it, while
  // the item limit is far from reached.
  rig.inboxByteLimit = 100 << 10;
  // From here on `h` refers to a history that no longer exists, which is why the lines below go
  // through rig.history.
  rig.make();
  QelTrack large = track("adsb", "4CA7B1");
  large.aircraft.edit([&](QelAircraft& a) { a.owner = std::string(64 << 10, 'x'); });
  rig.history->addRecord(large);
  EXPECT_FALSE(rig.history->isInboxFull());
  EXPECT_GT(rig.history->inbox()->bytes(), size_t(64) << 10);
  rig.history->addRecord(large);
  EXPECT_TRUE(rig.history->isInboxFull());
  // This history was never opened; finishing still has to empty the inbox and take back its being
  // full.
  ASSERT_TRUE(qelFinishHistory(*rig.history));
  EXPECT_FALSE(rig.history->isInboxFull());
}

// The history's warnings, from any thread.
class HistoryWarnings {
 public:
  // The lines are static and outlast each instance, so those of an earlier test are cleared before
  // the handler goes in. Only one instance may exist at a time. Tests declare it ahead of the rig,
  // so it is still listening while the history is torn down.
  HistoryWarnings() {
    lines().clear();
    previous_ = qInstallMessageHandler(&HistoryWarnings::handle);
  }
  ~HistoryWarnings() { qInstallMessageHandler(previous_); }
  // Returns a copy made under the lock, since another thread may append at the same moment.
  static std::vector<std::string> taken() {
    std::lock_guard lock(mutex());
    return lines();
  }

 private:
  // Static, because Qt takes a plain function as message handler, with no room for an object
  // pointer.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  // Qt calls this on whichever thread logs. While it is installed, messages of other types or
  // categories are swallowed, not passed on to the previous handler.
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtWarningMsg || !context.category || std::string_view(context.category) != "Tolvane.history")
      return;
    std::lock_guard lock(mutex());
    lines().push_back(message.toStdString());
  }
  QtMessageHandler previous_;
};

// While a batch that the full disk refused waits for its retry, the recorder keeps what comes
// meanwhile only up to an inbox's worth of bytes; after that the batches leave the inbox where it
// is, so it fills and holds intake back instead of memory growing for five minutes. Once the
// retry has written everything the full inbox goes in at once, and nothing is lost. That batches
// fail is told once, as a warning, and once more when one commits again.
TEST(HistoryFacade, AFullDiskHoldsIntakeBackOnceTheRecorderHoldsAnInboxsWorth) {
  HistoryWarnings warnings;
  // Declared before the rig, so it is still there when the history closes its database.
  QelFailingVfs disk;
  Rig rig;
  rig.inboxByteLimit = 64 << 10;
  rig.make();
  QelHistory& h = *rig.history;
  rig.open();
  // A fixed seed, so each run writes the same payloads.
  std::mt19937 noise(7);
  int added = 0;
  const auto add = [&](int n) {
    for (int i = 0; i < n; ++i, ++added) {
      QelHistoryEvent e = event(radioConfig());
      std::vector<uint8_t> payload(4000);
      for (auto& byte : payload) byte = static_cast<uint8_t>(noise());
      e.payload = std::move(payload);
      h.addEvent(std::move(e));
    }
    rig.settle();
  };
  // Asks on the write queue, where the recorder works, so the figure is not read in the middle of
  // a batch.
  const auto held = [&] { return h.writeQueue().sync([&] { return h.recorder().pendingBytes(); }); };

  // From here on writes fail with SQLITE_FULL, the code 13 in the warnings below.
  disk.arm(0, SQLITE_FULL);
  add(4);
  rig.runBatch();
  EXPECT_EQ(h.status(), QelHistoryStatus::paused(kQelHistoryDiskFull));
  // Twenty events of 4,000 bytes make at least 80,000 bytes, more than the limit of 65,536.
  add(16);  // taken while the recorder has room: it now holds more than the inbox may
  EXPECT_GE(held(), rig.inboxByteLimit);
  EXPECT_FALSE(h.isInboxFull());
  // Another 80,000 bytes, with the recorder already over its share, so this time they stay in the
  // inbox and fill it.
  add(20);
  EXPECT_TRUE(h.isInboxFull());
  const size_t waiting = h.inbox()->count();
  EXPECT_GT(waiting, 0u);
  rig.runBatch();
  EXPECT_TRUE(h.isInboxFull());
  // A tick during the wait leaves the inbox exactly as it was: nothing is taken out and nothing
  // dropped.
  EXPECT_EQ(h.inbox()->count(), waiting);
  // The recorder may overshoot, since it takes a whole inbox while it still has room, but it stays
  // below twice the limit, 131,072 bytes.
  EXPECT_LT(held(), 2 * rig.inboxByteLimit);
  // Several batches have come and gone by now, yet only the first failure was reported.
  ASSERT_EQ(warnings.taken().size(), 1u);
  EXPECT_TRUE(warnings.taken()[0].starts_with("History batch failed: SQLite 13: ")) << warnings.taken()[0];

  disk.disarm();
  // Ten ticks of 30 s cover the five minutes until the retry; the loop ends as soon as the inbox
  // has been taken.
  for (int tick = 0; tick < 10 && h.isInboxFull(); ++tick) rig.runBatch();
  EXPECT_FALSE(h.isInboxFull());
  EXPECT_EQ(h.status(), QelHistoryStatus::recording());
  rig.runBatch();
  // All 40 events, those from before, during and after the recorder ran out of room.
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM event"), added);
  // The first line is compared with itself, as its wording was checked above. What counts is that
  // there are exactly two lines and that the second tells of the commit.
  EXPECT_EQ(warnings.taken(),
            (std::vector<std::string>{warnings.taken()[0], kQelHistoryBatchCommittedAgain}));
  ASSERT_TRUE(qelFinishHistory(h));
}

// A quit on a full disk loses what came since the last commit: its final batch says so, with how
// many positions it could not write, even when the batch before it warned already.
TEST(HistoryFacade, AQuitOnAFullDiskWarnsOfThePositionsItCouldNotWrite) {
  HistoryWarnings warnings;
  QelFailingVfs disk;
  Rig rig;
  rig.make();
  QelHistory& h = *rig.history;
  rig.open();
  h.addReport(aircraft("4CA7B0", kNoon + 1000, 53.1, -6.2, 3000));
  rig.runBatch();  // committed: not lost
  disk.arm(0, SQLITE_FULL);
  // Three aircraft with one position each; the batch that follows fails, so the recorder keeps
  // them for its retry.
  for (int i = 1; i <= 3; ++i) h.addReport(aircraft("4CA7B" + std::to_string(i), kNoon + 2000, 53.1, -6.2, 3000));
  rig.settle();
  rig.runBatch();
  EXPECT_EQ(h.status(), QelHistoryStatus::paused(kQelHistoryDiskFull));
  for (int i = 4; i <= 5; ++i) h.addReport(aircraft("4CA7B" + std::to_string(i), kNoon + 3000, 53.1, -6.2, 3000));
  rig.settle();
  // Finishing succeeds even though its last batch cannot be written; the loss shows only in the
  // warning.
  ASSERT_TRUE(qelFinishHistory(h));
  const std::vector<std::string> taken = warnings.taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(taken[0].starts_with("History batch failed: SQLite 13: ")) << taken[0];
  EXPECT_TRUE(taken[1].starts_with("History's last batch failed: SQLite 13: ")) << taken[1];
  // The three positions of the refused batch and the two reported after it. The one of 4CA7B0 was
  // committed before the disk filled up and does not count.
  EXPECT_TRUE(taken[1].ends_with("; 5 positions were not written")) << taken[1];
}

// A large journal that the last run left (here, by ending without its final batch) is not sealed
// by the opening: the facade seals it in steps between its batches once the file is open.
// The last run left forty aircraft's positions in the journal (a crash after one batch).
void leaveJournalOfFortyAircraft(Rig& rig) {
  // Works on the same folder as the facade's history, which must not be open yet. It is destroyed
  // when this function returns, so the facade later finds the file with no other writer.
  RecorderRig last(rig.folder.history());
  ASSERT_EQ(last.open(kNoon - 120000), QelHistoryStatus::recording());
  std::vector<QelHistoryItem> items;
  // Forty different aircraft, 4CA100 to 4CA139, with one position each. That is why both the
  // sealed positions and the sum over the sightings have to come to 40.
  for (int i = 0; i < 40; ++i)
    items.push_back(aircraft("4CA" + std::to_string(100 + i), kNoon - 60000 + i, 53.0 + 0.01 * i, -6.0));
  last.recorder.record(std::move(items), kNoon - 30000, false);
}

TEST(HistoryFacade, ALargeJournalLeftByTheLastRunIsSealedInStepsAfterTheOpening) {
  Rig rig;
  leaveJournalOfFortyAircraft(rig);
  QelHistory& h = *rig.history;
  // Set before the opening, so that the forty positions need several steps of eight instead of
  // one.
  h.writeQueue().sync([&] { h.recorder().setPositionsPerSealBatch(8); });
  rig.open();
  // The clock stands still, so the steps go on by themselves without a tick of the batch timer.
  // Each check opens a new connection and thus sees the latest commit.
  EXPECT_TRUE(rig.settle([&] { return count(*rig.check(), "SELECT count(*) FROM position_tail") == 0; }));
  // Sealing moves positions from the tail to the chunks; a sum of 40 shows that none was lost or
  // written twice.
  EXPECT_EQ(count(*rig.check(), "SELECT sum(n) FROM track_chunk"), 40);
  EXPECT_EQ(count(*rig.check(), "SELECT sum(positions) FROM sighting"), 40);
  ASSERT_TRUE(qelFinishHistory(h));
}

// While a read keeps what the steps wrote in the log from being checkpointed, the steps wait;
// once it is over, the next batch takes them up again.
TEST(HistoryFacade, TheLeftoversStepsThatWaitedForTheLogGoOnAfterTheNextBatch) {
  Rig rig;
  leaveJournalOfFortyAircraft(rig);
  QelHistory& h = *rig.history;
  h.writeQueue().sync([&] {
    h.recorder().setPositionsPerSealBatch(8);
    // So low that a few steps reach it while the reader below keeps the log from being
    // checkpointed.
    h.recorder().leftoverLogFramesAtMost = 4;
  });
  // A read from before the opening on.
  auto reader = rig.check();
  reader->exec("BEGIN");
  // More than a check: a plain BEGIN takes no snapshot yet, this first read does. Without it the
  // open transaction would not hold the log back.
  ASSERT_EQ(count(*reader, "SELECT count(*) FROM position_tail"), 40);
  rig.open();
  rig.settle();
  const int64_t waiting = count(*rig.check(), "SELECT count(*) FROM position_tail");
  EXPECT_GT(waiting, 0);
  EXPECT_LT(waiting, 40) << "the steps before the log was full";
  // Still pending, so the steps are waiting and have not been given up.
  h.writeQueue().sync([&] { EXPECT_TRUE(h.recorder().leftover().isPending()); });
  rig.runBatch();
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM position_tail"), waiting) << "the read goes on";
  // Closing the connection ends its read, and the log can be checkpointed again.
  reader.reset();
  // Nothing resumes the steps when the reader goes; it takes this batch, after which the remaining
  // ones run to the end.
  rig.runBatch();
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*rig.check(), "SELECT sum(n) FROM track_chunk"), 40);
  ASSERT_TRUE(qelFinishHistory(h));
}

TEST(HistoryFacade, FinishWritesTheLastBatchTruncatesTheLogAndStopsIntake) {
  Rig rig;
  QelHistory& h = *rig.history;
  rig.open();
  EXPECT_TRUE(h.recordingActivity()->state().recording);
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000));
  h.addReport(aircraft("4CA7B1", kNoon + 2000, 53.2, -6.2, 3100));
  h.addEvent(event(radioConfig()));
  bool refused = false;
  ASSERT_TRUE(qelFinishHistory(h));
  EXPECT_EQ(h.status(), QelHistoryStatus::closed());
  EXPECT_FALSE(h.batchTimer());
  EXPECT_EQ(h.recordingActivity()->state(), QelRecordingActivity::State{});

  EXPECT_EQ(walBytes(rig.folder.history()), 0u);
  auto check = rig.check();
  // Both positions are of one aircraft and end up sealed, with none left in the tail. The last
  // batch thus seals as well as writes.
  EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), 2);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM event"), 1);

  // Even those calls that are let through with recording off are dropped once the history has
  // finished.
  h.addReport(aircraft("4CA7B1", kNoon + 3000));
  h.setSources(standardConfigs());
  h.forget("4CA7B1", QelTrackKind::aircraft);
  EXPECT_EQ(h.inbox()->count(), 0u);
  bool again = false;
  h.finish([&] { again = true; });  // answers at once
  EXPECT_TRUE(again);
  // Refused reads answer before the call returns, with an empty list, so no settle() is needed
  // before the check.
  h.sources([&](std::vector<QelHistorySourceRow> rows) { refused = rows.empty(); });
  EXPECT_TRUE(refused);
}

// The waiting report is given up: without an opening, finishing creates no file to write it into.
TEST(HistoryFacade, FinishBeforeOpenClosesWithoutAFile) {
  Rig rig;
  rig.history->addReport(aircraft("4CA7B1", kNoon));
  ASSERT_TRUE(qelFinishHistory(*rig.history));
  EXPECT_EQ(rig.history->status(), QelHistoryStatus::closed());
  EXPECT_TRUE(rig.history->isFinished());
  EXPECT_FALSE(std::filesystem::exists(rig.folder.history() / "History.sqlite"));
}

TEST(HistoryFacade, FinishWhileOpeningWaitsForTheOpenStep) {
  Rig rig;
  QelHistory& h = *rig.history;
  // No settle() follows, so the finish below meets an opening that has not been completed on the
  // main thread.
  h.open(standardConfigs(), true);
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000));
  ASSERT_TRUE(qelFinishHistory(h));
  rig.settle();  // the queued end of opening finds nothing left to do
  EXPECT_EQ(h.status(), QelHistoryStatus::closed());
  EXPECT_FALSE(h.batchTimer());
  auto check = rig.check();
  // The report came in while the file was opening and is still written by the final batch.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 1);
}

// The main thread stays free while the history finishes: finish() returns while the write queue
// is still busy, and both callers hear of the end once, on the main thread.
TEST(HistoryFacade, FinishingReturnsAtOnceAndAnswersWhenTheQueuesAreDone) {
  Rig rig;
  QelHistory& h = *rig.history;
  rig.open();
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000));
  std::promise<void> release;
  // Holds the write queue until the promise is set. It has to be released before settle(), which
  // waits for that queue.
  h.writeQueue().async([held = release.get_future().share()] { held.wait(); });
  int first = 0, second = 0;
  h.finish([&] { ++first; });
  h.finish([&] { ++second; });
  EXPECT_FALSE(h.isFinished());
  // Intake ends with the call to finish(), well before the queues are done.
  EXPECT_FALSE(h.isAccepting());
  release.set_value();
  ASSERT_TRUE(rig.settle([&] { return first > 0 && second > 0; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(h.isFinished());
  EXPECT_EQ(h.status(), QelHistoryStatus::closed());
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM sighting"), 1);
}

TEST(HistoryFacade, SettingsReadStrictlyAndKeepDaysFallsBackToThirty) {
  Rig rig;
  QelHistory& h = *rig.history;
  EXPECT_TRUE(h.recordHistory());
  EXPECT_EQ(h.keepHistoryDays(), 30);
  EXPECT_TRUE(h.keepMacAwakeWhileRecording());
  EXPECT_FALSE(h.keepScreenOnWhileRecording());

  // Pairs of stored value and value read. Numbers that are not among the choices (14, -7) and text
  // that is no number give 30; the text "90" is converted, and 0 is a choice of its own, not a
  // missing value.
  const std::pair<QVariant, int> days[] = {
      {QVariant(14), 30}, {QVariant(0), 0}, {QVariant(365), 365}, {QVariant(-7), 30},
      {QVariant(QStringLiteral("90")), 90}, {QVariant(QStringLiteral("ninety")), 30}};
  for (const auto& [stored, read] : days) {
    rig.settings->setValue(QStringLiteral("keepHistoryDays"), stored);
    EXPECT_EQ(h.keepHistoryDays(), read) << stored.toString().toStdString();
  }
  EXPECT_EQ(rig.settings->value(QStringLiteral("keepHistoryDays")).toString(), QStringLiteral("ninety"))
      << "an unknown value is not rewritten";

  rig.settings->setValue(QStringLiteral("recordHistory"), QStringLiteral("maybe"));
  EXPECT_TRUE(h.recordHistory()) << "not a bool counts as absent";
  int announced = 0;
  QObject::connect(&h, &QelHistory::keepHistoryDaysChanged, [&] { ++announced; });
  h.setKeepHistoryDays(7);
  h.setKeepHistoryDays(7);
  EXPECT_EQ(announced, 2) << "every set is announced";
  EXPECT_EQ(h.keepHistoryDays(), 7);
}

TEST(HistoryFacade, RetentionReachesTheRecorderOnlyOnceOpened) {
  Rig rig;
  QelHistory& h = *rig.history;
  // Set before the opening, so at first only the settings know it; the recorder keeps its default
  // of 30 until the file is open.
  h.setKeepHistoryDays(7);
  rig.settle();
  EXPECT_EQ(h.writeQueue().sync([&] { return h.recorder().retention().keepDays; }), 30);
  rig.open();
  EXPECT_EQ(h.writeQueue().sync([&] { return h.recorder().retention().keepDays; }), 7);
  h.setRecordHistory(false);
  rig.settle();
  EXPECT_FALSE(h.writeQueue().sync([&] { return h.recorder().retention().recording; }));
  // The forced check ran at once: the next unforced one waits its ten minutes.
  EXPECT_EQ(h.writeQueue().sync([&] { return h.recorder().purge().nextCheck; }), kNoon + 600000);
}

TEST(HistoryFacade, RecordingActivityFollowsSettingsSourcesAndFinishing) {
  Rig rig;
  QelHistory& h = *rig.history;
  const auto state = [&] { return h.recordingActivity()->state(); };
  // A single source from the internet, so the switch for internet sources alone decides whether
  // any source is on.
  h.setSources({config(internetConfig(), QelNetworkConfigType::ognAprs)});
  EXPECT_EQ(state(), (QelRecordingActivity::State{true, true, true}));
  h.setInternetSourcesOn(false);
  EXPECT_FALSE(state().sourcesOn);
  const int begun = rig.activities->begun;
  h.setInternetSourcesOn(false);
  EXPECT_EQ(rig.activities->begun, begun) << "an unchanged switch does nothing";
  h.setInternetSourcesOn(true);
  h.setKeepMacAwakeWhileRecording(false);
  // Only the third member follows the keep-awake setting; recording itself goes on.
  EXPECT_EQ(state(), (QelRecordingActivity::State{true, true, false}));
  h.setKeepScreenOnWhileRecording(true);
  EXPECT_FALSE(h.isKeepingScreenOn()) << "no scene is ever active here";
  ASSERT_TRUE(qelFinishHistory(h));
  // An update after finishing must not start the activity again.
  h.updateRecordingActivity();
  EXPECT_EQ(state(), QelRecordingActivity::State{});
}

TEST(HistoryFacade, LoginItemStateAndError) {
  Rig rig;
  // The state is cached: the login item already asks for approval, but the history says off until
  // it is refreshed.
  EXPECT_EQ(rig.history->loginItemState(), QelLoginItemState::off);
  rig.history->refreshLoginItemState();
  EXPECT_EQ(rig.history->loginItemState(), QelLoginItemState::needsApproval);
  rig.loginItem->current = QelLoginItem::Status::enabled;
  rig.history->refreshLoginItemState();
  EXPECT_EQ(rig.history->loginItemState(), QelLoginItemState::on);
  int announced = 0;
  QObject::connect(rig.history.get(), &QelHistory::loginItemErrorChanged, [&] { ++announced; });
  rig.history->setLoginItemError(QStringLiteral("No autostart folder"));
  rig.history->setLoginItemError(QStringLiteral("No autostart folder"));
  // Unlike the days setting, setting the same error again is not announced.
  EXPECT_EQ(announced, 1);

  Rig none(false);
  none.history->refreshLoginItemState();
  EXPECT_EQ(none.history->loginItemState(), QelLoginItemState::unavailable);
}

TEST(HistoryFacade, DeleteAllDropsTheInboxAndStartsAFreshFile) {
  Rig rig;
  QelHistory& h = *rig.history;
  rig.open();
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000));
  rig.runBatch();
  // The batch moved the clock on by 30 s, so this report is later than it. No further tick
  // follows, so it is still in the inbox when the deletion starts.
  h.addReport(aircraft("4CA7B2", kNoon + 31000, 53.1, -6.2, 3000));

  int deleted = 0;
  bool sizeAnswered = false;
  // The outer optional tells whether an answer came, the inner one what it was.
  std::optional<std::optional<QelHistorySighting>> duringDeletion;
  h.deleteAll([&] { ++deleted; });
  EXPECT_TRUE(h.isDeleting());
  EXPECT_FALSE(h.batchTimer());
  // A second deletion while one is running does not queue up; its callback is called before the
  // call returns, hence the 1 below.
  h.deleteAll([&] { ++deleted; });  // returns at once
  EXPECT_EQ(deleted, 1);
  h.sighting(1, [&](std::optional<QelHistorySighting> s) { duringDeletion = s; });
  // Unlike the sighting, the size is not refused during the deletion: it waits and is answered
  // with a value.
  h.size([&](std::optional<QelHistorySize> s) { sizeAnswered = s.has_value(); });
  ASSERT_TRUE(duringDeletion);
  EXPECT_FALSE(*duringDeletion) << "refused while deleting";
  rig.settle([&] { return deleted == 2 && sizeAnswered; });
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(sizeAnswered);
  EXPECT_FALSE(h.isDeleting());
  EXPECT_TRUE(h.batchTimer());
  EXPECT_EQ(h.status(), QelHistoryStatus::recording());

  auto check = rig.check();
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 0);
  // Without this batch the check would prove little, since a report left in the inbox would be
  // written only now.
  rig.runBatch();
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 0) << "the waiting report was dropped";
  EXPECT_EQ(h.writeQueue().sync([&] { return h.recorder().sources().knownSources().size(); }), 3u)
      << "the new file keeps the configured sources";

  ASSERT_TRUE(qelFinishHistory(h));
  h.deleteAll([&] { ++deleted; });
  EXPECT_EQ(deleted, 3) << "after finishing: at once, nothing deleted";
  EXPECT_EQ(h.status(), QelHistoryStatus::closed());
}

TEST(HistoryFacade, DamagedFileIsPublishedAndRemovedWithItsCompanions) {
  Rig rig;
  QelHistory& h = *rig.history;
  std::filesystem::create_directories(rig.folder.history());
  std::ofstream(rig.folder.history() / "History.sqlite") << "not a database, just text";
  bool done = false;
  // The text file is already there, but it counts as damaged only once an opening has failed on
  // it, so there is nothing to delete yet.
  h.deleteDamagedFile([&] { done = true; });
  EXPECT_TRUE(done) << "nothing to delete";

  rig.open();
  EXPECT_EQ(h.status(), QelHistoryStatus::recording());
  // The opening kept the unusable file under another path and went on recording in a new one.
  ASSERT_TRUE(h.damagedFile());
  const auto damaged = *h.damagedFile();
  EXPECT_TRUE(std::filesystem::exists(damaged));
  std::ofstream(damaged.string() + "-shm") << "";  // a companion; there is no "-wal"
  done = false;
  h.deleteDamagedFile([&] { done = true; });
  rig.settle([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(h.damagedFile());
  EXPECT_FALSE(std::filesystem::exists(damaged));
  EXPECT_FALSE(std::filesystem::exists(damaged.string() + "-shm"));
  // The recorder keeps its own note of the damaged file, which has to go along with the facade's.
  EXPECT_FALSE(h.writeQueue().sync([&] { return h.recorder().damagedFile().has_value(); }));
}

TEST(HistoryFacade, ReadsWaitForOpeningAndAreRefusedOnceFinishing) {
  Rig rig;
  QelHistory& h = *rig.history;
  // Before open there is no file: the newest time is the limit itself.
  std::optional<std::optional<int64_t>> newest;
  h.newestTime(kNoon, [&](std::optional<int64_t> t) { newest = t; });
  rig.settle([&] { return newest.has_value(); });
  EXPECT_EQ(newest, std::optional<int64_t>(kNoon));

  // Asked while opening, a read waits and then sees the opened file.
  h.open(standardConfigs(), true);
  std::optional<std::vector<QelHistorySourceRow>> rows;
  // The opening has been started but not awaited, so this read is asked in between.
  h.sources([&](std::vector<QelHistorySourceRow> r) { rows = std::move(r); });
  rig.settle([&] { return rows.has_value(); });
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty()) << "source rows are written with the first batch";
  h.addReport(aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000));
  rig.runBatch();
  // Cleared, or settle() would be satisfied by the earlier answer.
  rows.reset();
  h.sources([&](std::vector<QelHistorySourceRow> r) { rows = std::move(r); });
  rig.settle([&] { return rows.has_value(); });
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name, "Roof");

  ASSERT_TRUE(qelFinishHistory(h));
  bool refused = false;
  h.seenCount("4CA7B1", QelTrackKind::aircraft, [&](std::optional<QelHistorySeen> s) { refused = !s; });
  EXPECT_TRUE(refused);
  std::optional<std::optional<QelHistorySize>> size;
  h.size([&](std::optional<QelHistorySize> s) { size = s; });
  // There is no settle() before this, so the answer must have come during the call; the inner
  // optional is empty because the read was refused.
  ASSERT_TRUE(size);
  EXPECT_FALSE(*size);
  std::optional<std::vector<QelTrack>> recent;
  h.recentTracks(QelDate::fromUnixMillis(kNoon), QelMercatorProjection{}, 1.0,
                 [&](std::vector<QelTrack> tracks) { recent = std::move(tracks); });
  ASSERT_TRUE(recent);
  EXPECT_TRUE(recent->empty());
  EXPECT_EQ(h.inbox()->count(), 0u);
}

TEST(HistoryFacade, ANewerSearchStopsTheOlderOne) {
  Rig rig;
  QelHistory& h = *rig.history;
  rig.open();
  std::optional<int> first, second;
  // Both are queued before either runs: the first finds it is no longer the latest.
  std::promise<void> release;
  // Blocks the read queue, so both searches have their numbers before either looks at the
  // generation. Otherwise the first could be done before the second is asked.
  h.readQueue().async([gate = release.get_future().share()] { gate.wait(); });
  h.search<int>(
      [&](QelHistoryReader&, const QelHistoryGeneration& generation, int64_t number) -> std::optional<int> {
        if (!generation.isLatest(number)) return std::nullopt;
        return 1;
      },
      [&](std::optional<int> result) { first = result.value_or(-1); });
  h.search<int>(
      [&](QelHistoryReader&, const QelHistoryGeneration& generation, int64_t number) -> std::optional<int> {
        if (!generation.isLatest(number)) return std::nullopt;
        return 2;
      },
      [&](std::optional<int> result) { second = result.value_or(-1); });
  release.set_value();
  rig.settle([&] { return first && second; });
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(h.searchGeneration().latest(), 2);
}

// The two cases use separate rigs, and the first is gone before the second starts, so no load
// count or stored sweep carries over.
TEST(HistoryFacade, OpeningSweepsGlidersWhenTheDeviceDatabaseIsNewer) {
  {
    Rig rig;
    rig.open();
    rig.settle();
    EXPECT_EQ(rig.devices->loads, 0) << "never downloaded: no sweep";
  }
  Rig rig;
  // Set after the history was built but before it opens, which is when it asks for the date.
  rig.downloaded = QelDate::fromUnixMillis(kNoon - 1000);
  rig.open();
  rig.settle();
  EXPECT_GE(rig.devices->loads, 1) << "no sweep stored yet: everything is swept";
  const int loads = rig.devices->loads;
  // A change to the device database loads the devices again, without another opening.
  rig.history->deviceDatabaseDidChange(std::set<std::string>{"DD1234"});
  rig.settle();
  EXPECT_GT(rig.devices->loads, loads);
}

}  // namespace history_facade_test
