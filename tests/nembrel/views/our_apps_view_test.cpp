// The list of the maker's other apps, offscreen over a promotion model that talks to a loopback
// server: what it shows in each model state, the placeholders, the card marked as this app, the
// adaptive columns, the action handler with its link policy and tap reports, the QR code sheet's
// life, and the application's sheet around the list (with screenshots to look at).

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <vector>

#include "nembrel/our_app_icon.h"
#include "nembrel/our_apps_sheet.h"
#include "nembrel/our_apps_view.h"
#include "tests/nembrel/views/views_fixtures.h"
#include "tests/support/find_child.h"

namespace {

using views_fixtures::app;
using views_fixtures::waitUntil;
using Shown = OurAppsView::Shown;

// Wraps the records in the object the service answers with, the array under `apps`, ready to be
// queued as a response body. The array comes from PromotedApp::listToJson, so the body follows
// that serialiser and is not a second, hand-written copy of the format.
std::string appsBody(const std::vector<PromotedApp>& apps) {
  return R"({"apps":)" + PromotedApp::listToJson(apps).jsonText() + "}";
}

// PromoFixture brings the loopback server, the settings and model(); this class adds the view and
// records what it asks the system to open. A test makes the model first and the view second:
// locals are destroyed in reverse order, so the view is never left with a dead model.
class OurAppsListTest : public ::testing::Test, public views_fixtures::PromoFixture {
 protected:
  std::unique_ptr<OurAppsView> list(PromoModel& promo, std::optional<QString> bundleID = std::nullopt,
                                    AppPlatform platform = AppPlatform::mac) {
    OurAppsView::Options options;
    // The address is recorded before the answer is given, so `opened` holds refused links too.
    // `accepts` is read at each call, which lets a test change the answer after the view is built.
    options.openURL = [this](const QUrl& url) {
      opened.push_back(url);
      return accepts(url);
    };
    // The view gets a pointer to the fixture's cache, so the cache must outlive it. It does,
    // because views are locals of the test body.
    options.icons = &icons;
    return std::make_unique<OurAppsView>(promo, std::move(bundleID), platform, options);
  }

  // In call order, so that a link and its fallback can be compared as one list.
  std::vector<QUrl> opened;
  std::function<bool(const QUrl&)> accepts = [](const QUrl&) { return true; };
  AppIconCache icons{AppIconCache::Options{.allowLoopbackHttp = true}};
};

// The rows fix an order of precedence: apps win over everything, then a running load, then a
// failure, then an earlier load. With no flag set the list counts as not loaded yet and shows the
// loading grid.
TEST_F(OurAppsListTest, TheStateTableDecidesWhatIsShown) {
  struct Case {
    bool apps, loading, loadedAt, failed;
    Shown shown;
  };
  // The last row is the one to watch: a list that once loaded empty and then failed to reload is
  // unavailable, not empty.
  for (const Case& c : std::vector<Case>{{true, false, false, true, Shown::appGrid},
                                         {true, true, true, false, Shown::appGrid},
                                         {false, true, true, true, Shown::loadingGrid},
                                         {false, false, false, false, Shown::loadingGrid},
                                         {false, false, false, true, Shown::unavailable},
                                         {false, false, true, false, Shown::empty},
                                         {false, false, true, true, Shown::unavailable}})
    EXPECT_EQ(OurAppsView::shownFor(c.apps, c.loading, c.loadedAt, c.failed), c.shown)
        << c.apps << c.loading << c.loadedAt << c.failed;
}

TEST_F(OurAppsListTest, AFirstLoadShowsPlaceholdersThenTheUnavailableStateAndTryAgainLoadsAgain) {
  auto promo = model();
  auto view = list(*promo);
  // Four redacted, disabled placeholder cards that open nothing.
  EXPECT_EQ(view->shown(), Shown::loadingGrid);
  // The size is asserted, not just expected, because the loop below indexes four rows and would
  // read past a shorter vector.
  const auto placeholders = view->rows();
  ASSERT_EQ(placeholders.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(placeholders[size_t(i)]->app().id, QStringLiteral("placeholder-%1").arg(i));
  EXPECT_FALSE(view->grid()->isEnabled());
  EXPECT_EQ(view->grid()->accessibleName(), "Loading Our Apps");
  // The cast gives null both when there is no effect and when it is of another kind, so this
  // checks for an opacity effect on the grid as a whole.
  EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(view->grid()->graphicsEffect()), nullptr);
  EXPECT_EQ(qelChild<OurAppIcon>(placeholders[0], "iconTile")->placeholderText(), QString());
  // The placeholder does have a button. QAbstractButton::click() emits nothing while the button is
  // disabled, so the handler must not be reached.
  placeholders[0]->buttons()[0]->click();
  EXPECT_TRUE(opened.empty());

  // Showing the list loads it; a failure without a cache shows the unavailable state.
  server.enqueue({.status = 503, .body = "{}"});
  // The 503 is queued before show(), which starts the request. The wait below also relies on that:
  // were the refresh not under way when show() returns, isRefreshing() would be false and the wait
  // would end at once.
  view->resize(560, 600);
  view->show();
  ASSERT_TRUE(waitUntil([&] { return !promo->isRefreshing(); }));
  EXPECT_EQ(view->shown(), Shown::unavailable);
  EXPECT_EQ(qelChild<QLabel>(view, "stateTitle")->text(), "Our Apps Unavailable");
  EXPECT_EQ(qelChild<QLabel>(view, "stateDescription")->text(), "The list could not be loaded. Check your connection and try again.");
  EXPECT_EQ(view->stateSymbol(), "wifi.exclamationmark");
  EXPECT_TRUE(qelChild<QPushButton>(view, "tryAgainButton")->isVisible());
  views_fixtures::saveScreenshot(*view, "our_apps_unavailable");

  // "Try Again": the loading grid until the answer, then the apps.
  server.enqueue({.status = 200, .body = appsBody({app("a", "Mapper", "Maps the sky.")}), .hold = true});
  qelChild<QPushButton>(view, "tryAgainButton")->click();
  views_fixtures::saveScreenshot(*view, "our_apps_loading");
  EXPECT_EQ(view->shown(), Shown::loadingGrid);
  EXPECT_EQ(view->rows().size(), 4u);
  // The first request was the one answered with 503, so a count of 2 means the retry has arrived
  // and its held answer can be released.
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
  server.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return !promo->isRefreshing(); }));
  EXPECT_EQ(view->shown(), Shown::appGrid);
  ASSERT_EQ(view->rows().size(), 1u);
  EXPECT_EQ(qelChild<QLabel>(view->rows()[0], "nameLabel")->text(), "Mapper");
  EXPECT_TRUE(view->grid()->isEnabled());
}

// Both models share one settings object and one cache key. model() writes its cache just before it
// builds the model, so the second starts from the two apps. The first view is never shown, and
// showing is what starts a load, so the request counted below belongs to the second.
TEST_F(OurAppsListTest, AnEmptyListShowsTheEmptyStateAndACachedListStaysThroughAFailedReload) {
  // A load date with no apps means a load that succeeded and found nothing. With no cache at all
  // the same view would show the loading grid.
  auto empty = model(PromoModel::Cache{std::nullopt, {}, QelDate{5}});
  auto emptyView = list(*empty);
  EXPECT_EQ(emptyView->shown(), Shown::empty);
  EXPECT_EQ(qelChild<QLabel>(emptyView, "stateTitle")->text(), "No Apps to Show");
  EXPECT_EQ(qelChild<QLabel>(emptyView, "stateDescription")->text(), "Check back soon.");
  EXPECT_EQ(emptyView->stateSymbol(), "square.grid.2x2");
  // This view is not shown, so isVisible() would be false for its children in any case; isHidden()
  // tells that the button itself is hidden.
  EXPECT_TRUE(qelChild<QPushButton>(emptyView, "tryAgainButton")->isHidden());

  auto cached = model(PromoModel::Cache{std::nullopt, {app("a", "Mapper"), app("b", "Tuner")}, QelDate{5}});
  auto view = list(*cached);
  // Held so that the cards are checked twice, while the reload runs and after it has failed.
  server.enqueue({.status = 500, .body = "{}", .hold = true});
  view->show();
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  EXPECT_TRUE(cached->isLoading());
  EXPECT_EQ(view->shown(), Shown::appGrid);
  EXPECT_EQ(view->rows().size(), 2u);
  server.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return !cached->isRefreshing(); }));
  EXPECT_TRUE(cached->loadFailed());
  EXPECT_EQ(view->shown(), Shown::appGrid);
  EXPECT_EQ(view->rows().size(), 2u);
}

TEST_F(OurAppsListTest, OnlyAPresentEqualBundleIdentifierMarksThisApp) {
  PromotedApp mine = app("m", "Tolvane");
  mine.bundleID = "com.vomri.tolvane";
  PromotedApp blank = app("b", "Blank");
  // Paired with the case below that passes an empty identifier: the two are equal as text, yet the
  // card must not be marked.
  blank.bundleID = "";
  const PromotedApp none = app("n", "None");
  auto promo = model(PromoModel::Cache{std::nullopt, {mine, blank, none}, QelDate{5}});
  struct Case {
    std::optional<QString> bundleID;
    std::vector<bool> marked;
  };
  // The last case differs from the first in letter case alone, so the comparison is exact.
  for (const Case& c : std::vector<Case>{{"com.vomri.tolvane", {true, false, false}},
                                         {"", {false, false, false}},
                                         {std::nullopt, {false, false, false}},
                                         {"COM.VOMRI.TOLVANE", {false, false, false}}}) {
    // The identifier is fixed when the view is built, so each case needs a view of its own; the
    // model is shared.
    auto view = list(*promo, c.bundleID);
    std::vector<bool> marked;
    for (OurAppRow* row : view->rows()) {
      marked.push_back(row->isThisApp());
      EXPECT_EQ(row->badge() != nullptr, row->isThisApp());
    }
    EXPECT_EQ(marked, c.marked) << c.bundleID.value_or("(none)").toStdString();
  }
}

TEST_F(OurAppsListTest, CardsTakeAsManyColumnsOfThreeHundredAsFit) {
  // n columns need n * 300 + (n - 1) * 16 + 2 * 20: 656 for two, so 655 gives one, and 972 for
  // three. A width of 100 is too narrow even for one card, and the count still stays at 1.
  EXPECT_EQ(OurAppsView::columnCount(2 * 300 + 16 + 2 * 20), 2);
  EXPECT_EQ(OurAppsView::columnCount(2 * 300 + 16 + 2 * 20 - 1), 1);
  EXPECT_EQ(OurAppsView::columnCount(100), 1);
  EXPECT_EQ(OurAppsView::columnCount(3 * 300 + 2 * 16 + 2 * 20), 3);

  auto promo = model(PromoModel::Cache{std::nullopt, {app("a", "A"), app("b", "B"), app("c", "C")}, QelDate{5}});
  auto view = list(*promo);
  server.setFallback({.status = 304});
  view->resize(700, 600);
  view->show();
  // These pointers are used after the event loop has run, so the cards have to be moved, not
  // rebuilt, when the layout changes or the 304 arrives.
  const auto rows = view->rows();
  // Waits for the positions as well as the count, since the layout may place the cards later. A
  // width of 700 lies between the 656 for two columns and the 972 for three; 500 leaves room for
  // one.
  ASSERT_TRUE(waitUntil([&] { return view->columns() == 2 && rows[0]->y() == rows[1]->y(); }));
  EXPECT_GT(rows[2]->y(), rows[0]->y());
  EXPECT_GE(rows[0]->width(), 300);
  view->resize(500, 600);
  ASSERT_TRUE(waitUntil([&] { return view->columns() == 1; }));
}

// perform() is called with hand-made actions, so no card is needed and the cache can be empty. Tap
// reports reach the server after perform() has returned, hence the waits. The running total is 1,
// 2, then 8 after six website actions, then 9.
TEST_F(OurAppsListTest, ActionsOpenTheirLinksRecordTapsOrShowTheCode) {
  auto promo = model(PromoModel::Cache{std::nullopt, {}, QelDate{5}});
  auto view = list(*promo);
  server.setFallback({.status = 200, .body = "{}"});
  const PromotedApp target = app("t", "Mapper");
  const QUrl store("https://apps.apple.com/app/id123");
  const QUrl mac("macappstore://apps.apple.com/app/id123");
  using Kind = OurAppAction::Kind;

  // A store sheet opens its fallback at once and records the tap.
  view->perform({.destination = OurAppDestination::appStore, .kind = Kind::storeSheet, .link = store, .productID = "123"},
                target);
  EXPECT_EQ(opened, std::vector<QUrl>{store});
  ASSERT_TRUE(waitUntil([&] { return tapCount() == 1; }));

  // An open action whose link the system refuses opens its fallback.
  opened.clear();
  // Only the Mac link is refused, so the handler sees it first and the store link second.
  accepts = [&](const QUrl& url) { return url != mac; };
  view->perform({.destination = OurAppDestination::appStore, .kind = Kind::open, .link = mac, .fallback = store}, target);
  EXPECT_EQ(opened, (std::vector<QUrl>{mac, store}));
  ASSERT_TRUE(waitUntil([&] { return tapCount() == 2; }));

  // Links the service may not make the app open: refused before the system sees them, so only an
  // https fallback leaves the app.
  opened.clear();
  // `accepts` would let these five through, as it refuses only `mac`. An empty `opened` therefore
  // shows that the view itself stopped them.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "http://example.org/", "smb://host/share",
                          "data:text/html,hi"})
    view->perform({.destination = OurAppDestination::website, .kind = Kind::open, .link = QUrl(bad)}, target);
  EXPECT_TRUE(opened.empty());
  view->perform({.destination = OurAppDestination::website,
                 .kind = Kind::open,
                 .link = QUrl("file:///etc/passwd"),
                 .fallback = QUrl("https://example.org/")},
                target);
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.org/")});
  // The taps are recorded all the same: the user pressed the buttons.
  ASSERT_TRUE(waitUntil([&] { return tapCount() == 8; }));

  // Open or show the code: an accepted link records the tap, a refused one shows the code instead.
  const QUrl tv("com.apple.tvappstore://apps.apple.com/app/id123");
  const QUrl click("https://nembrel.example/c/1?from=x");
  const OurAppAction openOrShow{
      .destination = OurAppDestination::appStore, .kind = Kind::openOrShowCode, .link = tv, .code = click, .url = store};
  // Read after the wait for 8, so no earlier report is still on its way to be counted with the
  // next ones.
  const size_t taps = tapCount();
  accepts = [](const QUrl&) { return true; };
  view->perform(openOrShow, target);
  EXPECT_EQ(view->shownCode(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return tapCount() == taps + 1; }));
  accepts = [](const QUrl&) { return false; };
  view->perform(openOrShow, target);
  ASSERT_TRUE(view->shownCode());
  // The name comes from the app record; the destination, code and address come from the action.
  // The refused link is not carried over.
  EXPECT_EQ(*view->shownCode(), (ShownCode{"Mapper", OurAppDestination::appStore, click, store}));
  ASSERT_NE(view->codeSheet(), nullptr);

  // A QR code action only shows the code; no tap is recorded for either.
  view->setShownCode(std::nullopt);
  // The state was cleared first, so the code seen next comes from this action and not from the
  // refused link.
  view->perform({.destination = OurAppDestination::website, .kind = Kind::qrCode, .code = click, .url = store}, target);
  ASSERT_TRUE(view->shownCode());
  // A report that must not come cannot be waited for, so pending events are run, for 100 ms at
  // most, before the count is compared.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(tapCount(), taps + 1);
}

TEST_F(OurAppsListTest, TheCodeSheetIsReplacedOnlyForAnotherCodeAndDoneClearsTheState) {
  auto promo = model(PromoModel::Cache{std::nullopt, {}, QelDate{5}});
  auto view = list(*promo, std::nullopt, AppPlatform::appleTV);
  view->show();
  const QUrl code("https://nembrel.example/c/1"), url("https://example.org/app");
  view->setShownCode(ShownCode{"Mapper", OurAppDestination::website, code, url});
  QRCodeSheet* sheet = view->codeSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(qelChild<QLabel>(sheet, "titleLabel")->text(), QStringLiteral("Mapper \u00B7 Website"));

  // The same code with other texts updates the sheet in place; another code replaces it.
  view->setShownCode(ShownCode{"Mapper", OurAppDestination::testFlight, code, url});
  EXPECT_EQ(view->codeSheet(), sheet);
  EXPECT_EQ(qelChild<QLabel>(sheet, "titleLabel")->text(), QStringLiteral("Mapper \u00B7 TestFlight"));
  // Name, destination and address stay the same and only the code changes, so the code alone
  // decides whether a new sheet is made.
  view->setShownCode(ShownCode{"Mapper", OurAppDestination::testFlight, url, url});
  // From here on `sheet` may point to a deleted widget, so it is compared but not used.
  EXPECT_NE(view->codeSheet(), sheet);
  ASSERT_NE(view->codeSheet(), nullptr);

  qelChild<QPushButton>(view->codeSheet(), "done")->click();
  EXPECT_EQ(view->shownCode(), std::nullopt);
  EXPECT_EQ(view->codeSheet(), nullptr);
}

TEST_F(OurAppsListTest, TheSheetFramesTheListForThisComputerAndReturnClosesIt) {
  PromotedApp mine = app("m", "Tolvane", "Shows what the radios around you hear.");
  mine.bundleID = "com.vomri.tolvane";
  mine.platforms = {"macos", "ios"};
  mine.appStoreURL = QUrl("https://apps.apple.com/app/id42");
  mine.websiteURL = QUrl("https://vomri.example/tolvane");
  PromotedApp other = app("o", "Skyline Tuner", "Tunes a software radio to the bands of the sky, and keeps a log.");
  other.platforms = {"visionos", "watchos", "ios", "ipados"};
  other.testflightURL = QUrl("https://testflight.apple.com/join/x");
  other.websiteURL = QUrl("https://vomri.example/tuner");
  other.appStoreURL = QUrl("https://apps.apple.com/app/id43");
  PromotedApp iconic = app("i", "Harbour Watch", "Ships in the bay.");
  iconic.iconURL = QUrl("https://icons.example/harbour.png");
  iconic.websiteURL = QUrl("https://vomri.example/harbour");
  auto promo = model(PromoModel::Cache{std::nullopt, {mine, other, iconic}, QelDate{5}});
  server.setFallback({.status = 304});
  // The picture is put into the cache beforehand, so the card has it without a download. It goes
  // through PNG bytes and decodeIcon, and the dereference needs a picture that decodes.
  icons.store(*iconic.iconURL, *AppIconCache::decodeIcon(views_fixtures::pngBytes(views_fixtures::testIcon(128, 128))));

  OurAppsView::Options options;
  options.openURL = [this](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  options.icons = &icons;
  // Unlike list(), this passes neither a bundle identifier nor a platform. The sheet has to find
  // both itself, which the marked card and the Mac App Store link below confirm.
  QelOurAppsView sheet(*promo, nullptr, options);
  EXPECT_EQ(sheet.minimumSize(), QSize(480, 520));
  EXPECT_EQ(sheet.sizeHint(), QSize(520, 600));
  int done = 0;
  QObject::connect(&sheet, &QelOurAppsView::done, [&] { ++done; });
  sheet.resize(sheet.sizeHint());
  sheet.show();
  ASSERT_TRUE(waitUntil([&] { return !promo->isRefreshing(); }));
  const auto rows = sheet.list()->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0]->isThisApp());
  // On a computer: the store link as a Mac App Store link with the https one as fallback.
  ASSERT_FALSE(rows[0]->actions().empty());
  EXPECT_EQ(rows[0]->actions()[0].link, QUrl("macappstore://apps.apple.com/app/id42"));
  EXPECT_EQ(rows[1]->actions().size(), 2u);  // no "macos": TestFlight and website only
  EXPECT_FALSE(qelChild<OurAppIcon>(rows[2], "iconTile")->image().isNull());
  views_fixtures::saveScreenshot(sheet, "our_apps_sheet_light");

  sheet.setPalette(qelDarkTestPalette());
  views_fixtures::saveScreenshot(sheet, "our_apps_sheet_dark");
  sheet.setPalette(QPalette());

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  sheet.activateWindow();
  sheet.list()->setFocus();
  // The focus is asked of the list, not of a button, so Return has to take effect from there. If
  // the window was not activated, focusWidget() may be null, and the sheet gets the key itself.
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, &press);
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, &release);
  // Exactly one signal for the press and release together.
  EXPECT_EQ(done, 1);
}

}  // namespace
