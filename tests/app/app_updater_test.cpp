// The updater: its three states, the mirror of the service's states, the two menu items, and the
// Linux feed service against a feed on the loopback interface.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_updater.h"
#include "app/app_updater_commands.h"
#include "app/app_updater_service.h"
#include "app/decoders/update_feed.h"
#include "common/qt/settings.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/http_test_server.h"

namespace app_updater_test {

// A service that does what the test says and counts what it is asked.
class FakeService : public QelUpdateService {
 public:
  // The counts live outside the service because the updater owns the service and may drop it. The
  // fixture can then still read them, as the failed start test does when service() is null.
  struct Log {
    int starts = 0;
    int automaticWrites = 0;
    int checks = 0;
  };
  // The log is held by reference, so it has to outlive the service.
  FakeService(bool startSucceeds, Log& log) : startSucceeds_(startSucceeds), log_(log) {}

  bool start() override {
    ++log_.starts;
    return startSucceeds_;
  }
  bool automaticallyChecksForUpdates() const override { return automatic; }
  // No signal is emitted from here. The updater therefore has to take over a value it writes
  // itself without waiting for an announcement.
  void setAutomaticallyChecksForUpdates(bool value) override {
    ++log_.automaticWrites;
    automatic = value;
  }
  bool canCheckForUpdates() const override { return canCheck; }
  void checkForUpdates() override { ++log_.checks; }

  // The service's own changes, announced as the service would.
  void change(bool newAutomatic, bool newCanCheck) {
    // Both values are set before either signal goes out, so a listener on the first signal already
    // reads a consistent pair. Both signals are emitted even when nothing changed, which lets a
    // test see whether the updater filters out repeats.
    automatic = newAutomatic;
    canCheck = newCanCheck;
    Q_EMIT automaticallyChecksForUpdatesChanged();
    Q_EMIT canCheckForUpdatesChanged();
  }

  bool automatic = false;
  bool canCheck = true;

 private:
  bool startSucceeds_;
  Log& log_;
};

class AppUpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qelEnsureWidgetsTestApplication(); }

  // Builds the updater over a factory whose service starts or fails as asked, with the alert and
  // the activation replaced by recorders. Calling start is left to the test, so the state before
  // it can be checked too.
  void make(bool startSucceeds) {
    updater = std::make_unique<QelUpdater>([this, startSucceeds] {
      ++factoryCalls;
      auto service = std::make_unique<FakeService>(startSucceeds, log);
      // On from the outset, so that the mirrored value after a start differs from the off shown
      // before it.
      service->automatic = true;
      // Borrowed: the updater gets the ownership, and the pointer is good only while it keeps the
      // service. Tests go through it only after a start that succeeds.
      fake = service.get();
      return service;
    });
    updater->setAlertPresenter([this](const QString& text, const QString& informative) {
      alerts.push_back(text + QStringLiteral(" | ") + informative);
    });
    updater->setActivator([this] { ++activations; });
    // Both signals feed one counter, so a test sets it to zero just before the step it measures.
    QObject::connect(updater.get(), &QelUpdater::automaticallyChecksChanged, [this] { ++notifications; });
    QObject::connect(updater.get(), &QelUpdater::canCheckForUpdatesChanged, [this] { ++notifications; });
  }

  // The updater takes up the service's changes on the event loop. More than one pass also delivers
  // what a handled event posts in its turn.
  static void drainEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  FakeService::Log log;
  FakeService* fake = nullptr;
  int factoryCalls = 0;
  int activations = 0;
  int notifications = 0;
  std::vector<QString> alerts;
  // Declared last and so destroyed first, while the log and the counters that its service and
  // callbacks refer to still exist.
  std::unique_ptr<QelUpdater> updater;
};

// The two menu items swap roles here: before the start only the switch is enabled, after the
// failure only the check item is.
TEST_F(AppUpdaterTest, AFailedStartStaysFailedAndLeadsToTheAlert) {
  make(false);
  QelUpdateCommands commands(*updater);
  EXPECT_FALSE(commands.checkForUpdatesAction()->isEnabled());
  EXPECT_TRUE(commands.automaticallyChecksAction()->isEnabled());

  // The second call must not try again: the factory count stays at 1 and the error remains.
  updater->start();
  updater->start();
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(updater->service(), nullptr);
  ASSERT_TRUE(updater->startupError());
  EXPECT_EQ(*updater->startupError(), QStringLiteral("The update service could not start. Restart Tolvane and try again."));
  EXPECT_FALSE(updater->automaticallyChecks());
  EXPECT_FALSE(updater->canCheckForUpdates());

  EXPECT_EQ(commands.checkForUpdatesAction()->text(), QStringLiteral("Check for Updates\u2026"));
  // Enabled although canCheckForUpdates() is false, because choosing this item is how the user
  // gets to read the error.
  EXPECT_TRUE(commands.checkForUpdatesAction()->isEnabled());
  EXPECT_FALSE(commands.automaticallyChecksAction()->isEnabled());
  EXPECT_FALSE(commands.automaticallyChecksAction()->isChecked());

  commands.checkForUpdatesAction()->trigger();
  EXPECT_EQ(activations, 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], QStringLiteral("Tolvane Updates | The update service could not start. Restart Tolvane and try again."));
  // With no service to write to, the value is dropped and the switch stays off; the log confirms
  // that nothing reached the fake.
  updater->setAutomaticallyChecks(true);
  EXPECT_FALSE(updater->automaticallyChecks());
  EXPECT_EQ(log.checks, 0);
  EXPECT_EQ(log.automaticWrites, 0);
}

// A build whose information file names no update feed says so: restarting would not help.
TEST_F(AppUpdaterTest, ABuildWithoutAnUpdateFeedSaysSoWhenAskedToCheck) {
  const struct {
    const char* information;
    bool hasService;
  } builds[] = {{"{}", false}, {R"({"updateFeedUrl":""})", false}, {R"({"updateFeedUrl":7})", false},
                {R"({"updateFeedUrl":"https://updates.example.org/feed.json"})", true}};
  // The services are built but not started, so the table tests just the reading of the address:
  // missing, empty and non-string values all give no service.
  for (const auto& build : builds) {
    SCOPED_TRACE(build.information);
    EXPECT_EQ(QelUpdater::feedService(QelJsonValue::parse(build.information)) != nullptr, build.hasService);
  }
  EXPECT_EQ(QelUpdater::feedService(std::nullopt), nullptr);

  // A factory may return null. The start then counts as failed like any other, but the alert has
  // its own wording.
  updater = std::make_unique<QelUpdater>([] { return QelUpdater::feedService(QelJsonValue::parse("{}")); });
  updater->setAlertPresenter([this](const QString& text, const QString& informative) {
    alerts.push_back(text + QStringLiteral(" | ") + informative);
  });
  updater->setActivator([] {});
  updater->start();
  ASSERT_TRUE(updater->startupError());
  updater->checkNow();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], QStringLiteral("Tolvane Updates | This build of Tolvane has no update feed, so it can't check "
                                      "for updates."));
}

TEST_F(AppUpdaterTest, MirrorsTheServiceAndWritesOnlyRealChanges) {
  make(true);
  QelUpdateCommands commands(*updater);
  // Before the start the switch shows off and choosing it changes nothing.
  commands.automaticallyChecksAction()->trigger();
  EXPECT_FALSE(commands.automaticallyChecksAction()->isChecked());

  updater->start();
  updater->start();
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(log.starts, 1);
  EXPECT_TRUE(updater->automaticallyChecks());
  EXPECT_TRUE(updater->canCheckForUpdates());
  EXPECT_TRUE(commands.checkForUpdatesAction()->isEnabled());
  EXPECT_TRUE(commands.automaticallyChecksAction()->isChecked());

  // Clears what the start itself may have announced.
  notifications = 0;
  // The mirror already holds true, so the request stops in the updater: nothing is written and no
  // one is notified.
  updater->setAutomaticallyChecks(true);
  EXPECT_EQ(log.automaticWrites, 0);
  EXPECT_EQ(notifications, 0);

  commands.automaticallyChecksAction()->trigger();  // to off
  EXPECT_EQ(log.automaticWrites, 1);
  EXPECT_FALSE(updater->automaticallyChecks());
  EXPECT_FALSE(commands.automaticallyChecksAction()->isChecked());

  // The service's changes arrive later, on the event loop; an unchanged value notifies no one.
  drainEvents();
  notifications = 0;
  // Repeats the values already mirrored. The fake emits both signals, yet neither value differs,
  // so the count stays at 0.
  fake->change(false, true);
  drainEvents();
  EXPECT_EQ(notifications, 0);
  // Only the second value differs now, so two signals lead to one notification. Until the events
  // are drained the updater still gives the old value.
  fake->change(false, false);
  EXPECT_TRUE(updater->canCheckForUpdates());
  drainEvents();
  EXPECT_FALSE(updater->canCheckForUpdates());
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(commands.checkForUpdatesAction()->isEnabled());
  EXPECT_TRUE(commands.automaticallyChecksAction()->isEnabled());

  // No check may start: the request only brings the application forward.
  updater->checkNow();
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(log.checks, 0);
  // Once the service allows checks again, the same request goes through to it, and no alert is
  // involved.
  fake->change(false, true);
  drainEvents();
  commands.checkForUpdatesAction()->trigger();
  EXPECT_EQ(log.checks, 1);
  EXPECT_TRUE(alerts.empty());
}

// What the feed service tells the user, recorded.
struct RecordingDriver : QelUpdateUserDriver {
  // Kept apart from the driver because the driver is moved into the service's options; the fixture
  // holds on to this part to read the events.
  struct Shown {
    std::vector<std::string> events;
  };
  explicit RecordingDriver(Shown& shown) : shown_(shown) {}
  void showUpdateFound(const QString& version, const QString& current, const QUrl& page) override {
    shown_.events.push_back("found " + version.toStdString() + " over " + current.toStdString() + " at " +
                            page.toString().toStdString());
  }
  void showUpToDate(const QString& current) override { shown_.events.push_back("up to date " + current.toStdString()); }
  void showCheckFailed() override { shown_.events.push_back("failed"); }
  Shown& shown_;
};

class FeedServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qelEnsureWidgetsTestApplication(); }

  // Makes a service that is not yet started. It reads transferTimeoutMs at this point, so a test
  // that wants another time-out must set it before the call.
  std::unique_ptr<QelFeedUpdateService> make(const std::string& feedUrl, bool loopback = true) {
    QelFeedUpdateService::Options options;
    options.feedUrl = QString::fromStdString(feedUrl);
    // The version that every feed in these tests is compared with.
    options.currentVersion = QStringLiteral("1.4.2");
    // Shared by all services of one test, so a second service finds what the first one stored.
    options.settings = &settings;
    options.userDriver = std::make_unique<RecordingDriver>(shown);
    options.allowsLoopbackHttp = loopback;
    options.transferTimeoutMs = transferTimeoutMs;
    return std::make_unique<QelFeedUpdateService>(std::move(options));
  }

  // A running check makes canCheckForUpdates() false, so its return to true marks the end. Call
  // this after a check has begun; on an idle service it returns at once.
  static bool waitUntilIdle(QelFeedUpdateService& service) {
    return qelProcessEventsUntil([&] { return service.canCheckForUpdates(); });
  }

  QTemporaryDir folder;
  // Needs the folder above it to be constructed first, since its path comes from there.
  QelSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
  RecordingDriver::Shown shown;
  QelHttpTestServer server;
  int transferTimeoutMs = QelFeedUpdateService::kTransferTimeoutMs;
};

TEST_F(FeedServiceTest, StartsOnlyWithAnAllowedFeedAddress) {
  // Refused in turn: an empty address, text without a scheme, another scheme, and plain http to a
  // remote host.
  EXPECT_FALSE(make("")->start());
  EXPECT_FALSE(make("not an address")->start());
  EXPECT_FALSE(make("ftp://updates.example.org/feed.json")->start());
  EXPECT_FALSE(make("http://updates.example.org/feed.json")->start());
  // Plain http only on the loopback interface, and only when the tests allow it.
  EXPECT_FALSE(make(server.url("/feed.json"), false)->start());
  EXPECT_TRUE(make(server.url("/feed.json"))->start());
  auto https = make("https://updates.example.org/feed.json", false);
  // Checks are possible only from a successful start on, and with nothing stored the automatic
  // switch is off.
  EXPECT_FALSE(https->canCheckForUpdates());
  EXPECT_TRUE(https->start());
  EXPECT_TRUE(https->canCheckForUpdates());
  EXPECT_FALSE(https->automaticallyChecksForUpdates());
}

// Versions compare by number: 1.4.10 is newer than 1.4.2 because 10 is above 2, though as text it
// would sort first. An older 1.3 counts as up to date. A check in the background speaks up for a
// found update but keeps quiet about being up to date or failing; one the user asked for reports
// all three.
TEST_F(FeedServiceTest, TellsTheUserWhatTheFeedSays) {
  const std::string page = server.url("/download");
  const struct {
    int status;
    std::string body;
    bool userInitiated;
    std::string expected;  // empty: nothing shown
  } cases[] = {
      {200, R"({"version":"1.5.0","downloadUrl":")" + page + R"("})", true, "found 1.5.0 over 1.4.2 at " + page},
      {200, R"({"version":"1.4.10","downloadUrl":")" + page + R"("})", false, "found 1.4.10 over 1.4.2 at " + page},
      {200, R"({"version":"1.4.2","downloadUrl":")" + page + R"("})", true, "up to date 1.4.2"},
      {200, R"({"version":"1.4.2","downloadUrl":")" + page + R"("})", false, ""},
      {200, R"({"version":"1.3","downloadUrl":")" + page + R"("})", true, "up to date 1.4.2"},
      {200, R"({"version":"2.0","downloadUrl":"file:///usr/bin/evil"})", true, "failed"},
      {200, R"({"version":"2.0","downloadUrl":"http://updates.example.org/d"})", true, "failed"},
      {200, R"({"version":"two","downloadUrl":")" + page + R"("})", true, "failed"},
      {200, "not json", true, "failed"},
      {200, std::string(QelUpdateFeed::kMaxBytes + 10, ' '), true, "failed"},
      {404, "", true, "failed"},
      {500, "", false, ""},
  };
  auto service = make(server.url("/feed.json"));
  ASSERT_TRUE(service->start());
  // One service runs through all the cases, so a failed check must leave it ready for the next.
  for (const auto& c : cases) {
    shown.events.clear();
    server.enqueue({.status = c.status, .headers = {{"Content-Type", "application/json"}}, .body = c.body});
    if (c.userInitiated) service->checkForUpdates(); else service->checkInBackground();
    // The flag drops within the call itself. Without that, the wait below could end before the
    // check had run.
    EXPECT_FALSE(service->canCheckForUpdates());
    ASSERT_TRUE(waitUntilIdle(*service));
    // An empty expectation means no events at all, not one event with empty text.
    const std::vector<std::string> expected = c.expected.empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{c.expected};
    // The body is cut to 80 characters to keep the oversized one out of the message; the status
    // tells apart the cases with an empty body.
    EXPECT_EQ(shown.events, expected) << c.body.substr(0, 80) << " " << c.status;
  }
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().path(), "/feed.json");
}

// A feed trickled a byte every 20 ms is never silent for the time-out, yet fails the check once it
// has passed, as a silent one would.
TEST_F(FeedServiceTest, AFeedThatTricklesFailsTheCheck) {
  // Must come before make(), which copies it into the options. At a byte every 20 ms, about 15
  // bytes arrive within these 300 ms, so a timer restarted by each byte would not run out.
  transferTimeoutMs = 300;
  auto service = make(server.url("/feed.json"));
  ASSERT_TRUE(service->start());
  // The body has no end, so the check can finish only through the time-out.
  server.enqueue({.status = 200, .streamBytes = QelHttpTestServer::kEndless, .trickleEvery = std::chrono::milliseconds(20)});
  service->checkForUpdates();
  ASSERT_TRUE(waitUntilIdle(*service));
  EXPECT_EQ(shown.events, std::vector<std::string>{"failed"});
}

TEST_F(FeedServiceTest, OneCheckAtATimeAndTheAutomaticSwitchIsTheUsersSetting) {
  auto service = make(server.url("/feed.json"));
  ASSERT_TRUE(service->start());
  int canCheckChanges = 0;
  QObject::connect(service.get(), &QelUpdateService::canCheckForUpdatesChanged, [&] { ++canCheckChanges; });
  // Holding the answer keeps the first check open, so that the second call surely falls within it.
  server.enqueue({.status = 200, .body = R"({"version":"1.4.2","downloadUrl":"https://example.org/"})", .hold = true});
  service->checkForUpdates();
  service->checkForUpdates();
  // The request must have reached the server before the held answer is released.
  ASSERT_TRUE(server.waitForRequests(1));
  server.releaseHeld();
  ASSERT_TRUE(waitUntilIdle(*service));
  EXPECT_EQ(server.requestCount(), 1u);
  // One change to false as the check begins and one back to true as it ends; the refused second
  // call adds none.
  EXPECT_EQ(canCheckChanges, 2);

  int automaticChanges = 0;
  QObject::connect(service.get(), &QelUpdateService::automaticallyChecksForUpdatesChanged, [&] { ++automaticChanges; });
  EXPECT_FALSE(service->isAutomaticCheckScheduled());
  service->setAutomaticallyChecksForUpdates(true);
  // Setting the same value again is not a change, so the count stays at 1.
  service->setAutomaticallyChecksForUpdates(true);
  EXPECT_EQ(automaticChanges, 1);
  EXPECT_TRUE(settings.boolValue(QStringLiteral("automaticallyChecksForUpdates")));
  EXPECT_TRUE(service->isAutomaticCheckScheduled());
  service->setAutomaticallyChecksForUpdates(false);
  EXPECT_FALSE(service->isAutomaticCheckScheduled());

  // A service started with the switch on schedules its first check.
  settings.setBool(QStringLiteral("automaticallyChecksForUpdates"), true);
  // A second service over the same settings: the stored switch alone schedules nothing until
  // start() is called.
  auto next = make(server.url("/feed.json"));
  EXPECT_FALSE(next->isAutomaticCheckScheduled());
  ASSERT_TRUE(next->start());
  EXPECT_TRUE(next->isAutomaticCheckScheduled());
}

TEST(UpdateFeedTest, ReadsVersionsAndFeeds) {
  // The first part that differs decides, as a number: 10 is above 9, whatever follows. Missing
  // parts count as zero, so 1.4 equals 1.4.0 and is not newer.
  EXPECT_TRUE(qelIsNewerVersion("1.10", "1.9.9"));
  EXPECT_TRUE(qelIsNewerVersion("2", "1.99.99.99"));
  EXPECT_FALSE(qelIsNewerVersion("1.4", "1.4.0"));
  EXPECT_FALSE(qelIsNewerVersion("1.4.1", "1.4.2"));
  // Refused are empty parts, more than four parts, anything but digits, and a part of ten digits.
  for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.2.3.4.5", "v1.2", "1.2-beta", "1234567890", "-1", "1 .2"})
    EXPECT_FALSE(qelParseVersion(bad)) << bad;
  // Nine digits in a part are still accepted and fit an unsigned of 32 bits. Three parts are
  // filled up to four with a zero.
  EXPECT_EQ(qelParseVersion("999999999.0.7"), (std::array<unsigned, 4>{999999999u, 0, 7, 0}));

  // A key the reader does not know, such as the notes here, does no harm.
  const auto feed = QelUpdateFeed::parse(R"({"notes":"x","version":"3.1","downloadUrl":"https://e.org/d"})");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->version, "3.1");
  EXPECT_EQ(feed->downloadUrl, "https://e.org/d");
  // Both keys must be present as strings: a version given as the number 3.1 is refused, and so is
  // a null address. The version must also parse, which 3.x does not.
  for (const char* bad : {"", "[]", "{}", R"({"version":3.1,"downloadUrl":"https://e.org/"})",
                          R"({"version":"3.1"})", R"({"version":"3.x","downloadUrl":"https://e.org/"})",
                          R"({"version":"3.1","downloadUrl":null})"})
    EXPECT_FALSE(QelUpdateFeed::parse(bad)) << bad;
}

}  // namespace app_updater_test
