#pragma once
// The bars of the history density strip: over the span shown, one column per point of the width
// holds a stacked bar of the tracks of each kind active in the busiest bucket the column covers
// (never a sum or an average), scaled so that the busiest bucket of the activity reaches the full
// height. A value compared by its activity and span: the strip remakes its cached bars only when
// the canvas it shows is no longer equal to the one it drew. Main thread.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_activity.h"
#include "model/track_kind.h"

class QPainter;
class QPalette;

struct QelHistoryStripCanvas {
  // One filled rectangle of a column's bar.
  struct Segment {
    int column = 0;
    QelTrackKind kind = QelTrackKind::aircraft;
    QRectF rect;
  };

  std::optional<QelHistoryActivity> activity;
  int64_t lower = 0;
  int64_t upper = 0;

  friend bool operator==(const QelHistoryStripCanvas&, const QelHistoryStripCanvas&) = default;

  // The order in which a column's kinds are stacked, from the bottom.
  static const std::vector<QelTrackKind>& stackOrder();
  // The bars on a strip of `size`; none without an activity.
  std::vector<Segment> segments(QSizeF size) const;
  // The rounded background and the bars over the whole of `size`.
  void draw(QPainter& painter, QSizeF size, const QPalette& palette) const;
};
