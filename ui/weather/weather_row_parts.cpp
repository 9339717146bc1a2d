/*
 * Paints and handles the mouse for the building blocks of the panel's rows. The row draws its
 * hairline under its child widgets, the header turns a press and a release into one signal, and
 * the chevron repaints only when its state changes.
 */
#include "ui/weather/weather_row_parts.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/symbols.h"

QelWeatherRow::QelWeatherRow(QWidget* parent, int spacing, QMargins insets)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(insets);
  column_->setSpacing(spacing);
}

void QelWeatherRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.1f);
  // In a row 400 wide the line runs from x 16 to the right edge, one pixel high.
  painter.fillRect(QRect(16, height() - 1, width() - 16, 1), line);
}

QelWeatherRowHeader::QelWeatherRowHeader(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

void QelWeatherRowHeader::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void QelWeatherRowHeader::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  // A release outside the header cancels the click. Slots run before pressed_ is cleared, so they
  // must not delete the header directly.
  if (pressed_ && event->button() == Qt::LeftButton && inside) Q_EMIT clicked();
  pressed_ = false;
  event->accept();
}

QelWeatherChevron::QelWeatherChevron(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

void QelWeatherChevron::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  update();
}

void QelWeatherChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The origin moves to the centre for the rotation, then back.
  painter.translate(width() / 2.0, height() / 2.0);
  if (open_) painter.rotate(90);
  painter.translate(-width() / 2.0, -height() / 2.0);
  QelSymbols::paint(painter, "chevron.right", QRectF(rect()), palette().color(QPalette::PlaceholderText), 1.6);
}
