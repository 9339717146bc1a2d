#pragma once
// The action that shows a live track's history, handed by a window to its views: the main window
// supplies one that leaves a request with the history browser (QelHistoryNavigator) and opens it;
// where none is supplied, the views offer no way into the history.
//
// Main thread only.

#include <functional>

#include "model/track.h"

struct QelHistoryOpener {
  std::function<void(const QelTrack&)> open;
};
