// The maker-service glue: the account model's start, its check-in rules and what it makes of the
// service's status; the launch check-in that waits for the network; and the other-apps sheet in a
// main window (offered only to a released version, closed by its "Done" and by losing that state).

#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/vostrekandil_app.h"
#include "common/clock.h"
#include "common/qt/network_path.h"
#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/network_connectivity.h"
#include "nembrel/nembrel.h"
#include "nembrel/our_apps_sheet.h"
#include "nembrel/promo_model.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/main_window/map_dock.h"
#include "ui/main_window/map_root_view.h"

namespace nembrel_test {

using namespace std::chrono_literals;

// What a check-in learns about this version, as the service answers it.
struct QelNembrelStatus {
  // Empty means the service answered without saying, sent as JSON null. That differs from having
  // no status at all, which answer() turns into a 503.
  std::optional<bool> isPrerelease;
};

// The service's transport: check-ins wait until the test answers them (no status: the service
// refuses with 503); other requests (the other-apps list an open sheet loads) are never answered.
class FakeService final : public NembrelTransport {
 public:
  // Sorts requests by the end of their path and keeps just the completion. The cancellation token
  // is ignored, so a check-in whose caller has gone still sits in pending and can be answered
  // late.
  void send(const NembrelHttpRequest& request, const std::optional<QString>&, std::shared_ptr<NembrelCancellation>,
            Completion done) override {
    if (!request.url.path().endsWith(QStringLiteral("/devices/check-in"))) {
      unanswered.push_back(std::move(done));
      return;
    }
    pending.push_back(std::move(done));
  }
  // Answers the oldest waiting check-in. There must be one, as front() on an empty vector is
  // undefined, so tests normally assert calls() first.
  void answer(std::optional<QelNembrelStatus> status) {
    auto done = std::move(pending.front());
    // The completion leaves the vector before it runs, so one that sends another check-in at once
    // can append to pending without disturbing the entry being answered.
    pending.erase(pending.begin());
    if (!status) return done(TransportResponse(503, {}, "{}"));
    // Three states become three JSON literals: true, false, or null when the flag is empty.
    // QelNembrelStatus{false} gives the body {"session":"none","isPrerelease":false}.
    const QByteArray flag = status->isPrerelease ? (*status->isPrerelease ? "true" : "false") : "null";
    done(TransportResponse(200, {}, R"({"session":"none","isPrerelease":)" + flag + "}"));
  }
  std::vector<Completion> pending;
  std::vector<Completion> unanswered;
  // Counts check-ins still waiting, not those ever sent: it falls back to 0 after answer(), so a
  // later 0 means that nothing new was asked.
  int calls() const { return int(pending.size()); }
};

class FakeMonitor final : public QelNetworkPathMonitor {
 public:
  // Keeps the handler where a test can call it, which stands in for a network change.
  void setUpdateHandler(UpdateHandler handler) override { this->handler = std::move(handler); }
  void start() override { ++starts; }
  UpdateHandler handler;
  int starts = 0;
};

// The account model's log lines, its debug lines shown while capturing.
class LogCapture {
 public:
  // The captured lines are static and outlive each capture, so they are emptied first. The filter
  // rule is needed as well as the handler, since a disabled category never reaches a message
  // handler.
  LogCapture() {
    lines().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.nembrel.account=true"));
    previous = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
  // Static because a Qt message handler is a plain function with no object to write to. Two
  // captures alive at once would share this list.
  static std::vector<QString>& lines() {
    static std::vector<QString> captured;
    return captured;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The category may be null, and it is matched by its ending, as the wildcard in the filter
    // rule does. Everything else logged during a capture is dropped, not passed on to the previous
    // handler.
    if (type == QtDebugMsg && context.category && QByteArray(context.category).endsWith(".nembrel.account"))
      lines().push_back(message);
  }
  QtMessageHandler previous;
};

QelNetworkPathUpdate path(QelNetworkPathUpdate::Status status) {
  QelNetworkPathUpdate update;
  update.status = status;
  return update;
}

// A client whose only outside dependencies set here, transport and clock, are the test's own, so
// no request leaves the process and time moves only by advance().
NembrelClient fakeClient(std::shared_ptr<FakeService> service, std::shared_ptr<QelClock> clock) {
  NembrelClient client;
  client.configuration = {QStringLiteral("tolvane"), QUrl(QStringLiteral("https://service.example")),
                          QStringLiteral("com.vomri.tolvane")};
  client.identity = {QStringLiteral("com.vomri.tolvane"), QStringLiteral("1.0"), QStringLiteral("1"),
                     DistributionChannel(QStringLiteral("direct")), ClientPlatform::macos};
  client.transport = std::move(service);
  client.clock = std::move(clock);
  return client;
}

// One model over a fake service, a fake network monitor and a manual clock. It starts offline: a
// test calls goOnline(), or start() and then the monitor's handler, before it expects a check-in
// to be sent.
class Nembrel : public ::testing::Test, public QelWidgetsTestApplication {
 protected:
  Nembrel() {
    auto fakeService = std::make_shared<FakeService>();
    // A plain pointer for the tests. Once the constructor returns, the shared ownership lies with
    // the client inside the model, so service must not be used after nembrel is reset.
    service = fakeService.get();
    nembrel = std::make_unique<QelNembrel>(makeModel(fakeService, [this] {
                                             // The factory records the monitor it hands over, so
                                             // monitor stays null until the factory has run and
                                             // dangles once its owner destroys it.
                                             auto fake = std::make_unique<FakeMonitor>();
                                             monitor = fake.get();
                                             return fake;
                                           }),
                                           manualClock);
  }
  // Each model gets an account store of its own but shares the fixture's settings and clock.
  // Without a monitor factory the connectivity option keeps its default, and the tests check in
  // with such models without going online first.
  std::unique_ptr<AccountModel> makeModel(std::shared_ptr<FakeService> fake,
                                          NetworkConnectivity::MonitorFactory monitors = {}) {
    AccountModel::Options options;
    options.device = DeviceDescription{QStringLiteral("device-id"), {}, {}, {}};
    options.appName = QStringLiteral("Tolvane");
    options.clock = manualClock;
    if (monitors) options.connectivity = NetworkConnectivity::create(std::move(monitors));
    return std::make_unique<AccountModel>(fakeClient(std::move(fake), manualClock),
                                          std::make_shared<InMemoryAccountStore>(), *settings,
                                          AccountModel::Storage::forProduct(QStringLiteral("Tolvane")), options);
  }
  AccountModel& model() { return nembrel->model(); }
  // Tells the model directly, past the monitor, so tests of the check-in rules need neither
  // start() nor a round of posted events.
  void goOnline() { model().connectivityChanged(true); }

  QTemporaryDir dir;
  std::unique_ptr<QelSettings> settings = std::make_unique<QelSettings>(dir.filePath(QStringLiteral("settings.ini")));
  std::shared_ptr<QelManualClock> manualClock = std::make_shared<QelManualClock>();
  FakeService* service;
  FakeMonitor* monitor = nullptr;
  // Declared last, so it is destroyed first, while the settings, the clock and the directory it
  // was built from still exist. Keep it below them.
  std::unique_ptr<QelNembrel> nembrel;
};

TEST_F(Nembrel, StartWatchesTheNetworkOnceAndTheMonitorsUpdatesReachTheModelWhileItLives) {
  model().start();
  model().start();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->starts, 1);
  EXPECT_EQ(model().checkIns().loopState(), AccountModel::LoopState::finished) << "offline at its first turn";
  ASSERT_TRUE(monitor->handler);

  // A copy, because the monitor that holds the original may go with the model, and the handler's
  // captures must outlive the call made just before the reset.
  auto handler = monitor->handler;
  handler(path(QelNetworkPathUpdate::Status::satisfied));
  // Posted events are run before each check, so that an update handed on through the event queue
  // has arrived.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(model().isOnline());
  EXPECT_EQ(service->calls(), 1) << "the loop checks in once the network is up";
  handler(path(QelNetworkPathUpdate::Status::requiresConnection));
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(model().isOnline());

  // An update that arrives after the model has gone is dropped.
  handler(path(QelNetworkPathUpdate::Status::satisfied));
  // The update is already under way when the model is destroyed. Running the posted events
  // afterwards must not reach the dead model; the test passes by not crashing.
  nembrel.reset();
  QCoreApplication::sendPostedEvents();
}

TEST_F(Nembrel, CheckInIfDueSkipsWithinTheIntervalOfflineOrCancelledAndLogsTheSpacing) {
  LogCapture log;
  model().checkInIfDue(60s);
  EXPECT_EQ(service->calls(), 0) << "offline";
  EXPECT_TRUE(log.lines().empty());

  goOnline();
  // The model is online by now, so only the cancelled flag can be what stops this check-in.
  model().checkInIfDue(60s, {}, /*cancelled=*/true);
  EXPECT_EQ(service->calls(), 0) << "cancelled";

  bool ended = false;
  model().checkInIfDue(60s, [&](bool) { ended = true; });
  ASSERT_EQ(service->calls(), 1);
  EXPECT_FALSE(ended);
  // A refusal with 503 also ends the check-in: the callback runs, and the interval starts from
  // here just as after a good answer.
  service->answer(std::nullopt);
  EXPECT_TRUE(ended);

  // The interval counts from the end of the previous check-in.
  manualClock->advance(30s);
  log.lines().clear();
  model().checkInIfDue(60s);
  EXPECT_EQ(service->calls(), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], QStringLiteral("Check-in skipped: the last one ended 30s ago"));

  // 30 s and 30 s make exactly 60 s since the last one ended, and that already counts as due: the
  // limit itself is not skipped.
  manualClock->advance(30s);
  model().checkInIfDue(60s);
  EXPECT_EQ(service->calls(), 1);
  // One at a time: a second request while the first runs joins it.
  model().checkInIfDue(0s);
  EXPECT_EQ(service->calls(), 1);
}

TEST_F(Nembrel, AnAnswerAfterTheModelHasGoneIsDropped) {
  goOnline();
  model().checkInIfDue(60s);
  ASSERT_EQ(service->calls(), 1);
  // The completion is taken out before the reset, since service may be destroyed with the model.
  // Calling it afterwards must neither crash nor touch the model.
  auto done = std::move(service->pending.front());
  nembrel.reset();
  done(TransportResponse(200, {}, R"({"session":"none","isPrerelease":false})"));
}

TEST_F(Nembrel, IsReleasedVersionOnlyWhenTheLastKnownStatusSaysNotAPrerelease) {
  struct Case {
    const char* name;
    std::optional<QelNembrelStatus> status;
    bool released;
  };
  const Case cases[] = {
      {"no status", std::nullopt, false},
      {"status does not say", QelNembrelStatus{std::nullopt}, false},
      {"prerelease", QelNembrelStatus{true}, false},
      {"released", QelNembrelStatus{false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = std::make_shared<FakeService>();
    auto account = makeModel(fresh);
    int changes = 0;
    QObject::connect(account.get(), &AccountModel::isReleasedVersionChanged, [&] { ++changes; });
    // An interval of 0 s makes a check-in due whatever ended before.
    account->checkInIfDue(0s);
    fresh->answer(c.status);
    EXPECT_EQ(account->isReleasedVersion(), c.released);
    // The state begins as not released, so only the released case changes it and emits the signal;
    // the other three leave it false and stay silent.
    EXPECT_EQ(changes, c.released ? 1 : 0);
  }

  // A check-in without an answer keeps the last status; one that no longer says ends the state.
  goOnline();
  model().checkInIfDue(0s);
  service->answer(QelNembrelStatus{false});
  model().checkInIfDue(0s);
  service->answer(std::nullopt);
  EXPECT_TRUE(model().isReleasedVersion());
  model().checkInIfDue(0s);
  service->answer(QelNembrelStatus{std::nullopt});
  EXPECT_FALSE(model().isReleasedVersion());
}

TEST_F(Nembrel, CheckInWhenOnlineWaitsForTheNetworkThenChecksIn) {
  QObject owner;
  QelNembrel::CheckInTask* task = nembrel->checkInWhenOnline(30s, &owner);
  EXPECT_TRUE(task->isWaiting());
  manualClock->advance(10s);
  // The wait is stepped by hand with poll(), since the manual clock does not move by itself. Here
  // 10 s of the 30 s have passed and the model is still offline.
  task->poll();
  EXPECT_TRUE(task->isWaiting());
  EXPECT_EQ(service->calls(), 0);

  goOnline();
  task->poll();
  EXPECT_FALSE(task->isWaiting());
  EXPECT_EQ(service->calls(), 1);
}

TEST_F(Nembrel, CheckInWhenOnlineAlreadyOnlineAsksAtOnceUnlessTheLastEndedWithinAMinute) {
  goOnline();
  QObject owner;
  EXPECT_FALSE(nembrel->checkInWhenOnline(30s, &owner)->isWaiting());
  ASSERT_EQ(service->calls(), 1);
  service->answer(std::nullopt);

  // At 59 s after the last check-in ended the request is skipped; one second more makes the full
  // minute and it goes out.
  manualClock->advance(59s);
  nembrel->checkInWhenOnline(30s, &owner);
  EXPECT_EQ(service->calls(), 0);
  manualClock->advance(1s);
  nembrel->checkInWhenOnline(30s, &owner);
  EXPECT_EQ(service->calls(), 1);
}

TEST_F(Nembrel, CheckInWhenOnlineGivesUpWaitingAtTheTimeoutOrWhenCancelledAndStillAsks) {
  LogCapture log;
  QObject owner;
  QelNembrel::CheckInTask* task = nembrel->checkInWhenOnline(30s, &owner);
  // One millisecond short of the timeout the task still waits; the next millisecond reaches
  // exactly 30 s and ends the wait.
  manualClock->advance(30s - 1ms);
  task->poll();
  EXPECT_TRUE(task->isWaiting());
  EXPECT_TRUE(log.lines().empty());
  manualClock->advance(1ms);
  task->poll();
  EXPECT_FALSE(task->isWaiting());
  // Still offline: the model is asked and skips, quietly.
  EXPECT_EQ(service->calls(), 0);
  EXPECT_TRUE(log.lines().empty());

  // The owner going cancels the wait; the model is asked, and skips a cancelled check-in even
  // when the network has come up meanwhile.
  log.lines().clear();
  {
    QObject shortLived;
    QPointer<QelNembrel::CheckInTask> waiting = nembrel->checkInWhenOnline(30s, &shortLived);
    EXPECT_TRUE(waiting->isWaiting());
    // No poll follows, so the task is still waiting when its owner goes at the end of this block.
    // Being online rules out the offline skip, which leaves cancellation as the reason for no
    // call.
    model().connectivityChanged(true);
  }
  EXPECT_EQ(service->calls(), 0);
}

TEST_F(Nembrel, TheOurAppsViewListsTheAppsAndSaysDone) {
  QTemporaryDir dir;
  QelSettings settings(dir.filePath("settings.ini"));
  auto app = [](const QString& id, const QString& name, const QString& summary) {
    return PromotedApp{id, "other", name, summary, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  };
  const PromoModel::Cache cache{std::nullopt, {app("1", "<b>Mapper</b>", "Maps"), app("2", "Tuner", {})}, QelDate{5}};
  // The list is stored before the model is built, so the view has its rows without any answer from
  // the service.
  settings.setBytes(PromoModel::kCacheKey, QByteArray::fromStdString(cache.toJson().jsonText()));
  PromoModel promo(nembrel->ourApps().client(), settings, PromoModel::kCacheKey, false);
  QelOurAppsView view(promo);
  const auto rows = view.list()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(qelChild<QLabel>(rows[0], "nameLabel")->text(), QStringLiteral("<b>Mapper</b>"));
  // The name holds markup on purpose: plain text format makes the label show the tags as
  // characters and not render them as bold.
  EXPECT_EQ(qelChild<QLabel>(rows[0], "nameLabel")->textFormat(), Qt::PlainText);
  int done = 0;
  QObject::connect(&view, &QelOurAppsView::done, [&] { ++done; });
  qelChild<QPushButton>(view, "done")->click();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(qelChild<QPushButton>(view, "done")->text(), QStringLiteral("Done"));
}

// A main window over a loaded world, with the glue injected.
class OurAppsSheet : public Nembrel, public QelWorldFixture {
 protected:
  // Settles the released state first, through a real check-in answered with false, so that the
  // window is built on a model that already knows it. With released false no check-in is made and
  // the status stays unknown.
  void open(bool released) {
    if (released) {
      goOnline();
      model().checkInIfDue(0s);
      service->answer(QelNembrelStatus{false});
    }
    makeWorld();
    QelApplicationDelegate::Environment quit;
    quit.terminateWorld = [](std::function<void()>) {};
    delegate = std::make_unique<QelApplicationDelegate>(std::move(quit));
    VostrekandilApp::Options options{world.get(), delegate.get(), false, false};
    // Hands the application the fixture's glue, so that answers given through service change what
    // this window offers. The glue lives in the base class and so outlives app.
    options.nembrel = nembrel.get();
    app = std::make_unique<VostrekandilApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()), options);
    QelMainWindow* window = app->openMainWindow();
    // The map root does not exist as soon as the window is opened; events have to run before it
    // can be fetched.
    ASSERT_TRUE(qelProcessEventsUntil([&] { return window->root()->mapRoot() != nullptr; }));
    root = window->root()->mapRoot();
  }
  ~OurAppsSheet() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    // Deferred deletions are asked for by type, since a plain sendPostedEvents() outside an event
    // loop leaves them pending. Widgets deleted that way on closing are then gone before the
    // application object is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }
  bool dockOffersOurApps() const {
    auto* dock = root->findChild<QelMapDock*>();
    EXPECT_NE(dock, nullptr);
    for (QAction* action : qelChild<QMenu>(dock, "dock.moreMenu")->actions())
      if (action->text() == QStringLiteral("Our Apps")) return true;
    return false;
  }

  std::unique_ptr<QelApplicationDelegate> delegate;
  std::unique_ptr<VostrekandilApp> app;
  QelMapRootView* root = nullptr;
};

TEST_F(OurAppsSheet, AnUnreleasedVersionHasNoOurAppsEntry) {
  open(false);
  EXPECT_FALSE(dockOffersOurApps());
}

TEST_F(OurAppsSheet, DoneClosesTheSheetAndLosingTheReleasedStateClosesItToo) {
  open(true);
  EXPECT_TRUE(dockOffersOurApps());

  // Opens the sheet through the controller, not the menu, so this part depends on the panel logic
  // alone.
  root->controller().setPanel(QelMapController::Panel::ourApps);
  auto* sheet = qobject_cast<QelOurAppsView*>(root->panelWidget());
  ASSERT_NE(sheet, nullptr);
  qelChild<QPushButton>(sheet, "done")->click();
  EXPECT_EQ(root->controller().panel(), std::nullopt);
  EXPECT_EQ(root->panelWidget(), nullptr);

  root->controller().setPanel(QelMapController::Panel::ourApps);
  ASSERT_NE(root->panelWidget(), nullptr);
  // The interval of 0 s matters: open() has only just ended a check-in at the same clock time, and
  // a longer one would be skipped. The answer true then withdraws the released state under the
  // open sheet.
  model().checkInIfDue(0s);
  service->answer(QelNembrelStatus{true});
  EXPECT_EQ(root->controller().panel(), std::nullopt);
}

TEST_F(OurAppsSheet, ReturnClosesTheSheetAsSoonAsItOpens) {
  open(true);
  QWidget* window = root->window();
  window->show();
  window->activateWindow();
  // Key events go to the focused widget of an active window, so the test waits for activation
  // before it opens the sheet.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::activeWindow() == window; }));
  root->controller().setPanel(QelMapController::Panel::ourApps);
  ASSERT_NE(qobject_cast<QelOurAppsView*>(root->panelWidget()), nullptr);
  // No click into the sheet first: Return at once, as the window hands it on.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  // Sent to the native window, not to the sheet, so that Qt chooses the receiver as for a real key
  // press. The handle is there because the window has been shown.
  QCoreApplication::sendEvent(window->windowHandle(), &press);
  QCoreApplication::sendEvent(window->windowHandle(), &release);
  EXPECT_EQ(root->controller().panel(), std::nullopt);
}

TEST_F(OurAppsSheet, TheMainWindowsRootWaitsForTheNetworkWhileShownAndStopsWhenItGoes) {
  // This root uses the shared glue and not the fixture's, so the machine's real network decides
  // whether there is anything to wait for.
  if (QelNembrel::shared().model().isOnline()) GTEST_SKIP() << "this machine's network is up: nothing to wait for";
  makeWorld();
  auto appRoot = std::make_unique<AppRootView>(*world);
  appRoot->show();
  // A QPointer turns null when its object is destroyed, which is how the end of the test sees that
  // the task went with the root.
  QPointer<QelNembrel::CheckInTask> task = appRoot->launchCheckIn();
  ASSERT_FALSE(task.isNull());
  EXPECT_TRUE(task->isWaiting());
  appRoot.reset();
  EXPECT_TRUE(task.isNull());
}

}  // namespace nembrel_test
