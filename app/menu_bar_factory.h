#pragma once
// Every window of the application carries its own menu bar, all made here so they are the same
// everywhere:
//   Tolvane:  "About Tolvane", [update items], "Settings…" (Ctrl+,), "Sources…" (Ctrl+Shift+,),
//             "Quit Tolvane" (Ctrl+Q)
//   File:     "New Window" (Ctrl+N), "Close" (Ctrl+W)
//   Edit:     "Copy" (Ctrl+C), for the window's focused text
//   Map:      QelMapCommands, bound to what the window publishes
//   Window:   "History" (Ctrl+Y)
// Application-wide commands go through the actions the application hands in; window commands act
// on the window the bar belongs to.
//
// Main thread only.

#include <functional>

#include "app/menu_focused_values.h"

class QMenu;
class QMenuBar;
class QWidget;
class QelMapCommands;
class QelWorld;

class QelMenuBarFactory {
 public:
  struct Actions {
    std::function<void()> about;
    std::function<void()> newWindow;
    // Opened from `window`, which they are transient for.
    std::function<void(QWidget& window)> openSettings;
    std::function<void(QWidget& window)> openSources;
    std::function<void()> openHistory;
    std::function<void()> quit;
    // Puts the updater's items into a window's application menu, right after "About Tolvane".
    std::function<void(QMenu& applicationMenu, QWidget& window)> addUpdateCommands;
  };

  QelMenuBarFactory(QelWorld& world, Actions actions);

  // Builds the bar for `window` and installs it there (a QMainWindow's menu bar, else the menu
  // bar of the window's layout, else a child at the top). The bar and its commands belong to
  // the window.
  QMenuBar* install(QWidget& window, QelMenuFocusedValues focused) const;

  // The Map commands of a bar made here, or null.
  static QelMapCommands* mapCommands(const QMenuBar& bar);

 private:
  QelWorld& world_;
  Actions actions_;
};
