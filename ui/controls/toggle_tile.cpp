/*
 * Draws a checkable button as a rounded tile with a symbol above its title. The button's checked
 * state is the only on/off state: painting picks its colours from it, and the toggled signal keeps
 * the accessible description in step. Symbol and title are laid out as one block, centred
 * vertically by its measured height.
 */
#include "ui/controls/toggle_tile.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls/pressable_style.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

QelToggleTile::QelToggleTile(const QString& title, std::string systemImage, bool isOn, QWidget* parent)
    : QAbstractButton(parent), systemImage_(std::move(systemImage)), feedback_(new QelPressFeedback(this)) {
  setCheckable(true);
  setChecked(isOn);
  setText(title);
  setAccessibleName(title);
  // The initial state was set before the connection below exists, so the description has to be
  // filled in here once.
  setAccessibleDescription(accessibleValue());
  QFont font = QelTheme::captionFont();
  setFont(font);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::toggled, this, [this] {
    setAccessibleDescription(accessibleValue());
    update();
  });
}

QString QelToggleTile::accessibleValue() const { return isChecked() ? tr("On") : tr("Off"); }

QSize QelToggleTile::sizeHint() const {
  // Short titles still get a tile 64 wide; a longer one gets its own advance plus 16.
  return QSize(std::max(64, QFontMetrics(font()).horizontalAdvance(text()) + 16), 64);
}

void QelToggleTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Applied before anything is drawn, so that its changes to the painter can affect the whole
  // tile.
  feedback_->apply(painter, box);
  const bool on = isChecked();
  const QColor amber = QelTheme::aircraftTint.resolved(palette());
  const QColor primary = palette().color(QPalette::WindowText);
  QColor secondary = primary;
  secondary.setAlphaF(0.6);
  QPainterPath shape;
  // The half-pixel inset puts the one-pixel border inside the widget, where its outer half is not
  // cut off.
  shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  QColor fill = on ? amber : primary;
  fill.setAlphaF(on ? 0.12 : 0.04);
  painter.fillPath(shape, fill);
  QColor border = on ? amber : primary;
  border.setAlphaF(on ? 0.3 : 0.08);
  painter.setPen(QPen(border, 1));
  painter.drawPath(shape);

  const QFontMetricsF metrics(font());
  // A 22 high slot for the symbol, a gap of 6 and one line of text; the title therefore starts 28
  // below the top.
  const double contentHeight = 22 + 6 + metrics.height();
  const double top = box.center().y() - contentHeight / 2;
  // The 18 point symbol sits in the middle of its 22 high slot, hence the offset of 2.
  QelSymbols::paint(painter, systemImage_, QRectF(box.center().x() - 9, top + 2, 18, 18), on ? amber : secondary,
                    1.4);
  // One line, shrunk down to 85 % before it is cut.
  QFont font = this->font();
  const double width = box.width() - 8;
  const double advance = QFontMetricsF(font).horizontalAdvance(text());
  // With 80 available, an advance of 90 scales the font by about 0.89. An advance of 120 would
  // need 0.67, stops at 0.85 and is then elided.
  if (advance > width) font.setPointSizeF(font.pointSizeF() * std::max(0.85, width / advance));
  painter.setFont(font);
  painter.setPen(on ? primary : secondary);
  // Elision measures with the shrunk font, not the widget's; otherwise a title that now fits would
  // still be cut.
  painter.drawText(QRectF(box.left() + 4, top + 28, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width));
}
