/*
 * Draws a segmented control and reports what the user picks without changing its own selection.
 * Painting and hit testing both go through segmentRect(), so what is clicked is what is drawn. A
 * click or an arrow key emits chosen(), and the pill moves only when the owner answers with
 * setCurrent(). The current index is a valid position in the labels or -1.
 */
#include "ui/controls/segmented_picker.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/controls/focus_ring.h"
#include "ui/theme/theme.h"

namespace segmented_picker_detail {

constexpr double kLabelPadding = 8;

QFont labelFont() { return QelTheme::textStyle(11, QFont::Medium); }

}  // namespace segmented_picker_detail

namespace spd = segmented_picker_detail;

QelSegmentedPicker::QelSegmentedPicker(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Ringed whole, as a capsule round its track: a ring on the chosen segment would lie on the
  // segment's own edge, where it cannot be told from it. The arrows move the chosen segment.
  setProperty(QelFocusRing::kRadiusProperty, kCornerRadius);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(spd::labelFont());
}

void QelSegmentedPicker::setSegments(const QStringList& labels, int current) {
  labels_ = labels;
  // An index outside the new labels becomes -1, which paintEvent() shows as no pill. No signal is
  // emitted here.
  current_ = current >= 0 && current < labels_.size() ? current : -1;
  // The size hints depend on the labels, so the layout has to ask for them again.
  updateGeometry();
  update();
}

void QelSegmentedPicker::setCurrent(int current) {
  const int valid = current >= 0 && current < labels_.size() ? current : -1;
  if (valid == current_) return;
  current_ = valid;
  update();
}

double QelSegmentedPicker::labelWidth(int index) const {
  return QFontMetricsF(font()).horizontalAdvance(labels_[index]) + 2 * spd::kLabelPadding;
}

// Stretches or shrinks the natural label widths by one factor so that together they fill the
// track. With label widths 40 and 60 in a widget 204 wide, the track is 200 and the scale 2: the
// first segment starts at 2 and is 80 wide, the second starts at 82 and is 120 wide. A bad index
// gives an empty rectangle.
QRectF QelSegmentedPicker::segmentRect(int index) const {
  if (index < 0 || index >= labels_.size()) return {};
  const QRectF track = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
  double total = 0;
  for (int i = 0; i < labels_.size(); ++i) total += labelWidth(i);
  const double scale = total > 0 ? track.width() / total : 0;
  double x = track.left();
  for (int i = 0; i < index; ++i) x += labelWidth(i) * scale;
  return QRectF(x, track.top(), labelWidth(index) * scale, track.height());
}

// Gives -1 in the inset round the track. On an edge shared by two segments the lower index wins,
// as QRectF::contains() counts edges as inside.
int QelSegmentedPicker::segmentAt(QPointF point) const {
  for (int i = 0; i < labels_.size(); ++i)
    if (segmentRect(i).contains(point)) return i;
  return -1;
}

// At this width the scale in segmentRect() is at least 1, so labels keep their full padding;
// rounding down could make it slightly less.
QSize QelSegmentedPicker::sizeHint() const {
  double total = 2 * kInset;
  for (int i = 0; i < labels_.size(); ++i) total += labelWidth(i);
  return QSize(int(std::ceil(total)), kHeight);
}

// Far below the natural width on purpose of layout: 3 labels may shrink to 72 pixels, and
// paintEvent() then elides the text.
QSize QelSegmentedPicker::minimumSizeHint() const {
  return QSize(int(labels_.size()) * 24, kHeight);
}

void QelSegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor ink = palette().color(QPalette::WindowText);
  QColor trackFill = ink;
  trackFill.setAlphaF(0.07f);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(track, trackFill);
  if (current_ >= 0) {
    // The chosen segment: a pill of the window colour with a faint edge, lighter than the track.
    const QRectF chosen = segmentRect(current_);
    QPainterPath pill;
    // The track's radius less the inset, 8 - 2 = 6, keeps the pill's corners parallel to the
    // track's.
    const double radius = kCornerRadius - kInset;
    pill.addRoundedRect(chosen, radius, radius);
    QColor fill = palette().color(QPalette::Window);
    // lighter() multiplies the colour's brightness, so a dark window colour needs the larger
    // factor, 1.7 against 1.1, for the pill to stand out.
    fill = fill.lightness() < 128 ? fill.lighter(170) : fill.lighter(110);
    painter.fillPath(pill, fill);
    QColor edge = ink;
    edge.setAlphaF(0.1f);
    painter.setPen(QPen(edge, 0.5));
    painter.drawPath(pill);
  }
  const QFontMetricsF metrics(font());
  for (int i = 0; i < labels_.size(); ++i) {
    const QRectF frame = segmentRect(i);
    QColor color = ink;
    if (i != current_) color.setAlphaF(0.7f);
    painter.setPen(color);
    const QString shown = metrics.elidedText(labels_[i], Qt::ElideRight, frame.width() - 4);
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, shown);
  }
}

void QelSegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The place of the release decides, so dragging off the segments before letting go chooses
  // nothing.
  const int index = segmentAt(event->position());
  if (index >= 0) Q_EMIT chosen(index);
}

void QelSegmentedPicker::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  if (step == 0 || labels_.isEmpty()) return QWidget::keyPressEvent(event);
  // With nothing chosen (-1) both arrows lead to the first segment: Right gives 0, and Left gives
  // -2, clamped to 0. At either end the clamp returns the current index and no signal goes out.
  const int next = std::clamp(current_ + step, 0, int(labels_.size()) - 1);
  if (next != current_) Q_EMIT chosen(next);
}
