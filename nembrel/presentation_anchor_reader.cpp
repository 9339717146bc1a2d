#include "nembrel/presentation_anchor_reader.h"

#include <QtCore/QEvent>

PresentationAnchorReader::PresentationAnchorReader(Changed changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
  setObjectName(QStringLiteral("presentationAnchorReader"));
  setFixedSize(0, 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  follow();
}

bool PresentationAnchorReader::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) follow();
  return QWidget::event(event);
}

bool PresentationAnchorReader::eventFilter(QObject* watched, QEvent* event) {
  // An ancestor that moves may take this reader into another window, or out of every window.
  if (event->type() == QEvent::ParentChange) follow();
  return QWidget::eventFilter(watched, event);
}

void PresentationAnchorReader::follow() {
  for (const QPointer<QWidget>& ancestor : watched_)
    if (ancestor) ancestor->removeEventFilter(this);
  watched_.clear();
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    ancestor->installEventFilter(this);
    watched_.emplace_back(ancestor);
  }
  // Without a parent the reader is in no window: a widget of its own is not one a sheet can use.
  QWidget* window = parentWidget() ? this->window() : nullptr;
  if (window == written_) return;
  written_ = window;
  if (changed_) changed_(window);
}
