/*
 * Paints a row of day cells in a single widget and maps clicks back to them. setDays() replaces
 * the state that painting, hit testing and the size hint work from. cellRect() is the one place
 * that computes a cell's frame, so drawing, clicks and the accessible cells agree. A click needs
 * press and release on the same cell and then goes through choose() to onChoose. The strip does
 * not move chosen_ itself; the new choice comes back through setDays().
 */
#include "ui/history/days_strip.h"

#include <QtCore/QTimeZone>
#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "history/qt/history_texts.h"
#include "ui/history/days_strip_accessible.h"
#include "ui/theme/theme.h"

namespace days_strip_detail {

constexpr int kInset = 4;  // above and below the cells
constexpr int kLabelGap = 3;

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  // Half the shorter side gives round ends: a 14 by 44 track gets a radius of 7, a bar 4 high gets
  // 2.
  const double radius = std::min(rect.width(), rect.height()) / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QFont rounded(double points, QFont::Weight weight) {
  QFont font = QelTheme::textStyle(points, weight);
  font.setPointSizeF(points);
  return font;
}

}  // namespace days_strip_detail

QelHistoryDaysStrip::QelHistoryDaysStrip(QWidget* parent) : QWidget(parent) {
  QelDaysStripAccessible::install();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// An index past the end or an unset onChoose makes this do nothing.
void QelHistoryDaysStrip::choose(size_t index) {
  if (index < days_.size() && onChoose) onChoose(days_[index]);
}

void QelHistoryDaysStrip::setDays(std::vector<QelHistoryDay> days, std::optional<QelHistoryDay> chosen, int64_t now) {
  days_ = std::move(days);
  chosen_ = chosen;
  now_ = now;
  // The pressed index may mean another day in the new list.
  pressed_.reset();
  setAccessibleName(QStringLiteral("Recorded days"));
  updateGeometry();
  // The pane's scroll area leaves its widget at the widget's own size, so the strip has to take
  // its new width itself or added days would be cut off.
  resize(sizeHint());
  update();
  // The cells are not child widgets, so assistive technology has to be told that the list may have
  // changed.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
}

// With a busiest day of 100, 25 sightings give 25 * 44 / 100 = 11, while 1 gives 0.44 and is
// raised to 4. The scale is held to at least 1, which rules out a division by zero.
double QelHistoryDaysStrip::barHeight(int64_t started, int64_t scale) {
  if (started <= 0) return 0;
  const double height = static_cast<double>(started) * kTrackHeight / static_cast<double>(std::max<int64_t>(scale, 1));
  return std::max(height, 4.0);
}

int64_t QelHistoryDaysStrip::scaleOf(const std::vector<QelHistoryDay>& days) {
  int64_t scale = 1;
  for (const QelHistoryDay& day : days) scale = std::max(scale, day.started);
  return scale;
}

// Cells start 26 apart. With a font 14 high the two labels take 2 * (14 + 3) = 34, so a cell is 78
// high. paintEvent() steps down by the same font height and gap, so a change here needs one there.
QRect QelHistoryDaysStrip::cellRect(size_t index) const {
  const int labels = 2 * (fontMetrics().height() + days_strip_detail::kLabelGap);
  return {int(index) * (kCellWidth + kSpacing), days_strip_detail::kInset, kCellWidth, int(kTrackHeight) + labels};
}

QString QelHistoryDaysStrip::weekdayText(int64_t start) {
  return QString::fromStdString(historyDateText(start, "ddd", QTimeZone::systemTimeZone())).left(2);
}

QString QelHistoryDaysStrip::dayNumberText(int64_t start) {
  return QString::fromStdString(historyDateText(start, "d", QTimeZone::systemTimeZone()));
}

QString QelHistoryDaysStrip::accessibleLabel(const QelHistoryDay& day, int64_t now) {
  return QString::fromStdString(dayTitleText(day.start, now, QTimeZone::systemTimeZone()));
}

QString QelHistoryDaysStrip::accessibleValue(const QelHistoryDay& day) {
  return QString::number(day.started) + QStringLiteral(" sightings");
}

QSize QelHistoryDaysStrip::sizeHint() const {
  // No gap follows the last cell: 30 days give 30 * 26 - 4 = 776.
  const int width = days_.empty() ? 0 : int(days_.size()) * (kCellWidth + kSpacing) - kSpacing;
  return {width, cellRect(0).height() + 2 * days_strip_detail::kInset};
}

// Gaps and insets belong to no cell: at mid-height x = 23 hits none and x = 26 hits the second
// cell.
std::optional<size_t> QelHistoryDaysStrip::cellAt(QPoint point) const {
  for (size_t i = 0; i < days_.size(); ++i)
    if (cellRect(i).contains(point)) return i;
  return std::nullopt;
}

void QelHistoryDaysStrip::mousePressEvent(QMouseEvent* event) {
  pressed_ = cellAt(event->position().toPoint());
  update();
}

void QelHistoryDaysStrip::mouseReleaseEvent(QMouseEvent* event) {
  const auto released = cellAt(event->position().toPoint());
  const auto pressed = pressed_;
  pressed_.reset();
  update();
  // Two empty optionals compare equal, so `released` is tested first; otherwise a press and
  // release in the gaps would reach the dereference.
  if (released && released == pressed) choose(*released);
}

void QelHistoryDaysStrip::paintEvent(QPaintEvent*) {
  namespace d = days_strip_detail;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int64_t scale = scaleOf(days_);
  const QColor primary = palette().color(QPalette::WindowText);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  const QColor aircraft = QelTheme::tint(QelTrackKind::aircraft).resolved(palette());
  QColor neutral = QelTheme::neutralTint.resolved(palette());
  neutral.setAlphaF(0.7f);
  QColor track = primary;
  track.setAlphaF(0.06f);
  const QFont weekdayFont = d::rounded(9, QFont::DemiBold);
  for (size_t i = 0; i < days_.size(); ++i) {
    const QelHistoryDay& day = days_[i];
    const bool chosen = chosen_ && *chosen_ == day;
    QRectF cell = cellRect(i);
    // Saved for each cell, so the shrinking and opacity of a pressed one do not carry over to the
    // next.
    painter.save();
    if (pressed_ == i) {
      // Pressed: drawn smaller and fainter, as the pressable controls are.
      painter.translate(cell.center());
      painter.scale(0.94, 0.94);
      painter.translate(-cell.center());
      painter.setOpacity(0.75);
    }
    const QRectF trackRect(cell.center().x() - 7, cell.top(), 14, kTrackHeight);
    painter.fillPath(d::capsule(trackRect), track);
    const double bar = barHeight(day.started, scale);
    if (bar > 0)
      painter.fillPath(d::capsule(QRectF(trackRect.left(), trackRect.bottom() - bar, 14, bar)),
                       chosen ? aircraft : neutral);
    double y = trackRect.bottom() + d::kLabelGap;
    painter.setFont(weekdayFont);
    painter.setPen(secondary);
    const int lineHeight = fontMetrics().height();
    // The label gets 22 + 8 = 30 of width, reaching over the gap on either side.
    painter.drawText(QRectF(cell.left() - 4, y, cell.width() + 8, lineHeight), Qt::AlignCenter, weekdayText(day.start));
    y += lineHeight + d::kLabelGap;
    QFont numberFont = d::rounded(10, chosen ? QFont::Bold : QFont::Medium);
    painter.setFont(numberFont);
    painter.setPen(chosen ? aircraft : primary);
    painter.drawText(QRectF(cell.left() - 4, y, cell.width() + 8, lineHeight), Qt::AlignCenter,
                     dayNumberText(day.start));
    painter.restore();
  }
}
