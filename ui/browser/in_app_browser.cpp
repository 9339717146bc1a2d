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

#include "ui/browser/browser_page.h"
#include "ui/controls/capsule_button.h"

QelInAppBrowser::QelInAppBrowser(const QUrl& url, QWidget* parent)
    : QWidget(parent),
      url_(url),
      // No storage name: an off-the-record profile, gone with the browser.
      profile_(new QWebEngineProfile(this)),
      page_(new QelBrowserPage(profile_, this)),
      view_(new QWebEngineView(this)),
      title_(new QLabel(title(url), this)),
      done_(new QelCapsuleButton(tr("Done"), std::string(), QelCapsuleButtonStyle::Prominence::secondary, this)),
      loadTimeout_(new QTimer(this)) {
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setAttribute(Qt::WA_StyledBackground, true);
  setAutoFillBackground(true);

  // The browser shows pages; it never saves files from them.
  connect(profile_, &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  view_->setPage(page_);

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
  column->addWidget(view_, 1);

  connect(done_, &QAbstractButton::clicked, this, &QelInAppBrowser::doneRequested);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QelInAppBrowser::doneRequested);

  loadTimeout_->setSingleShot(true);
  loadTimeout_->setInterval(kLoadTimeoutMs);
  connect(loadTimeout_, &QTimer::timeout, this, [this] { page_->triggerAction(QWebEnginePage::Stop); });
  connect(page_, &QWebEnginePage::loadFinished, loadTimeout_, &QTimer::stop);

  load();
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
  load();
}

void QelInAppBrowser::load() {
  if (!QelBrowserPage::allowsUrl(url_)) return;
  ++loadsStarted_;
  page_->load(url_);
  loadTimeout_->start();
}
