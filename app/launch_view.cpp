/*
 * Fills itself with black, paints the splash picture over it and floats a pill holding a busy bar
 * and a label on top. The pill is a child widget that no layout manages, so the resize handler
 * alone places it. Painting must cover the whole area, because the constructor marks the widget as
 * opaque.
 */
#include "app/launch_view.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include "ui/controls/glass_surface.h"
#include "ui/controls/splash_picture.h"
#include "ui/theme/theme.h"

namespace launch_view_detail {

// The pill is always dark, whatever the desktop's appearance.
QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x22, 0x24, 0x28));
  palette.setColor(QPalette::WindowText, QColor(0xF2, 0xF2, 0xF4));
  palette.setColor(QPalette::Base, QColor(0x22, 0x24, 0x28));
  palette.setColor(QPalette::Text, QColor(0xF2, 0xF2, 0xF4));
  palette.setColor(QPalette::Highlight, QColor::fromRgb(QelTheme::aircraftTint.dark));
  return palette;
}

}  // namespace launch_view_detail

QelLaunchView::QelLaunchView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("launchView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* pill = new QelGlassSurface(QelGlassSurface::Shape::capsule, 0, false, this);
  pill_ = pill;
  pill_->setPalette(launch_view_detail::darkPalette());
  auto* row = new QHBoxLayout(pill_);
  row->setContentsMargins(18, 0, 18, 0);
  row->setSpacing(10);
  auto* progress = new QProgressBar(pill_);
  progress->setRange(0, 0);  // indeterminate
  progress->setTextVisible(false);
  progress->setFixedSize(16, 6);
  row->addWidget(progress, 0, Qt::AlignVCenter);
  label_ = new QLabel(tr("Loading the map\u2026"), pill_);
  label_->setObjectName(QStringLiteral("pillLabel"));
  QFont font = QelTheme::subheadlineDigitsFont();
  font.setWeight(QFont::DemiBold);
  label_->setFont(font);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  pill_->setFixedHeight(40);
}

void QelLaunchView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width comes from the pill's row layout, so it follows the translated text and the font.
  const QSize size(pill_->sizeHint().width(), 40);
  // Centred across. In a view 800 high the top is 800 - 32 - 40 = 728, which leaves 32 free below
  // the pill.
  pill_->setGeometry((width() - size.width()) / 2, height() - 32 - size.height(), size.width(), size.height());
}

void QelLaunchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Qt does not clear an opaque widget first, so without this fill the margins around the fitted
  // picture would keep stale pixels.
  painter.fillRect(rect(), Qt::black);
  QelSplashPicture::paint(painter, QRectF(rect()).translated(0, 4), QelSplashPicture::Scaling::fit);
}
