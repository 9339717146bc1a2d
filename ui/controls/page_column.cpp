#include "ui/controls/page_column.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

QelPageColumn::QelPageColumn(QWidget* parent) : QScrollArea(parent), canvas_(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setBackgroundRole(QPalette::Window);
  viewport()->setBackgroundRole(QPalette::Window);
  canvas_->setBackgroundRole(QPalette::Window);
  auto* row = new QHBoxLayout(canvas_);
  row->setContentsMargins(inset, inset, inset, inset);
  row->setSpacing(0);
  row->addStretch(0);
  row->addStretch(0);
  setWidget(canvas_);
  // A control that takes the focus is scrolled into view, however the focus came to it (Tab from
  // the buttons under the column, a click, a shortcut), so that its ring is seen.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && canvas_->isAncestorOf(now)) ensureWidgetVisible(now, 0, inset);
  });
}

QSize QelPageColumn::sizeHint() const {
  const int width = canvas_->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
  return QSize(width, QScrollArea::sizeHint().height());
}

QWidget* QelPageColumn::makeContent(int spacing, QVBoxLayout** layout) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  if (layout) *layout = column;
  return content;
}

void QelPageColumn::setContent(QWidget* content) {
  const int scrolled = verticalScrollBar()->value();
  auto* row = static_cast<QHBoxLayout*>(canvas_->layout());
  if (content_) {
    row->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
  if (auto* column = qobject_cast<QVBoxLayout*>(content->layout())) {
    // The blocks stay at the top; the space under them is the page's.
    if (column->count() == 0 || column->itemAt(column->count() - 1)->spacerItem() == nullptr) column->addStretch(1);
  }
  row->insertWidget(1, content, 1);
  // Shown now, not at the next turn of the event loop: what the page says is there at once.
  content->show();
  canvas_->adjustSize();
  verticalScrollBar()->setValue(scrolled);
}
