// Every window, sheet, panel and confirmation of the application, laid out offscreen in each of the
// interface fonts desktops give (the platform's default, 10 pt as KDE's, 11 pt as GNOME's, and 12 pt
// that many choose) at the size it opens at and at the smallest size it allows: no control may lie
// where the window cannot show it or be scrolled to, no control's text may be cut, and an opened
// window shows the whole width of what it holds. With QEL_LAYOUT_SCREENSHOTS naming a folder, each
// layout is also saved there as a picture in the light and the dark appearance, for a person to
// look at. The dongle views, which need a receiver box to talk to, have their own layout test.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/history_view.h"
#include "history/qt/replay/history_search_model.h"
#include "app/main_window.h"
#include "app/settings_view.h"
#include "app/sources_window/internet_source_editor.h"
#include "app/sources_window/internet_source_page.h"
#include "app/sources_window/receiver_editor.h"
#include "app/sources_window/receiver_page.h"
#include "app/sources_window/sources_view.h"
#include "app/vostrekandil_app.h"
#include "app/window_roots.h"
#include "history/qt/app_login_item.h"
#include "map/map_controller.h"
#include "nembrel/account_model.h"
#include "nembrel/account_sections.h"
#include "nembrel/nembrel.h"
#include "nembrel/our_apps_view.h"
#include "nembrel/qr_code_sheet.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/layout_check.h"
#include "tests/support/world_fixtures.h"
#include "ui/history/result_row.h"
#include "ui/main_window/map_root_view.h"

namespace window_layout_test {

// The interface font's size in points; 0 leaves the platform's default.
using InterfaceFont = int;

// Sets the desktop's interface font in the family the application uses, before a window is built;
// the one it replaced comes back afterwards.
class InterfaceFontScope {
 public:
  explicit InterfaceFontScope(InterfaceFont points) : previous_(QApplication::font()) {
    if (points <= 0) return;
    QFont font = previous_;
    font.setPointSize(points);
    QApplication::setFont(font);
  }
  ~InterfaceFontScope() { QApplication::setFont(previous_); }
  InterfaceFontScope(const InterfaceFontScope&) = delete;
  InterfaceFontScope& operator=(const InterfaceFontScope&) = delete;

 private:
  QFont previous_;
};

std::string fontName(const ::testing::TestParamInfo<InterfaceFont>& info) {
  return info.param <= 0 ? std::string("DefaultFont") : std::to_string(info.param) + "pt";
}

class WindowLayout : public ::testing::TestWithParam<InterfaceFont>,
                     public QelWidgetsTestApplication,
                     public QelWorldFixture,
                     public QelLayoutCheck {
 protected:
  WindowLayout() : font_(GetParam()) {
    if (GetParam() > 0) variant = QStringLiteral("-%1pt").arg(GetParam());
    // The desktop's autostart entry, as the application has one: Settings offers "Open at Login".
    qelFinishHistory(*history);
    history = makeHistory(QelHistory::Environment().batchInterval, QelHistoryInbox::kItemLimit,
                          QelHistoryInbox::kByteLimit, QelAppLoginItem::makeForThisApplication());
    makeWorld(true, true);
    QelApplicationDelegate::Environment quit;
    quit.terminateWorld = [](std::function<void()>) {};
    delegate = std::make_unique<QelApplicationDelegate>(std::move(quit));
    app = std::make_unique<VostrekandilApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                            VostrekandilApp::Options{world.get(), delegate.get(), false, false});
    moreProblems = [](const QWidget& window) {
      auto* root = window.findChild<QelMapRootView*>();
      return root && root->isVisible() ? coveredOnMap(*root) : QStringList();
    };
  }
  ~WindowLayout() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }

  // The controls that float over a map (the buttons, the card, the scale bar, the dock) are placed
  // by hand, not by a layout: none may cover another, however narrow the window.
  static QStringList coveredOnMap(const QelMapRootView& root) {
    QStringList problems;
    const auto& frames = root.controlFrames();
    for (auto one = frames.begin(); one != frames.end(); ++one)
      for (auto other = std::next(one); other != frames.end(); ++other)
        if (one->second.intersects(other->second))
          problems << QStringLiteral("the map's %1 and %2 lie over each other").arg(one->first, other->first);
    return problems;
  }

  // A receiver with five feeds that are all refused (as a receiver that is switched off leaves
  // them), two internet sources and this computer's scanner (off).
  void addSources() {
    std::vector<QelNetworkConfig> configs;
    std::vector<QelNetworkConfig> feeds;
    int64_t port = 30047;
    for (auto type : {QelNetworkConfigType::adsbTcp, QelNetworkConfigType::uatTcp, QelNetworkConfigType::aprsTcp,
                      QelNetworkConfigType::aisTcp, QelNetworkConfigType::acarsTcp}) {
      configs.push_back(source(type, "Roof", port++));
      feeds.push_back(configs.back());
    }
    QelNetworkConfig aprsIs = source(QelNetworkConfigType::aprsIs, "APRS-IS", 14580);
    aprsIs.host = "rotate.aprs2.net";
    configs.push_back(aprsIs);
    QelNetworkConfig adsb = source(QelNetworkConfigType::adsbJson, "ADS-B Exchange", 443);
    configs.push_back(adsb);
    for (const auto& config : world->networkConfigs()) configs.push_back(config);
    world->setNetworkConfigs(configs);
    world->updateConnections();
    settle();
    for (const auto& feed : feeds)
      world->reports().applyTcpState(QelTcpReader::State::failed("Connection refused"), feed, world->sourceSupervisor().readers().at(feed.id).instance);
    settle();
  }

  QelMainWindow* openMainWindow() {
    QelMainWindow* window = app->openMainWindow();
    EXPECT_TRUE(qelProcessEventsUntil([&] {
      QelMapRootView* root = window->root()->mapRoot();
      return root && root->isVisible() && !root->graphicsEffect();
    }));
    settleLayout();
    return window;
  }

  // An aircraft heard with its registration, type and squawk, selected: its card in the column,
  // the count on the dock's Traffic item.
  void selectAircraft(QelMapRootView& root) {
    const QelNetworkConfig receiver = world->networkConfigs().front();
    const QelWaypoint aircraft = readsb(R"({"hex":"484a1b","flight":"KLM1023","category":"A3","alt_baro":20420,)"
                                        R"("r":"PH-BXA","t":"B738","squawk":"7401",)"
                                        R"("gs":451,"track":90,"lat":52.31,"lon":4.76,"seen_pos":0,"seen":0})");
    world->reports().ingest(aircraft, QelWorldSourceName::adsb, receiver);
    advance(1);
    settle();
    root.controller().setSelectedTrackId(QelTrack::unescapedSender(aircraft.sender));
    root.finishCardAnimations();
    settleLayout();
  }

  // Made before the windows and destroyed after them.
  InterfaceFontScope font_;
  std::unique_ptr<QelApplicationDelegate> delegate;
  std::unique_ptr<VostrekandilApp> app;
};

TEST_P(WindowLayout, SourcesWindowPagesAndSheets) {
  setUp();
  addSources();
  QWidget* window = app->openSourcesWindow();
  settleLayout();
  checkBoth(*window, QStringLiteral("sources"));
  auto* view = window->findChild<QelSourcesView*>();
  ASSERT_NE(view, nullptr);
  view->push(QelSourceRoute::receiver("tcp:127.0.0.1"));
  settleLayout();
  checkBoth(*window, QStringLiteral("sources-receiver"));
  auto* receiverPage = qobject_cast<QelReceiverPage*>(view->currentPage());
  ASSERT_NE(receiverPage, nullptr);
  receiverPage->askToRemove();
  checkAndDismiss(receiverPage->confirmation(), QStringLiteral("receiver-removal"));
  for (const auto& config : world->networkConfigs())
    if (config.type == QelNetworkConfigType::aprsIs) view->setPath({QelSourceRoute::internet(config.id)});
  settleLayout();
  checkBoth(*window, QStringLiteral("sources-internet"));
  auto* internetPage = qobject_cast<QelInternetSourcePage*>(view->currentPage());
  ASSERT_NE(internetPage, nullptr);
  internetPage->askToRemove();
  checkAndDismiss(internetPage->confirmation(), QStringLiteral("internet-removal"));
  view->setPath({});
  view->editReceiver(QelReceiver::placeholder());
  settleLayout();
  ASSERT_NE(view->receiverEditor(), nullptr);
  checkBoth(*view->receiverEditor(), QStringLiteral("receiver-editor"));
  view->receiverEditor()->close();
  view->editInternetSource(std::nullopt);
  settleLayout();
  ASSERT_NE(view->internetEditor(), nullptr);
  checkBoth(*view->internetEditor(), QStringLiteral("internet-editor"));
  view->internetEditor()->close();
}

TEST_P(WindowLayout, SettingsAndAbout) {
  setUp();
  QWidget* window = app->openSettingsWindow();
  settleLayout();
  auto* tabs = window->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // Settings opens, and follows a tab, as tall as the tab's rows need: none is scrolled out of view.
  const auto scrolledAway = [&] {
    auto* page = qobject_cast<QScrollArea*>(tabs->currentWidget());
    return page ? page->verticalScrollBar()->maximum() : -1;
  };
  ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("startup")), nullptr) << "General offers Open at Login";
  EXPECT_EQ(scrolledAway(), 0) << "General, " << window->height() << " px high";
  checkBoth(*window, QStringLiteral("settings-general"));
  tabs->setCurrentIndex(1);
  settleLayout();
  EXPECT_EQ(scrolledAway(), 0) << "History, " << window->height() << " px high";
  checkBoth(*window, QStringLiteral("settings-history"));
  QWidget* about = app->openAboutWindow();
  settleLayout();
  checkBoth(*about, QStringLiteral("about"));
}

TEST_P(WindowLayout, MainWindowAndItsPanels) {
  QelMainWindow* window = openMainWindow();
  checkBoth(*window, QStringLiteral("main"));
  addSources();
  QelMapRootView* root = window->root()->mapRoot();
  selectAircraft(*root);
  using Panel = QelMapController::Panel;
  for (auto [panel, name] : {std::pair{Panel::traffic, "traffic"}, {Panel::weather, "weather"},
                             {Panel::messages, "messages"}, {Panel::layers, "layers"}, {Panel::ourApps, "our-apps"}}) {
    root->controller().setPanel(panel);
    settleLayout();
    // A panel is laid out by the space the window leaves it: the smallest window is its test, and
    // the size it opens at in a window of the size the application opens.
    check(*window, QStringLiteral("main-") + QString::fromLatin1(name), window->minimumSize(), false);
    check(*window, QStringLiteral("main-") + QString::fromLatin1(name), QSize(1200, 800), false);
  }
  root->controller().setPanel(std::nullopt);
}

// The inspector's card, with an aircraft's summary, its metric row and its position, in the
// fonts of the table and at 14 pt, where the metric row is the widest.
class InspectorLayout : public WindowLayout {};

TEST_P(InspectorLayout, TheCardOfAnAircraft) {
  QelMainWindow* window = openMainWindow();
  addSources();
  selectAircraft(*window->root()->mapRoot());
  checkBoth(*window, QStringLiteral("main-inspector"));
}

TEST_P(WindowLayout, HistoryWindow) {
  setUp();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return history->isOpened() && history->status().isRecording(); }));
  // A flight recorded with its callsign, its aircraft type and its registration.
  const int64_t t0 = clock->now().unixMillis() - 40 * 60000;
  std::vector<QelHistoryReport> reports;
  for (int i = 0; i < 20; ++i) {
    auto report = history_fixtures::aircraft("484A1B", t0 + i * 60000, 52.3 + 0.01 * i, 4.76, 3000);
    if (i == 0) {
      QelTrack track = history_fixtures::track("adsb", "484A1B", t0);
      track.callsign = "KLM1023";
      QelAircraft aircraft;
      aircraft.typeCode = "B738";
      aircraft.registration = "PH-BXA";
      track.aircraft = aircraft;
      report.record = history_fixtures::record(std::move(track));
    }
    reports.push_back(report);
  }
  recordInHistory(reports);

  QWidget* window = app->openHistoryWindow();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return window->findChild<QelHistoryView*>() != nullptr; }));
  window->findChild<QelHistoryView*>()->session().search().setRange(QelHistorySearchModel::Range::all);
  ASSERT_TRUE(qelProcessEventsUntil([&] {
    const auto rows = window->findChildren<QelHistoryResultRow*>();
    return !rows.isEmpty() && rows.front()->isVisibleTo(window);
  }));
  settleLayout();
  // Opened, the list shows the sighting's name and its type and registration whole.
  for (const QelHistoryResultRow* row : window->findChildren<QelHistoryResultRow*>()) {
    const QelHistoryResultRow::FirstLine line = row->firstLine(row->width());
    EXPECT_EQ(line.title.toStdString(), row->titleText().toStdString()) << row->width() << " px wide";
    EXPECT_EQ(line.detail.toStdString(), row->detailText().toStdString()) << row->width() << " px wide";
  }
  checkBoth(*window, QStringLiteral("history"));
}

// The sheet that shows a link as a code for a phone's camera, as the Our Apps list opens it.
TEST_P(WindowLayout, QrCodeSheet) {
  const QUrl link(QStringLiteral("https://apps.example.com/tolvane/for-your-phone?from=desktop"));
  QRCodeSheet sheet(ShownCode{QStringLiteral("Tolvane"), OurAppDestination::appStore, link, link},
                    OurAppsView::kCodeSide);
  sheet.show();
  settleLayout();
  ASSERT_FALSE(sheet.codeImage().isNull());
  checkBoth(sheet, QStringLiteral("qr-code"));
}

// The account views a host may show (this application shows none of its own), in one pane, and
// the confirmation that deletes the account.
TEST_P(WindowLayout, AccountViewsAndTheDeletionConfirmation) {
  AccountModel& model = app->nembrel().model();
  // A host's pane, no narrower than the application's narrowest window (the Sources window).
  QWidget pane;
  pane.setMinimumWidth(460);
  auto* column = new QVBoxLayout(&pane);
  column->addWidget(new AccountSection(model, &pane, QStringLiteral("Sign in when you're online again.")));
  column->addWidget(new SupportSection(model, QStringLiteral("Tell us what happened; a reply comes by e-mail.")));
  column->addWidget(new NoticeSection(model));
  column->addStretch();
  pane.show();
  settleLayout();
  checkBoth(pane, QStringLiteral("account"));

  auto* confirmation = new AccountDeletionConfirmation(model, &pane);
  confirmation->open();
  checkAndDismiss(confirmation, QStringLiteral("account-deletion"));
}

INSTANTIATE_TEST_SUITE_P(InterfaceFonts, WindowLayout, ::testing::Values(0, 10, 11, 12), fontName);
INSTANTIATE_TEST_SUITE_P(InterfaceFonts, InspectorLayout, ::testing::Values(0, 10, 11, 12, 14), fontName);

}  // namespace window_layout_test
