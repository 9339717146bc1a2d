#include "ui/controls/wrap_anywhere_label.h"

#include <QtCore/QEvent>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace wrap_anywhere_label_detail {

// A text may run to tens of kilobytes; a layout asks for a handful of widths.
constexpr size_t kHeightsKept = 8;

}  // namespace wrap_anywhere_label_detail

QelWrapAnywhereLabel::QelWrapAnywhereLabel(const QString& text, QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // As a selectable label: a click puts the focus here for Ctrl+C, Tab passes it by.
  setFocusPolicy(Qt::ClickFocus);
  setTabChangesFocus(true);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  matchPalette();
  setText(text);
}

void QelWrapAnywhereLabel::setText(const QString& text) {
  setPlainText(text);
  forgetHeights();
}

int QelWrapAnywhereLabel::heightForWidth(int width) const {
  width = std::max(1, width);
  if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
  // Measured on a copy, so that the shown text keeps its layout at its own width.
  QTextDocument measure;
  measure.setDefaultFont(document()->defaultFont());
  measure.setDocumentMargin(0);
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  measure.setDefaultTextOption(option);
  measure.setPlainText(toPlainText());
  const QMargins margins = contentsMargins();
  measure.setTextWidth(std::max(1, width - margins.left() - margins.right()));
  const int lines = std::max(fontMetrics().height(), int(std::ceil(measure.size().height())));
  const int height = lines + margins.top() + margins.bottom();
  if (heights_.size() >= wrap_anywhere_label_detail::kHeightsKept) heights_.clear();
  heights_.emplace(width, height);
  return height;
}

QSize QelWrapAnywhereLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int width =
      std::min(fontMetrics().horizontalAdvance(toPlainText()), fontMetrics().averageCharWidth() * 60) + margins.left() +
      margins.right();
  return {width, heightForWidth(width)};
}

QSize QelWrapAnywhereLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  return {fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right(),
          fontMetrics().height() + margins.top() + margins.bottom()};
}

void QelWrapAnywhereLabel::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  const QEvent::Type type = event->type();
  if (type == QEvent::PaletteChange) matchPalette();
  if (type == QEvent::FontChange || type == QEvent::ApplicationFontChange || type == QEvent::ContentsRectChange) {
    forgetHeights();
  }
}

void QelWrapAnywhereLabel::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // At a new width the text may need more or fewer lines than the height it was given.
  if (height() != heightForWidth(width())) updateGeometry();
}

void QelWrapAnywhereLabel::wheelEvent(QWheelEvent* event) { event->ignore(); }

void QelWrapAnywhereLabel::matchPalette() {
  // The surface shows through, and the text takes the label colour of what it stands on.
  QPalette shown = palette();
  bool changed = false;
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor text = shown.color(group, QPalette::WindowText);
    if (shown.color(group, QPalette::Text) != text) {
      shown.setColor(group, QPalette::Text, text);
      changed = true;
    }
    if (shown.color(group, QPalette::Base) != Qt::transparent) {
      shown.setColor(group, QPalette::Base, Qt::transparent);
      changed = true;
    }
  }
  if (changed) setPalette(shown);
}

void QelWrapAnywhereLabel::forgetHeights() {
  heights_.clear();
  updateGeometry();
}
