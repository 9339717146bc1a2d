#pragma once
// Ctrl+Q quits from every window, as the Tolvane menu says. The windows with a menu bar (map,
// History, Sources, Settings) take it through their own Quit item; a sheet or dialog over them
// has no bar, and a window shortcut of the window beneath does not reach it while it is in front.
// This filter quits for the key pressed in such a window.
//
// Main thread only.

#include <QtCore/QObject>

#include <functional>

class QelQuitKey final : public QObject {
 public:
  // Watches every key press of `application` for as long as `parent` lives.
  QelQuitKey(QObject& application, std::function<void()> quit, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> quit_;
};
