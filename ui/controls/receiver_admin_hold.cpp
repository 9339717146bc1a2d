/*
 * Keeps a receiver admin in use for as long as a view is shown, by filtering the view's show and
 * hide events. The holding_ flag pairs the calls: repeated shows give one beginUse(), and endUse()
 * follows only a beginUse() made here.
 */
#include "ui/controls/receiver_admin_hold.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

QelReceiverAdminHold::QelReceiverAdminHold(QWidget* view, QelReceiverAdminUse* admin)
    : QObject(view), view_(view), admin_(admin) {
  view->installEventFilter(this);
  // A view already on screen sends no new show event, so its use begins here.
  if (view->isVisible()) begin();
}

QelReceiverAdminHold::~QelReceiverAdminHold() { end(); }

void QelReceiverAdminHold::setAdmin(QelReceiverAdminUse* admin) {
  if (admin == admin_) return;
  // Ending comes before the swap, so that endUse() reaches the admin that got beginUse().
  end();
  admin_ = admin;
  if (view_ && view_->isVisible()) begin();
}

void QelReceiverAdminHold::begin() {
  if (holding_ || !admin_) return;
  holding_ = true;
  admin_->beginUse();
}

void QelReceiverAdminHold::end() {
  if (!holding_) return;
  holding_ = false;
  admin_->endUse();
}

bool QelReceiverAdminHold::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::Show) begin();
    else if (event->type() == QEvent::Hide) end();
  }
  return QObject::eventFilter(watched, event);
}

QelReceiverAdminHold* holdingReceiverAdmin(QWidget* view, QelReceiverAdminUse* admin) {
  // A view keeps a single hold: a second call redirects the earlier one instead of adding another.
  if (auto* earlier = view->findChild<QelReceiverAdminHold*>(QString(), Qt::FindDirectChildrenOnly)) {
    earlier->setAdmin(admin);
    return earlier;
  }
  return new QelReceiverAdminHold(view, admin);
}
