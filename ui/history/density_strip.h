#pragma once
// The narrow activity chart at the top of the history timeline: over the span shown, one column
// per point of its width holds a stacked bar of the tracks of each kind active in the busiest
// bucket the column covers (never a sum or an average), scaled so that the busiest bucket of the
// activity reaches the full height; a thin aircraft-coloured line marks the replay time. A press
// or a drag reports the time under the pointer through onSeek.
//
// The bars (QelHistoryStripCanvas) are painted into a cached image that is remade only when the
// activity, the span or the size changes, so moving the replay time ten times a second repaints
// only the marker. Main thread.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "history/history_activity.h"
#include "ui/history/strip_canvas.h"

class QelHistoryDensityStrip : public QWidget {
  Q_OBJECT

 public:
  explicit QelHistoryDensityStrip(QWidget* parent = nullptr);

  // Each remakes the bars only when the value changed.
  void setActivity(std::optional<QelHistoryActivity> activity);
  void setSpan(int64_t lower, int64_t upper);
  void setTime(int64_t time);

  const std::optional<QelHistoryActivity>& activity() const { return canvas_.activity; }
  int64_t lower() const { return canvas_.lower; }
  int64_t upper() const { return canvas_.upper; }
  int64_t time() const { return time_; }
  // The marker's left edge, or nothing while the time lies outside the span.
  std::optional<double> markerX() const;
  // How often the bars were painted (the cache was remade).
  int barPaints() const { return barPaints_; }

  // Receives the time picked by a press or a drag.
  std::function<void(int64_t)> onSeek;

  // The time under x on a strip `width` wide, clamped to the span.
  static int64_t seekTime(double x, double width, int64_t lower, int64_t upper);
  // "Busiest: 37 at once", or "Loading" without an activity.
  static QString helpText(const std::optional<QelHistoryActivity>& activity);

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

  QelHistoryStripCanvas canvas_;
  int64_t time_ = 0;
  QImage bars_;
  bool barsValid_ = false;
  int barPaints_ = 0;
};
