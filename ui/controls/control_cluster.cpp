/*
 * Builds the glass capsule, its icon buttons and the divider lines between them. The cluster just
 * stacks what it is given; the buttons and dividers fix their own sizes, and the cluster's fixed
 * size policy makes it wrap their total. Colours are read from the palette at each paint, so they
 * follow a palette change.
 */
#include "ui/controls/control_cluster.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "ui/controls/pressable_style.h"
#include "ui/controls/symbols.h"

QelControlCluster::QelControlCluster(QWidget* parent)
    : QelGlassSurface(Shape::capsule, 0, true, parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QelControlCluster::addWidget(QWidget* widget) { layout_->addWidget(widget, 0, Qt::AlignHCenter); }

QelClusterButton::QelClusterButton(const QString& title, std::string systemImage, QWidget* parent)
    : QAbstractButton(parent), systemImage_(std::move(systemImage)), feedback_(new QelPressFeedback(this)) {
  // The title is never painted; it serves as the button's text, tooltip and accessible name.
  setText(title);
  setToolTip(title);
  setAccessibleName(title);
  setFixedSize(32, 32);
  setCursor(Qt::PointingHandCursor);
}

void QelClusterButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box(rect());
  feedback_->apply(painter, box, isEnabled() ? 1.0 : 0.35);
  // In the 32-point button this leaves (32 - 12.8) / 2 = 9.6 points on each side.
  const double side = 12.8;
  QelSymbols::paint(painter, systemImage_,
                    QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                    palette().color(QPalette::WindowText), 1.4);
}

QelClusterDivider::QelClusterDivider(double maxWidth, QWidget* parent) : QWidget(parent), maxWidth_(maxWidth) {
  setFixedSize(sizeHint());
}

// Widget sizes are whole numbers, so a width of 19.2 reserves 20, while paintEvent() still fills
// 19.2.
QSize QelClusterDivider::sizeHint() const { return QSize(int(std::ceil(maxWidth_)), 1); }

void QelClusterDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.15);
  painter.fillRect(QRectF(0, 0, maxWidth_, 1), line);
}
