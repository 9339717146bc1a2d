#include "ui/controls/wrap_anywhere_label.h"

#include <QtCore/QEvent>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>

#include <algorithm>

QelWrapAnywhereLabel::QelWrapAnywhereLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setText(text);
  wrapAnywhere();
}

QSize QelWrapAnywhereLabel::minimumSizeHint() const {
  QSize least = QLabel::minimumSizeHint();
  const QMargins margins = contentsMargins();
  least.setWidth(std::min(least.width(), fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right()));
  return least;
}

void QelWrapAnywhereLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font or new margins have QLabel lay the text out again with its own word wrapping.
  const QEvent::Type type = event->type();
  if (type == QEvent::FontChange || type == QEvent::ApplicationFontChange || type == QEvent::ContentsRectChange)
    wrapAnywhere();
}

void QelWrapAnywhereLabel::wrapAnywhere() {
  // Asking for a height lays the text out now, so that the wrapping set next is the one kept.
  QLabel::heightForWidth(std::max(1, width()));
  auto* document = findChild<QTextDocument*>();
  if (!document) return;
  QTextOption option = document->defaultTextOption();
  if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
  updateGeometry();
  update();
}
