#pragma once
// The in-app browser: a title bar (the page's host name, or "Browser" when the address has none,
// shown as it is) with a "Done" button, above a web view. It is at least 900 × 600.
//
// The view loads its address once per distinct requested address: setUrl() with the address it
// was last asked for does nothing, even when the page has since moved on (a redirect, a link the
// user followed). Comparing with the page's current address instead would load a redirecting
// page again on every update, for ever.
//
// Each browser has its own off-the-record profile, so nothing browsed (history, cookies, cache)
// outlives it; the profile refuses every download. Only http and https are ever loaded.
//
// Main thread only. The application must set Qt::AA_ShareOpenGLContexts before its QApplication
// exists (Qt WebEngine needs it).

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QLabel;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;
class QelBrowserPage;

class QelInAppBrowser : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 900;
  static constexpr int kMinimumHeight = 600;
  // A load that has not finished by then is stopped; the view shows what it has.
  static constexpr int kLoadTimeoutMs = 60'000;

  explicit QelInAppBrowser(const QUrl& url, QWidget* parent = nullptr);
  ~QelInAppBrowser() override;

  // The title for `url`: its host name, or "Browser" when it has none.
  static QString title(const QUrl& url);

  const QUrl& url() const { return url_; }
  // Loads `url` when it differs from the address last asked for (see above).
  void setUrl(const QUrl& url);

  // How many loads the browser has started (refused addresses start none).
  int loadsStarted() const { return loadsStarted_; }

  QLabel* titleLabel() const { return title_; }
  QAbstractButton* doneButton() const { return done_; }
  QWebEngineView* webView() const { return view_; }
  QelBrowserPage* page() const { return page_; }
  QWebEngineProfile* profile() const { return profile_; }

 Q_SIGNALS:
  // "Done" was pressed (or Escape): the presenter closes the sheet.
  void doneRequested();

 private:
  void load();

  QUrl url_;
  int loadsStarted_ = 0;
  QWebEngineProfile* profile_;
  QelBrowserPage* page_;
  QWebEngineView* view_;
  QLabel* title_;
  QAbstractButton* done_;
  QTimer* loadTimeout_;
};
