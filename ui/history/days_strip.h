#pragma once
// The strip of recorded days at the top of the days pane: one cell per local day, oldest at the
// left, each a bar as high as the sightings that started that day (against the busiest day, at
// least 4 points for a day with any), the weekday's first two letters and the day of the month.
// The chosen day is drawn in the aircraft colour. Clicking a cell reports its day. For assistive
// technology each cell is a button named by its day's title, with its count of sightings as its
// value. Main thread.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_days.h"

class QelHistoryDaysStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCellWidth = 22;
  static constexpr int kSpacing = 4;
  static constexpr double kTrackHeight = 44;

  explicit QelHistoryDaysStrip(QWidget* parent = nullptr);

  void setDays(std::vector<QelHistoryDay> days, std::optional<QelHistoryDay> chosen, int64_t now);
  const std::vector<QelHistoryDay>& days() const { return days_; }
  // The time the day titles are told against.
  int64_t now() const { return now_; }
  // Reports the day of cell `index`, as a click on it does.
  void choose(size_t index);

  // The bar of a day with `started` sightings on a strip whose busiest day has `scale`.
  static double barHeight(int64_t started, int64_t scale);
  // The largest started count, at least 1.
  static int64_t scaleOf(const std::vector<QelHistoryDay>& days);
  // The cell's frame in the strip.
  QRect cellRect(size_t index) const;
  // The first two letters of the weekday, the day of the month, the accessible label and value.
  static QString weekdayText(int64_t start);
  static QString dayNumberText(int64_t start);
  static QString accessibleLabel(const QelHistoryDay& day, int64_t now);
  static QString accessibleValue(const QelHistoryDay& day);

  std::function<void(const QelHistoryDay&)> onChoose;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<size_t> cellAt(QPoint point) const;

  std::vector<QelHistoryDay> days_;
  std::optional<QelHistoryDay> chosen_;
  int64_t now_ = 0;
  std::optional<size_t> pressed_;
};
