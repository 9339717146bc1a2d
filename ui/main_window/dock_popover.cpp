#include "ui/main_window/dock_popover.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

QelDockPopover::QelDockPopover(QWidget* content, QWidget* anchor, QWidget* host)
    : QelGlassSurface(Shape::roundedRectangle, kCornerRadius, false, host),
      content_(content),
      anchor_(anchor),
      host_(host) {
  setObjectName(QStringLiteral("dockPopover"));
  // It opens over the inspector card too, whose text must not show through the panel's.
  setSolid(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  // Every event passes by here first: presses outside dismiss, and the popover follows the host's
  // size and the anchor's place (it moves with the dock and whatever holds it).
  qApp->installEventFilter(this);
  reposition();
  show();
  raise();
}

QelDockPopover::~QelDockPopover() { qApp->removeEventFilter(this); }

QRect QelDockPopover::placement(const QRect& anchor, const QSize& host, const QSize& wanted, const QSize& minimum) {
  const int roomWidth = std::max(1, host.width() - 2 * kMargin);
  const int roomHeight = std::max(1, anchor.top() - kGap - kMargin);
  const int width = std::clamp(wanted.width(), std::min(minimum.width(), roomWidth), roomWidth);
  const int height = std::clamp(wanted.height(), std::min(minimum.height(), roomHeight), roomHeight);
  const int centred = anchor.center().x() - width / 2;
  const int x = std::clamp(centred, kMargin, std::max(kMargin, host.width() - kMargin - width));
  return QRect(x, anchor.top() - kGap - height, width, height);
}

void QelDockPopover::reposition() {
  if (!host_ || !anchor_) return;
  // Through global coordinates: the host need not be one of the anchor's ancestors.
  const QRect anchorFrame(host_->mapFromGlobal(anchor_->mapToGlobal(QPoint(0, 0))), anchor_->size());
  const QSize wanted = content_->sizeHint();
  const QSize minimum = content_->minimumSizeHint().expandedTo(content_->minimumSize());
  setGeometry(placement(anchorFrame, host_->size(), wanted, minimum));
}

bool QelDockPopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (widget && widget != this && (widget == host_ || widget == anchor_ || widget->isAncestorOf(anchor_)))
      reposition();
  } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible()) {
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    const auto contains = [&](const QWidget* widget) {
      return widget && widget->isVisible() && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global);
    };
    // A press in a menu or dialog the panel opened is still inside it.
    const QWidget* target = static_cast<QWidget*>(watched);
    const bool ownWindow = target->window() == window();
    if (ownWindow && !contains(this) && !contains(anchor_.data())) Q_EMIT dismissed();
  }
  return QelGlassSurface::eventFilter(watched, event);
}
