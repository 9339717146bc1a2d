/*
 * Turns a set of widgets into one Tab stop by swapping focus policies. setRows() puts this object
 * as event filter on the rows; a FocusIn on one of them then goes through makeStop(), which gives
 * that row Qt::StrongFocus and the previous stop Qt::ClickFocus. The key branch only moves the
 * focus, and the FocusIn that follows updates the stop and the scroll position.
 */
#include "ui/controls/roving_focus.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "ui/controls/focus_ring.h"

QelRovingFocus::QelRovingFocus(QScrollArea* scroll, QObject* parent) : QObject(parent), scroll_(scroll) {}

void QelRovingFocus::setRows(std::vector<QWidget*> rows, QWidget* stop, QWidget* after) {
  for (const QPointer<QWidget>& row : rows_)
    if (row) row->removeEventFilter(this);
  rows_.assign(rows.begin(), rows.end());
  // The loop below sets the rows to click focus, so the old stop must be forgotten: makeStop()
  // returns early for an unchanged row and would leave the list without a Tab stop.
  stop_ = nullptr;
  for (QWidget* row : rows) {
    row->setFocusPolicy(Qt::ClickFocus);
    row->installEventFilter(this);
  }
  // Walks to the last control inside `after`, so that the rows follow the whole container instead
  // of splitting its controls.
  if (after && !rows.empty()) {
    QWidget* previous = after;
    for (QWidget* next = after->nextInFocusChain(); next != after && after->isAncestorOf(next);
         next = next->nextInFocusChain())
      previous = next;
    for (QWidget* row : rows) {
      QWidget::setTabOrder(previous, row);
      previous = row;
    }
  }
  if (!rows.empty()) makeStop(stop && std::find(rows.begin(), rows.end(), stop) != rows.end() ? stop : rows.front());
}

void QelRovingFocus::makeStop(QWidget* row) {
  if (stop_ == row) return;
  if (stop_) stop_->setFocusPolicy(Qt::ClickFocus);
  stop_ = row;
  row->setFocusPolicy(Qt::StrongFocus);
}

bool QelRovingFocus::eventFilter(QObject* watched, QEvent* event) {
  auto* row = qobject_cast<QWidget*>(watched);
  const auto at = std::find(rows_.begin(), rows_.end(), row);
  if (!row || at == rows_.end()) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    makeStop(row);
    // With room for the ring just outside the row: End's last row shows whole, ring and all.
    if (scroll_) scroll_->ensureWidgetVisible(row, 0, QelFocusRing::kOutset + 1);
  } else if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrows on the numeric keypad carry KeypadModifier and still count; with Shift, Ctrl or the
    // like the key goes on to the row itself.
    if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
    std::ptrdiff_t index = at - rows_.begin();
    const auto last = std::ptrdiff_t(rows_.size()) - 1;
    switch (key->key()) {
      case Qt::Key_Up: index = std::max<std::ptrdiff_t>(index - 1, 0); break;
      case Qt::Key_Down: index = std::min(index + 1, last); break;
      case Qt::Key_Home: index = 0; break;
      case Qt::Key_End: index = last; break;
      default: return QObject::eventFilter(watched, event);
    }
    // At either end the clamped index is the row itself: of 3 rows, Down on index 2 gives min(3,
    // 2) = 2. The key is consumed even so, and also when the target row has been destroyed.
    if (QWidget* next = rows_[size_t(index)]) next->setFocus(Qt::TabFocusReason);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
