#pragma once
// An invisible widget a host places among its views to learn the window they are shown in (the
// anchor the Sign in with Apple flows present over): it calls `changed` with the window each time
// it enters one, with none when it leaves, and with the new window when it moves to another. Moves
// that keep the window, and anything else, write nothing.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class PresentationAnchorReader : public QWidget {
  Q_OBJECT

 public:
  using Changed = std::function<void(QWidget* window)>;

  explicit PresentationAnchorReader(Changed changed, QWidget* parent = nullptr);

  // The window last written (none when outside any).
  QWidget* anchor() const { return written_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Watches the chain of parents for moves and writes the window when it changed.
  void follow();

  Changed changed_;
  QPointer<QWidget> written_;
  std::vector<QPointer<QWidget>> watched_;
};
