#pragma once
// The narrow activity chart at the top of the history timeline: over the span shown, one column
// per point of its width holds a stacked bar of the tracks of each kind active in the busiest
// bucket the column covers (never a sum or an average), scaled so that the busiest bucket of the
// activity reaches the full height; a thin aircraft-coloured line marks the replay time. A press
// or a drag reports the time under the pointer through onSeek.
//
// The bars are painted into a cached image that is remade only when the activity, the span or the
// size changes, so moving the replay time ten times a second repaints only the marker. Main thread.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_activity.h"
#include "model/track_kind.h"

class QelHistoryDensityStrip : public QWidget {
  Q_OBJECT

 public:
  // One filled rectangle of a column's bar.
  struct Segment {
    int column = 0;
    QelTrackKind kind = QelTrackKind::aircraft;
    QRectF rect;
  };

  explicit QelHistoryDensityStrip(QWidget* parent = nullptr);

  // Each remakes the bars only when the value changed.
  void setActivity(std::optional<QelHistoryActivity> activity);
  void setSpan(int64_t lower, int64_t upper);
  void setTime(int64_t time);

  const std::optional<QelHistoryActivity>& activity() const { return activity_; }
  int64_t lower() const { return lower_; }
  int64_t upper() const { return upper_; }
  int64_t time() const { return time_; }
  // The marker's left edge, or nothing while the time lies outside the span.
  std::optional<double> markerX() const;
  // How often the bars were painted (the cache was remade).
  int barPaints() const { return barPaints_; }

  // Receives the time picked by a press or a drag.
  std::function<void(int64_t)> onSeek;

  // The order in which a column's kinds are stacked, from the bottom.
  static const std::vector<QelTrackKind>& stackOrder();
  // The time under x on a strip `width` wide, clamped to the span.
  static int64_t seekTime(double x, double width, int64_t lower, int64_t upper);
  // "Busiest: 37 at once", or "Loading" without an activity.
  static QString helpText(const std::optional<QelHistoryActivity>& activity);
  // The bars of `activity` over the span on a strip of `size`.
  static std::vector<Segment> segments(const QelHistoryActivity& activity, int64_t lower, int64_t upper,
                                       QSizeF size);

  QSize sizeHint() const override { return {300, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void invalidateBars();
  void seek(double x);

  std::optional<QelHistoryActivity> activity_;
  int64_t lower_ = 0;
  int64_t upper_ = 0;
  int64_t time_ = 0;
  QImage bars_;
  bool barsValid_ = false;
  int barPaints_ = 0;
};
