#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/http_test_server.h"
#include "tests/ui/browser/browser_test_application.h"
#include "ui/browser/browser_page.h"
#include "ui/browser/browser_sheet.h"
#include "ui/browser/in_app_browser.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/copyable_command.h"

namespace in_app_browser_test {

class InAppBrowserTest : public ::testing::Test {
 protected:
  // The web engine's own behaviour, whoever runs the tests (as root it runs only because the test
  // application turned its sandbox off).
  static void SetUpTestSuite() {
    qelEnsureBrowserTestApplication();
    QelInAppBrowser::setRunsAsRootOverride(false);
  }
  static void TearDownTestSuite() { QelInAppBrowser::setRunsAsRootOverride(std::nullopt); }

  // Runs events until `done` holds; false after a generous guard (page loads run in the engine's
  // own processes and post their results back here).
  static bool runUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(std::chrono::seconds{60});
    while (!done() && !guard.hasExpired()) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return done();
  }
};

TEST_F(InAppBrowserTest, GoesOnlyToHttpAndHttpsAddressesWithAHost) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://www.example.org/guide?x=1#top", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://Example.org/", true},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"blob:https://example.org/1234", false},
      {"ftp://example.org/file", false},
      {"tolvane://open?x=1", false},
      {"chrome://settings", false},
      {"view-source:https://example.org/", false},
      {"https:no-host", false},
      {"", false},
  };
  QWebEngineProfile profile;
  QelBrowserPage page(&profile);
  for (const auto& c : cases) {
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(QelBrowserPage::allowsUrl(url), c.allowed) << c.url;
    EXPECT_EQ(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeLinkClicked, true), c.allowed) << c.url;
    EXPECT_EQ(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeTyped, false), c.allowed) << c.url;
  }
}

TEST_F(InAppBrowserTest, TitleIsTheHostOrBrowser) {
  EXPECT_EQ(QelInAppBrowser::title(QUrl(QStringLiteral("https://guide.example.org/setup"))), QStringLiteral("guide.example.org"));
  EXPECT_EQ(QelInAppBrowser::title(QUrl(QStringLiteral("file:///tmp/page.html"))), QStringLiteral("Browser"));
  EXPECT_EQ(QelInAppBrowser::title(QUrl(QStringLiteral("data:text/plain,hi"))), QStringLiteral("Browser"));

  QelInAppBrowser browser(QUrl(QStringLiteral("file:///tmp/page.html")));
  EXPECT_EQ(qelChild<QLabel>(browser, "titleLabel")->text(), QStringLiteral("Browser"));
  EXPECT_EQ(qelChild<QLabel>(browser, "titleLabel")->textFormat(), Qt::PlainText);
  EXPECT_EQ(qelChild<QAbstractButton>(browser, "done")->text(), QStringLiteral("Done"));
  // A refused address is never handed to the engine.
  EXPECT_EQ(browser.loadsStarted(), 0);
  EXPECT_GE(browser.minimumWidth(), 900);
  EXPECT_GE(browser.minimumHeight(), 600);
}

TEST_F(InAppBrowserTest, LoadsOncePerDistinctRequestedAddress) {
  // Nothing listens on port 9 of the loopback; the loads fail quickly, which does not matter here.
  const QUrl first(QStringLiteral("http://127.0.0.1:9/first"));
  const QUrl second(QStringLiteral("http://127.0.0.1:9/second"));
  QelInAppBrowser browser(first);
  EXPECT_EQ(browser.loadsStarted(), 1);
  browser.setUrl(QUrl(first.toString()));
  EXPECT_EQ(browser.loadsStarted(), 1);
  browser.setUrl(second);
  EXPECT_EQ(browser.loadsStarted(), 2);
  EXPECT_EQ(qelChild<QLabel>(browser, "titleLabel")->text(), QStringLiteral("127.0.0.1"));
  browser.setUrl(first);
  EXPECT_EQ(browser.loadsStarted(), 3);
  browser.setUrl(QUrl(QStringLiteral("javascript:alert(1)")));
  EXPECT_EQ(browser.loadsStarted(), 3);
}

// A page that redirects ends on another address; asking again for the address that was requested
// must not load it again (comparing with the page's address would reload it for ever).
TEST_F(InAppBrowserTest, ARedirectedPageIsNotReloadedForTheSameRequest) {
  QelHttpTestServer server;
  ASSERT_NE(server.port(), 0);
  // Only the page's own addresses count: the web engine may ask for a favicon whenever it likes.
  std::atomic<int> pageRequests = 0;
  server.setHandler([&server, &pageRequests](const QelHttpTestServer::Request& request) {
    if (request.path() == "/start" || request.path() == "/landing") ++pageRequests;
    if (request.path() == "/start")
      return QelHttpTestServer::Response{.status = 302, .headers = {{"Location", server.url("/landing")}}};
    return QelHttpTestServer::Response{.status = 200, .headers = {{"Content-Type", "text/html"}},
                                       .body = "<html><title>Landing</title><body>here</body></html>"};
  });
  const QUrl start(QString::fromStdString(server.url("/start")));
  QelInAppBrowser browser(start);
  std::optional<bool> finished;
  QObject::connect(browser.page(), &QWebEnginePage::loadFinished, &browser, [&finished](bool ok) { finished = ok; });
  ASSERT_TRUE(runUntil([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_EQ(browser.page()->url().path(), QStringLiteral("/landing"));
  const int served = pageRequests;

  browser.setUrl(start);
  browser.setUrl(start);
  EXPECT_EQ(browser.loadsStarted(), 1);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(pageRequests, served);
}

TEST_F(InAppBrowserTest, RefusesDownloads) {
  QelHttpTestServer server;
  ASSERT_NE(server.port(), 0);
  server.setHandler([](const QelHttpTestServer::Request&) {
    return QelHttpTestServer::Response{
        .status = 200,
        .headers = {{"Content-Type", "application/octet-stream"},
                    {"Content-Disposition", "attachment; filename=\"tool.sh\""}},
        .body = "#!/bin/sh\necho hi\n"};
  });
  QelInAppBrowser browser(QUrl(QString::fromStdString(server.url("/tool.sh"))));
  // Connected after the browser's own handler: the state seen here is what that handler left (the
  // engine would reject an unaccepted download only after every handler has run).
  std::optional<QWebEngineDownloadRequest::DownloadState> state;
  QObject::connect(browser.profile(), &QWebEngineProfile::downloadRequested, &browser,
                   [&state](QWebEngineDownloadRequest* download) { state = download->state(); });
  ASSERT_TRUE(runUntil([&] { return state.has_value(); }));
  EXPECT_EQ(*state, QWebEngineDownloadRequest::DownloadCancelled);
}

TEST_F(InAppBrowserTest, SheetIsKeyedByTheRequestedAddress) {
  QWidget window;
  window.resize(640, 480);
  QelBrowserSheet sheet(&window);
  window.show();
  EXPECT_FALSE(sheet.isVisible());

  const QUrl a(QStringLiteral("http://127.0.0.1:9/a"));
  sheet.setUrl(a);
  ASSERT_NE(sheet.browser(), nullptr);
  EXPECT_TRUE(sheet.isVisible());
  QPointer<QelInAppBrowser> first = sheet.browser();

  sheet.setUrl(QUrl(a.toString()));
  EXPECT_EQ(sheet.browser(), first.data());
  EXPECT_EQ(first->loadsStarted(), 1);

  sheet.setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/b")));
  EXPECT_NE(sheet.browser(), first.data());
  ASSERT_TRUE(runUntil([&] { return first.isNull(); }));

  sheet.setUrl(std::nullopt);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.browser(), nullptr);
}

TEST_F(InAppBrowserTest, SheetNeverSmallerThanItsMinimumAndDoneDismissesIt) {
  QWidget window;
  window.setMinimumSize(640, 480);
  window.resize(640, 480);
  QelBrowserSheet sheet(&window);
  window.show();
  int dismissed = 0;
  QObject::connect(&sheet, &QelBrowserSheet::dismissed, &sheet, [&dismissed] { ++dismissed; });

  sheet.setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/guide")));
  ASSERT_NE(sheet.browser(), nullptr);
  EXPECT_GE(sheet.browser()->width(), 900);
  EXPECT_GE(sheet.browser()->height(), 600);
  EXPECT_GE(window.minimumWidth(), 900);
  EXPECT_GE(window.minimumHeight(), 600);
  EXPECT_TRUE(sheet.browser()->geometry().intersects(window.rect()));

  qelChild<QAbstractButton>(sheet.browser(), "done")->click();
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.browser(), nullptr);
  EXPECT_EQ(window.minimumSize(), QSize(640, 480));
  // Clearing the address afterwards is no second dismissal.
  sheet.setUrl(std::nullopt);
  EXPECT_EQ(dismissed, 1);
}

// Run as root the browser never starts the web engine (it would end the process): its sheet says
// why and offers the address to copy.
class InAppBrowserAsRootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qelEnsureBrowserTestApplication(); }
  void TearDown() override { QelInAppBrowser::setRunsAsRootOverride(std::nullopt); }
};

// As the tests run in CI (as root): the process's own user decides, and the sandbox switch the
// test application set does not change that.
TEST_F(InAppBrowserAsRootTest, TheEffectiveUserDecidesWhateverTheSandboxSwitchSays) {
  ASSERT_NE(::getenv("QTWEBENGINE_DISABLE_SANDBOX"), nullptr);
  QelInAppBrowser::setRunsAsRootOverride(std::nullopt);
  const bool root = ::geteuid() == 0;
  EXPECT_EQ(QelInAppBrowser::webEngineAllowed(), !root);
  if (!root) return;  // the engine's own path is the suite above

  QWidget window;
  window.resize(1000, 700);
  QelBrowserSheet sheet(&window);
  window.show();
  sheet.setUrl(QUrl(QStringLiteral("https://vomri.com/tolvane/setup-guide")));
  ASSERT_NE(sheet.browser(), nullptr);
  EXPECT_EQ(qelChildOrNull<QWebEngineView>(sheet.browser(), "webView"), nullptr);
  EXPECT_TRUE(sheet.browser()->findChildren<QWebEngineView*>().isEmpty());
  ASSERT_NE(qelChildOrNull<QLabel>(sheet.browser(), "noticeLabel"), nullptr);
  EXPECT_TRUE(qelChild<QLabel>(sheet.browser(), "noticeLabel")->isVisible());
}

TEST_F(InAppBrowserAsRootTest, TheSheetSaysWhyAndOffersTheAddressToCopy) {
  QelInAppBrowser::setRunsAsRootOverride(true);
  EXPECT_FALSE(QelInAppBrowser::webEngineAllowed());
  QWidget window;
  window.resize(1000, 700);
  QelBrowserSheet sheet(&window);
  window.show();
  int dismissed = 0;
  QObject::connect(&sheet, &QelBrowserSheet::dismissed, &sheet, [&dismissed] { ++dismissed; });

  const QUrl guide(QStringLiteral("https://guide.example.org/setup?step=1&x=<b>2</b>"));
  sheet.setUrl(guide);
  QelInAppBrowser* browser = sheet.browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(qelChildOrNull<QWebEngineView>(browser, "webView"), nullptr);
  EXPECT_EQ(browser->page(), nullptr);
  EXPECT_EQ(browser->profile(), nullptr);
  EXPECT_EQ(browser->loadsStarted(), 0);
  EXPECT_EQ(qelChild<QLabel>(browser, "titleLabel")->text(), QStringLiteral("guide.example.org"));
  ASSERT_NE(qelChildOrNull<QLabel>(browser, "noticeLabel"), nullptr);
  EXPECT_TRUE(qelChild<QLabel>(browser, "noticeLabel")->isVisible());
  EXPECT_EQ(qelChild<QLabel>(browser, "noticeLabel")->text(), QStringLiteral("Web pages don't open while Tolvane runs as root."));
  EXPECT_EQ(qelChild<QLabel>(browser, "noticeLabel")->textFormat(), Qt::PlainText);
  ASSERT_NE(qelChildOrNull<QelCopyableCommand>(browser, "addressField"), nullptr);
  EXPECT_TRUE(qelChild<QelCopyableCommand>(browser, "addressField")->isVisible());
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelCopyableCommand>(browser, "addressField"), "commandLabel")->textFormat(), Qt::PlainText);
  qelChild<QelCopyableCommand>(browser, "addressField")->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), guide.toString());
  qelSaveScreenshot(window, QStringLiteral("browser_sheet_as_root"));

  // Another address on the same browser: the field offers it; an address the browser would not
  // go to is not offered at all.
  browser->setUrl(QUrl(QStringLiteral("https://example.org/other")));
  EXPECT_EQ(qelChild<QelCopyableCommand>(browser, "addressField")->command(), QStringLiteral("https://example.org/other"));
  EXPECT_FALSE(qelChild<QelCopyableCommand>(browser, "addressField")->isCopied());
  browser->setUrl(QUrl(QStringLiteral("javascript:alert(1)")));
  EXPECT_FALSE(qelChild<QelCopyableCommand>(browser, "addressField")->isVisible());
  EXPECT_EQ(browser->loadsStarted(), 0);

  // Done still closes the sheet.
  qelChild<QAbstractButton>(browser, "done")->click();
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(sheet.isVisible());
}

}  // namespace in_app_browser_test
