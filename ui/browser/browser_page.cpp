/*
 * Limits the page to web addresses: the engine's navigation requests get their answer from the
 * same static check that can be called before a load starts.
 */
#include "ui/browser/browser_page.h"

#include <QtWebEngineCore/QWebEngineProfile>

QelBrowserPage::QelBrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool QelBrowserPage::allowsUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  // QUrl reports the scheme in lower case, so "HTTPS:" counts as "https".
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  // An http address without a host names no server to load from.
  return !url.host().isEmpty();
}

bool QelBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  Q_UNUSED(type);
  Q_UNUSED(isMainFrame);
  return allowsUrl(url);
}
