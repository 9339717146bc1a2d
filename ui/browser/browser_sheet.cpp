/*
 * Shows, replaces and closes one browser panel over the host widget. setUrl() builds a fresh
 * browser, raises the window's minimum size, then lays out and shows the panel; closeSheet()
 * undoes this. The host's resize events keep sheet and panel fitted. url_ and browser_ are set and
 * cleared together, so url_ alone tells whether the sheet is open.
 */
#include "ui/browser/browser_sheet.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include <algorithm>

#include "ui/browser/in_app_browser.h"

QelBrowserSheet::QelBrowserSheet(QWidget* host) : QWidget(host) {
  hide();
  if (host) {
    host->installEventFilter(this);
    setGeometry(host->rect());
  }
}

QelBrowserSheet::~QelBrowserSheet() { releaseWindowSize(); }

void QelBrowserSheet::setUrl(std::optional<QUrl> url) {
  if (!url) {
    closeSheet(false);
    return;
  }
  if (url_ && url_->toString() == url->toString()) return;
  url_ = std::move(url);
  delete browser_;
  browser_ = new QelInAppBrowser(*url_, this);
  connect(browser_, &QelInAppBrowser::doneRequested, this, [this] { closeSheet(true); });
  holdWindowSize();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  layoutBrowser();
  show();
  raise();
  browser_->show();
  browser_->setFocus();
}

void QelBrowserSheet::closeSheet(bool byUser) {
  if (!url_) return;
  // Cleared before dismissed() goes out, so a presenter that answers with setUrl(nullopt) stops at
  // the check above.
  url_.reset();
  hide();
  // Deferred: the request may come from the browser's own button.
  if (browser_) browser_->deleteLater();
  browser_ = nullptr;
  releaseWindowSize();
  if (byUser) Q_EMIT dismissed();
}

bool QelBrowserSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutBrowser();
  }
  return QWidget::eventFilter(watched, event);
}

void QelBrowserSheet::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  // Dims the window under the sheet, as a modal sheet does.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 72));
}

void QelBrowserSheet::layoutBrowser() {
  if (!browser_) return;
  const int width = std::max(QelInAppBrowser::kMinimumWidth, this->width() - 2 * kMargin);
  const int height = std::max(QelInAppBrowser::kMinimumHeight, this->height() - 2 * kMargin);
  // A 1000 × 700 host gives a 952 × 652 panel at (24, 24). The top is clamped to 0 so that a host
  // too low for the panel still shows its title bar.
  browser_->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
}

void QelBrowserSheet::holdWindowSize() {
  QWidget* window = this->window();
  // Holding the same window twice would record the already raised minimum as the one to restore.
  if (!window || window == this || heldWindow_ == window) return;
  releaseWindowSize();
  heldWindow_ = window;
  windowMinimumBefore_ = window->minimumSize();
  // The sheet's minimum plus what the window spends around the host.
  const QSize around = parentWidget() ? window->size() - parentWidget()->size() : QSize(0, 0);
  // If the window is 220 wider than the host, it needs 900 + 48 + 220 = 1168 across.
  const QSize needed(QelInAppBrowser::kMinimumWidth + 2 * kMargin + std::max(0, around.width()),
                     QelInAppBrowser::kMinimumHeight + 2 * kMargin + std::max(0, around.height()));
  window->setMinimumSize(windowMinimumBefore_.expandedTo(needed));
  if (window->width() < needed.width() || window->height() < needed.height())
    window->resize(window->size().expandedTo(needed));
}

void QelBrowserSheet::releaseWindowSize() {
  // The pointer turns null when the window is destroyed first, and then there is nothing to
  // restore.
  if (heldWindow_) heldWindow_->setMinimumSize(windowMinimumBefore_);
  heldWindow_.clear();
}
