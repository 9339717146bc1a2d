#include "ui/main_window/inspector_card.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "ui/inspector/track_inspector.h"

QelInspectorCard::QelInspectorCard(QelTrackInspector* inspector, QWidget* parent)
    : QelCard(parent), inspector_(inspector), scroll_(new QScrollArea(this)) {
  scroll_->setObjectName(QStringLiteral("scrollArea"));
  setObjectName(QStringLiteral("trackCard"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  scroll_->setWidget(inspector_);
  // The scroll area paints its content's background by default; the card shows through instead.
  inspector_->setAutoFillBackground(false);
  contentLayout()->addWidget(scroll_);
  inspector_->installEventFilter(this);
}

bool QelInspectorCard::eventFilter(QObject* watched, QEvent* event) {
  // The scroll area keeps its content's new size to itself: the card says it too, so that the
  // card column sizes the card again.
  if (watched == inspector_ && event->type() == QEvent::LayoutRequest)
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return QelCard::eventFilter(watched, event);
}

int QelInspectorCard::heightForWidth(int width) const {
  const QMargins margins = contentLayout()->contentsMargins();
  const int inner = std::max(1, width - margins.left() - margins.right());
  const int content = inspector_->hasHeightForWidth() ? inspector_->heightForWidth(inner) : inspector_->sizeHint().height();
  return content + margins.top() + margins.bottom();
}

int QelInspectorCard::wholeWidth() const {
  // With room for the scroll bar a taller inspector shows beside it.
  const QMargins margins = contentLayout()->contentsMargins();
  return inspector_->wholeWidth() + margins.left() + margins.right() + 2 * scroll_->frameWidth() +
         scroll_->verticalScrollBar()->sizeHint().width();
}

QSize QelInspectorCard::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 340;
  return QSize(width, heightForWidth(width));
}
