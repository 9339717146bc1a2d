/*
 * Paints a flight category as white text on a capsule in the category's colour. The text is the
 * source of the width and of the accessible name, so changing the category renews size, name and
 * picture together.
 */
#include "ui/weather/flight_category_badge.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/theme/theme.h"

QelFlightCategoryBadge::QelFlightCategoryBadge(QelFlightCategory category, QWidget* parent)
    : QWidget(parent), category_(category) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCategory(category);
}

// Must not return early for an equal category: the constructor has already stored the value when
// it calls this to set the accessible name.
void QelFlightCategoryBadge::setCategory(QelFlightCategory category) {
  category_ = category;
  setAccessibleName(QStringLiteral("Flight category ") + text());
  updateGeometry();
  update();
}

QString QelFlightCategoryBadge::text() const {
  // The length is passed along, so the conversion does not depend on a terminating zero.
  return QString::fromLatin1(qelFlightCategoryToString(category_).data(),
                             qsizetype(qelFlightCategoryToString(category_).size()));
}

QColor QelFlightCategoryBadge::color(QelFlightCategory category) {
  switch (category) {
    case QelFlightCategory::vfr: return QColor::fromRgb(31, 157, 85);
    case QelFlightCategory::mvfr: return QColor::fromRgb(26, 108, 245);
    case QelFlightCategory::ifr: return QColor::fromRgb(217, 54, 54);
    case QelFlightCategory::lifr: return QColor::fromRgb(176, 39, 158);
  }
  // Reached by a value outside the four cases, which gets the same green as vfr.
  return QColor::fromRgb(31, 157, 85);
}

QFont QelFlightCategoryBadge::font() {
  QFont f = QelTheme::textStyle(10, QFont::Bold);
  return f;
}

QSize QelFlightCategoryBadge::sizeHint() const {
  const QFontMetrics metrics(font());
  // Leaves 6 at each side and 2 above and below, as the text is painted centred: text 24 by 13
  // gives a badge of 36 by 17.
  return QSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 4);
}

void QelFlightCategoryBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(capsule, color(category_));
  painter.setFont(font());
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text());
}
