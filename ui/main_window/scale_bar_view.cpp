/*
 * Keeps a map scale bar widget exactly as large as the capsule it draws. A changed camera, a
 * projection, or a font or palette change leads to remeasure(), which stores the measurement that
 * sizeHint() and paintEvent() both read, so size and drawing agree.
 */
#include "ui/main_window/scale_bar_view.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "ui/theme/theme.h"

QelScaleBarView::QelScaleBarView(double maxBarWidth, QWidget* parent)
    : QWidget(parent), bar_(QelMapCamera{}, QelMercatorProjection{}, maxBarWidth) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(QelMapScaleBar::accessibleName());
  remeasure();
}

void QelScaleBarView::setCamera(const QelMapCamera& camera) {
  if (camera == bar_.camera) return;
  bar_.camera = camera;
  remeasure();
}

void QelScaleBarView::setProjection(const QelMercatorProjection& projection) {
  bar_.projection = projection;
  remeasure();
}

QFont QelScaleBarView::labelFont() const { return QelTheme::captionFont(); }

void QelScaleBarView::remeasure() {
  // Must come first: sizeHint() computes from measure_, so an older measurement would give the old
  // size.
  measure_ = bar_.measure(locale());
  setAccessibleDescription(measure_.label);
  const QSize size = sizeHint();
  if (size != this->size()) {
    resize(size);
    updateGeometry();
  }
  // Repaints even at an unchanged size, since the label or the bar length may differ.
  update();
}

QSize QelScaleBarView::sizeHint() const {
  // Rounds up so that a fractional capsule is not cut off: 80.2 by 21.5 becomes 81 by 22.
  const QSizeF size = QelMapScaleBar::size(measure_, labelFont());
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void QelScaleBarView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) remeasure();
}

void QelScaleBarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor surface = palette().color(QPalette::Window);
  surface.setAlphaF(0.86);
  QelMapScaleBar::paint(painter, QPointF(0, 0), measure_,
                        QelMapScaleBar::Style{labelFont(), palette().color(QPalette::WindowText), surface});
}
