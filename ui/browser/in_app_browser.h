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
// While the process runs as root the web engine is never started (see webEngineAllowed()): the
// browser then says that web pages do not open while Tolvane runs as root and offers the address
// to copy, and it has no profile, page or view.
//
// Main thread only. The application must set Qt::AA_ShareOpenGLContexts before its QApplication
// exists (Qt WebEngine needs it).

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;
class QelBrowserPage;
class QelCopyableCommand;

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

  // Whether this process may start the web engine: not while it runs as root. As root the engine
  // only runs without its sandbox, and then every page it shows would run with root's rights;
  // with the sandbox on it ends the whole process instead. So no switch of the engine's (such as
  // the one that turns its sandbox off) changes this answer.
  static bool webEngineAllowed();
  // Stands in for the process's effective user in that decision (nullopt: the real one), so that
  // both ways are reachable whoever runs the process.
  static void setRunsAsRootOverride(std::optional<bool> runsAsRoot);

  const QUrl& url() const { return url_; }
  // Loads `url` when it differs from the address last asked for (see above).
  void setUrl(const QUrl& url);

  // How many loads the browser has started (refused addresses start none).
  int loadsStarted() const { return loadsStarted_; }

  // Null while the web engine may not start.
  QelBrowserPage* page() const { return page_; }
  QWebEngineProfile* profile() const { return profile_; }
  // Null while the web engine may start. The address field is hidden when the address is not
  // one the browser would go to.

 Q_SIGNALS:
  // "Done" was pressed (or Escape): the presenter closes the sheet.
  void doneRequested();

 private:
  QWidget* makeEngineView();
  QWidget* makeNotice();
  void showAddress();
  void load();

  QUrl url_;
  int loadsStarted_ = 0;
  QWebEngineProfile* profile_ = nullptr;
  QelBrowserPage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* noticeDetail_ = nullptr;
  QelCopyableCommand* address_ = nullptr;
  QLabel* title_;
  QAbstractButton* done_;
  QTimer* loadTimeout_;
};
