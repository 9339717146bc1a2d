/*
 * Draws a selectable capsule button holding a title and, when there is something to count, a
 * number after it. The setters store their value, return early when nothing changed and otherwise
 * schedule a repaint. Size and painting measure the same font with the same padding constants, so
 * a change to one must be matched in the other or the text no longer fits its capsule.
 */
#include "ui/weather/category_chip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls/pressable_style.h"
#include "ui/theme/theme.h"

namespace category_chip_detail {
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kGap = 4;
}  // namespace category_chip_detail

QelCategoryChip::QelCategoryChip(const QString& title, QWidget* parent)
    : QAbstractButton(parent), feedback_(new QelPressFeedback(this)) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont QelCategoryChip::chipFont() { return QelTheme::textStyle(10.5, QFont::DemiBold); }

void QelCategoryChip::setCount(int64_t count) {
  if (count == count_) return;
  count_ = count;
  // The count's digits are part of the width, so the layout must ask for the size again. Selection
  // changes colours alone and needs just a repaint.
  updateGeometry();
  update();
}

QString QelCategoryChip::countText() const { return count_ >= 1 ? QString::number(count_) : QString(); }

void QelCategoryChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // Screen readers hear the chosen chip as selected.
  setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  update();
}

// With a title 40 wide and a count 14 wide the chip is 40 + 4 + 14 + 20 = 78 wide. At count 0 the
// gap goes too, leaving 60.
QSize QelCategoryChip::sizeHint() const {
  using namespace category_chip_detail;
  const QFontMetrics metrics(chipFont());
  int width = metrics.horizontalAdvance(text());
  if (!countText().isEmpty()) width += kGap + metrics.horizontalAdvance(countText());
  return QSize(width + 2 * kPadX, metrics.height() + 2 * kPadY);
}

void QelCategoryChip::paintEvent(QPaintEvent*) {
  using namespace category_chip_detail;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Comes before any drawing, so what it sets on the painter applies to capsule and text alike.
  feedback_->apply(painter, box);
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  const QColor text = palette().color(QPalette::WindowText);
  QColor fill = text;
  QColor title = text;
  QColor count = palette().color(QPalette::PlaceholderText);
  if (selected_) {
    fill = QelTheme::aircraftTint.resolved(palette());
    title = QelTheme::onAccent();
    count = title;
    count.setAlphaF(0.7f);
  } else {
    fill.setAlphaF(0.07f);
  }
  painter.fillPath(capsule, fill);
  painter.setFont(chipFont());
  const QFontMetrics metrics(chipFont());
  QRectF line = box.adjusted(kPadX, 0, -kPadX, 0);
  painter.setPen(title);
  painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, this->text());
  if (!countText().isEmpty()) {
    // Continues the example of the size hint: the title starts at 10, so the count starts at 10 +
    // 40 + 4 = 54 and ends at 68, leaving the right padding of 10.
    line.setLeft(line.left() + metrics.horizontalAdvance(this->text()) + kGap);
    painter.setPen(count);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, countText());
  }
}
