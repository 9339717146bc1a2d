/*
 * Builds the browser panel: a title bar above either a live web view or, for a root process, a
 * notice with the address to copy. The constructor picks one of the two, so either the profile,
 * page and view are set or the notice's widgets are, and the other group stays null. The
 * constructor and setUrl() both end in load(), which does nothing without a page. The load timer
 * exists in both cases but is wired up only with the engine.
 */
#include "ui/browser/in_app_browser.h"

#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <unistd.h>

#include "ui/browser/browser_page.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/copyable_command.h"
#include "ui/controls/settings_fonts.h"
#include "ui/theme/theme.h"

namespace in_app_browser_detail {

// Shared by the whole process and read when a browser is built, so an existing browser keeps the
// body it has.
std::optional<bool> runsAsRootOverride;

}  // namespace in_app_browser_detail

bool QelInAppBrowser::webEngineAllowed() {
  const std::optional<bool>& override = in_app_browser_detail::runsAsRootOverride;
  // A set override wins even when it holds false; without one, effective user id 0 means root.
  const bool runsAsRoot = override ? *override : ::geteuid() == 0;
  return !runsAsRoot;
}

void QelInAppBrowser::setRunsAsRootOverride(std::optional<bool> runsAsRoot) {
  in_app_browser_detail::runsAsRootOverride = runsAsRoot;
}

QelInAppBrowser::QelInAppBrowser(const QUrl& url, QWidget* parent)
    : QWidget(parent),
      url_(url),
      title_(new QLabel(title(url), this)),
      done_(new QelCapsuleButton(tr("Done"), std::string(), QelCapsuleButtonStyle::Prominence::secondary, this)),
      loadTimeout_(new QTimer(this)) {
  done_->setObjectName(QStringLiteral("done"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setAttribute(Qt::WA_StyledBackground, true);
  setAutoFillBackground(true);

  // Without this QLabel guesses the format, and text taken from an address could be read as
  // markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  QFont font = title_->font();
  font.setBold(true);
  title_->setFont(font);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 8, 12, 8);
  bar->addWidget(done_);
  bar->addWidget(title_, 1);
  // Balances the button so the title stays centred.
  bar->addSpacing(done_->sizeHint().width());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(bar);
  column->addWidget(webEngineAllowed() ? makeEngineView() : makeNotice(), 1);

  connect(done_, &QAbstractButton::clicked, this, &QelInAppBrowser::doneRequested);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape counts only while the focus is in this browser or a child of it, so the key stays free
  // for the rest of the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QelInAppBrowser::doneRequested);

  load();
}

QWidget* QelInAppBrowser::makeEngineView() {
  // No storage name: an off-the-record profile, gone with the browser.
  profile_ = new QWebEngineProfile(this);
  page_ = new QelBrowserPage(profile_, this);
  view_ = new QWebEngineView(this);
  view_->setObjectName(QStringLiteral("webView"));

  // The browser shows pages; it never saves files from them.
  connect(profile_, &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // Left without a page, the view would make its own on the default profile, and the settings and
  // download handler above would not apply to it.
  view_->setPage(page_);

  loadTimeout_->setSingleShot(true);
  loadTimeout_->setInterval(kLoadTimeoutMs);
  connect(loadTimeout_, &QTimer::timeout, this, [this] { page_->triggerAction(QWebEnginePage::Stop); });
  // loadFinished is emitted for failed loads too, so a failure also ends the wait.
  connect(page_, &QWebEnginePage::loadFinished, loadTimeout_, &QTimer::stop);
  return view_;
}

QWidget* QelInAppBrowser::makeNotice() {
  auto* area = new QWidget(this);
  notice_ = new QLabel(tr("Web pages don't open while Tolvane runs as root."), area);
  notice_->setObjectName(QStringLiteral("noticeLabel"));
  noticeDetail_ = new QLabel(tr("Copy the address and open it in your web browser, or start Tolvane as your own "
                                "user to read pages here."),
                             area);
  address_ = new QelCopyableCommand(url_.toString(), area);
  address_->setObjectName(QStringLiteral("addressField"));
  for (QLabel* label : {notice_, noticeDetail_}) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
  }
  notice_->setFont(QelTheme::headlineFont());
  noticeDetail_->setFont(QelSettingsFonts::subheadline());
  noticeDetail_->setForegroundRole(QPalette::PlaceholderText);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(10);
  texts->addWidget(notice_);
  texts->addWidget(noticeDetail_);
  texts->addSpacing(6);
  texts->addWidget(address_);
  // Stretches of 1, 4 and 1 give the texts about the middle two thirds of the width; 2 above
  // against 3 below sets them a little over the centre.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addLayout(texts, 4);
  row->addStretch(1);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(2);
  column->addLayout(row);
  column->addStretch(3);
  // Needs address_ and noticeDetail_, so it runs once both exist.
  showAddress();
  return area;
}

void QelInAppBrowser::showAddress() {
  // Only an address the browser would go to is offered for another browser.
  const bool offered = QelBrowserPage::allowsUrl(url_);
  // A refused address is taken out of the field as well as hidden.
  address_->setCommand(offered ? url_.toString() : QString());
  address_->setVisible(offered);
  noticeDetail_->setVisible(offered);
}

QelInAppBrowser::~QelInAppBrowser() {
  // The page must go before its profile, and the view before its page.
  delete view_;
  delete page_;
  delete profile_;
}

QString QelInAppBrowser::title(const QUrl& url) {
  const QString host = url.host();
  return host.isEmpty() ? QStringLiteral("Browser") : host;
}

void QelInAppBrowser::setUrl(const QUrl& url) {
  if (url.toString() == url_.toString()) return;
  url_ = url;
  title_->setText(title(url_));
  // address_ exists only beside the notice, so it also tells which body this browser has.
  if (address_) showAddress();
  load();
}

void QelInAppBrowser::load() {
  if (!page_ || !QelBrowserPage::allowsUrl(url_)) return;
  ++loadsStarted_;
  page_->load(url_);
  // Starting a running timer restarts it, so a new address gets its full 60 seconds.
  loadTimeout_->start();
}
