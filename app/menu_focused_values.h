#pragma once
// What a window publishes to the menu commands of its own menu bar: its map controller (a main
// window's, once the map is up; the History window's map) and, for the History window, its
// history search. Each is read when a command is chosen, so a value that appears later (the map
// after loading) is found without rebuilding the menus. An unset function means "none".

#include <QtCore/QString>

#include <functional>
#include <optional>

class QelMapController;

struct QelMenuFocusedValues {
  // The kinds of windows that carry a menu bar.
  enum class Window { main, history, sources, settings };

  Window window = Window::main;
  std::function<QelMapController*()> mapController;
  // Whether the window's history search exists now, and how to move the keyboard focus into its
  // field (counts one more focus request).
  std::function<bool()> hasHistorySearch;
  std::function<void()> focusHistorySearch;
  // What Copy puts on the clipboard for the track selected in the window, when one is.
  std::function<std::optional<QString>()> selectedTrackText;

  QelMapController* controller() const { return mapController ? mapController() : nullptr; }
  bool historySearchPresent() const { return hasHistorySearch && focusHistorySearch && hasHistorySearch(); }
};
