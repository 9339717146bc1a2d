#pragma once
// A day's activity by hour: one column per hour of the day (23 or 25 on days when daylight saving
// time changes, across the same width), each a stack of the kinds active in that hour, from the
// bottom: aircraft, glider, station, vessel, transit, drone, balloon (receiver positions are not
// drawn). The busiest hour reaches two points below the top. Main thread.

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <map>
#include <vector>

#include "model/track_kind.h"

class QelHistoryActivityChart : public QWidget {
  Q_OBJECT

 public:
  using Hourly = std::vector<std::map<QelTrackKind, int64_t>>;
  struct Segment {
    QRectF rect;
    QelTrackKind kind;
  };

  explicit QelHistoryActivityChart(Hourly hourly, QWidget* parent = nullptr);

  // The kinds in the order they are stacked, bottom first.
  static const std::vector<QelTrackKind>& stackOrder();
  // Every segment drawn in a canvas of `width` × `height`.
  static std::vector<Segment> segments(const Hourly& hourly, double width, double height);

  QSize sizeHint() const override { return {240, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Hourly hourly_;
};
