/*
 * Shows a list of lines through a pool of label widgets, one per index. setLines adds widgets when
 * the list outgrows the pool and hides the spare ones when it shrinks, and it compares with the
 * last list in lines_ to leave unchanged lines alone.
 */
#include "ui/inspector/inspector_lines.h"

#include <QtWidgets/QVBoxLayout>

#include "ui/theme/theme.h"

QelInspectorLines::QelInspectorLines(int spacing, QWidget* parent) : QelSpringColumn(spacing, parent) {}

QFont QelInspectorLines::font(QelInspectorLine::Font font) {
  switch (font) {
    case QelInspectorLine::Font::caption: return QelTheme::textStyle(10, QFont::Normal);
    case QelInspectorLine::Font::detail: return QelTheme::subheadlineDigitsFont();
    case QelInspectorLine::Font::toggle: return QelTheme::captionFont();
  }
  return QelTheme::subheadlineDigitsFont();
}

void QelInspectorLines::setLines(std::vector<QelInspectorLine> lines) {
  if (lines == lines_ && widgets_.size() >= lines.size()) return;
  for (size_t i = 0; i < lines.size(); ++i) {
    const QelInspectorLine& line = lines[i];
    const bool fresh = i == widgets_.size();
    if (fresh) {
      auto* widget = new QelSymbolLabel(line.symbol, line.ink, font(line.font), this);
      const int index = int(i);
      // Widgets are neither moved nor removed, so the index captured here stays right.
      connect(widget, &QelSymbolLabel::clicked, this, [this, index] { Q_EMIT lineClicked(index); });
      column()->addWidget(widget);
      widgets_.push_back(widget);
    }
    QelSymbolLabel* widget = widgets_[i];
    // A widget with no line in the last list still carries older text and settings, so it has no
    // before and gets everything set.
    const QelInspectorLine* before = fresh || i >= lines_.size() ? nullptr : &lines_[i];
    // isVisibleTo asks whether the widget itself is hidden, even while the column is not on
    // screen.
    if (before && *before == line && widget->isVisibleTo(this)) continue;
    if (!before || before->font != line.font) widget->label()->setFont(font(line.font));
    widget->setSymbol(line.symbol);
    widget->setInk(line.ink);
    widget->setSingleLine(line.singleLine);
    widget->setMaximumLines(line.maximumLines);
    // A clickable line is not selectable, even when both flags are set.
    widget->label()->setSelectable(line.selectable && !line.clickable);
    widget->setClickable(line.clickable);
    widget->setPlainText(qelText(line.text));
    widget->setToolTip(qelPlainToolTip(qelText(line.toolTip)));
    widget->setVisible(true);
  }
  for (size_t i = lines.size(); i < widgets_.size(); ++i) widgets_[i]->setVisible(false);
  lines_ = std::move(lines);
  contentChanged();
}

QelSymbolLabel* QelInspectorLines::lineWidget(size_t index) const {
  return index < widgets_.size() ? widgets_[index] : nullptr;
}
