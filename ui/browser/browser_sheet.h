#pragma once
// The in-app browser as a sheet of a window: a panel over the host widget (usually the map
// window's root view) that dims what lies under it and holds a QelInAppBrowser, centred, at least
// 900 × 600 and otherwise as large as the host less a margin. While it is shown, the host's window
// cannot be made smaller than the sheet needs (it grows when it is smaller).
//
// The sheet is keyed by the requested address: setUrl() with an address whose text equals the one
// shown keeps the browser as it is; a different address replaces it with a fresh browser (nothing
// of the old page survives); nothing closes the sheet and releases the browser. "Done" (or Escape)
// closes it too and emits dismissed(), so the presenter can clear its address.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <optional>

class QelInAppBrowser;

class QelBrowserSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 24;

  // Covers `host` (its parent) and follows its size; hidden until an address is set.
  explicit QelBrowserSheet(QWidget* host);
  ~QelBrowserSheet() override;

  const std::optional<QUrl>& url() const { return url_; }
  void setUrl(std::optional<QUrl> url);

  // The browser while the sheet is shown, else null.
  QelInAppBrowser* browser() const { return browser_; }

 Q_SIGNALS:
  // The user closed the sheet.
  void dismissed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void closeSheet(bool byUser);
  void layoutBrowser();
  void holdWindowSize();
  void releaseWindowSize();

  std::optional<QUrl> url_;
  QelInAppBrowser* browser_ = nullptr;
  QPointer<QWidget> heldWindow_;
  QSize windowMinimumBefore_;
};
