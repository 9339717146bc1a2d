#pragma once
// The web page of the in-app browser: it goes to http and https addresses only. Every other scheme
// (file, data, javascript, blob, the engine's own and custom ones) is refused when the engine asks
// whether to navigate, in the main frame and in sub-frames alike, so a page cannot lead the view
// into local files or script URLs. Downloads are refused by the browser's profile (see
// QelInAppBrowser), never here.

#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEnginePage>

class QWebEngineProfile;

class QelBrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit QelBrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  // Whether the browser may show `url`: an http or https address with a host.
  static bool allowsUrl(const QUrl& url);

  // Public so the policy can be exercised without a page load.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
