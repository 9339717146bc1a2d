#pragma once
// What a person would see cut in a window, found from the widgets' geometry instead of a picture:
// a control that lies (partly) outside what its window shows and cannot be scrolled to, a control
// squeezed below the size its own text or content needs, a label whose text is wider than the
// label, a settings text that had to end in an ellipsis, and controls of one layout drawn over
// each other. Each problem is one line naming the widget by its object names (or class names)
// from the window down.
//
// Inside a scroll area the whole content counts as reachable in a direction the area scrolls in;
// in a direction it does not scroll, only the part of the content under its viewport does.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFontMetrics>
#include <QtGui/QAccessible>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

#include "tests/support/drawn_texts.h"
#include "ui/controls/settings_text.h"

namespace qel_layout_inspection {

inline QString name(const QWidget* widget) {
  const QString object = widget->objectName();
  return object.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : object;
}

// "window/bar/edit": the widget's ancestors up to the window, by name.
inline QString path(const QWidget* widget, const QWidget* window) {
  QStringList parts;
  for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) parts.prepend(name(at));
  parts.prepend(name(window));
  QString text = parts.join(QLatin1Char('/'));
  if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
    text += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
  else if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
    text += QStringLiteral(" \"") + button->text().left(40) + QLatin1Char('"');
  else if (const auto* settings = qobject_cast<const QelSettingsText*>(widget); settings && !settings->text().isEmpty())
    text += QStringLiteral(" \"") + settings->text().left(40) + QLatin1Char('"');
  return text;
}

// The scroll area whose viewport is `widget`, if it is one.
inline const QAbstractScrollArea* scrollAreaOfViewport(const QWidget* widget) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget ? area : nullptr;
}

// Where `widget` lies outside what can be brought into view; empty when all of it can.
inline QString outsideProblem(const QWidget* widget, const QWidget* window) {
  QRect rect = widget->geometry();  // in the parent's coordinates
  const QWidget* child = widget;
  for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (const QAbstractScrollArea* area = scrollAreaOfViewport(parent)) {
      // `child` is the scrolled content (or the area's own viewport child): the reachable part is
      // the content in a scrolling direction, the viewport's part of it otherwise.
      QRect reachable = child->geometry();
      const QRect shown = parent->rect();
      if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        reachable.setLeft(shown.left());
        reachable.setRight(shown.right());
      }
      if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        reachable.setTop(shown.top());
        reachable.setBottom(shown.bottom());
      }
      if (!reachable.adjusted(-1, -1, 1, 1).contains(rect))
        return QStringLiteral("cannot be scrolled into view in ") + name(area);
      // Scrolled to, it shows where the viewport is.
      rect = QRect(parent->geometry().topLeft(), rect.size().boundedTo(parent->size()));
      child = parent;
      continue;
    }
    if (!parent->rect().adjusted(-1, -1, 1, 1).contains(rect))
      return QStringLiteral("lies outside ") + name(parent) + QStringLiteral(" (") +
             QString::number(rect.x()) + QLatin1Char(',') + QString::number(rect.y()) + QLatin1Char(' ') +
             QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height()) +
             QStringLiteral(" in ") + QString::number(parent->width()) + QLatin1Char('x') +
             QString::number(parent->height()) + QLatin1Char(')');
    if (parent == window) break;
    rect.translate(parent->geometry().topLeft());
    child = parent;
  }
  return {};
}

// Where the widget's text or content is cut by its own size; empty when it is not.
inline QString cutProblem(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().isEmpty() || label->pixmap().cacheKey() != 0) return {};
    const QRect inside = label->contentsRect();
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height() + 1)
        return QStringLiteral("wrapped text needs ") + QString::number(needed) + QStringLiteral(" px of height, has ") +
               QString::number(label->height());
      return {};
    }
    const QSize needed = label->sizeHint();
    if (needed.width() > label->width() + 1 || QFontMetrics(label->font()).height() > inside.height() + 1)
      return QStringLiteral("text needs ") + QString::number(needed.width()) + QStringLiteral(" px, has ") +
             QString::number(label->width());
    return {};
  }
  if (const auto* text = qobject_cast<const QelSettingsText*>(widget)) {
    if (text->text().isEmpty()) return {};
    const QStringList lines = QelSettingsText::lines(text->text(), text->font(), text->width(), text->lineLimit());
    const QString shown = lines.join(QLatin1Char(' '));
    const bool wraps = text->hasHeightForWidth();
    const bool elided = wraps ? shown.endsWith(QChar(0x2026)) && !text->text().endsWith(QChar(0x2026))
                              : QFontMetricsF(text->font()).horizontalAdvance(text->text()) > text->width() + 0.5;
    if (elided) return QStringLiteral("text ends in an ellipsis");
    if (wraps && text->heightForWidth(text->width()) > text->height() + 1)
      return QStringLiteral("wrapped text needs ") + QString::number(text->heightForWidth(text->width())) +
             QStringLiteral(" px of height, has ") + QString::number(text->height());
    return {};
  }
  if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) return {};
  // A busy bar that shows no text has nothing to cut: its minimum hint is sized for a percentage
  // it never shows, and the small ones in a row are thin by design.
  if (const auto* bar = qobject_cast<const QProgressBar*>(widget); bar && !bar->isTextVisible()) return {};
  if (qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QScrollBar*>(widget)) return {};
  const QSize minimum = widget->minimumSizeHint();
  if (!minimum.isValid()) return {};
  if (widget->width() + 1 < minimum.width() || (!widget->hasHeightForWidth() && widget->height() + 1 < minimum.height()))
    return QStringLiteral("squeezed to ") + QString::number(widget->width()) + QLatin1Char('x') +
           QString::number(widget->height()) + QStringLiteral(" below its minimum ") +
           QString::number(minimum.width()) + QLatin1Char('x') + QString::number(minimum.height());
  return {};
}

// The whole texts `widget` stands for: each text it draws should be one of them or a part of
// one. A label that shows its text cut says the whole of it as its accessible name.
inline QStringList wholeTexts(const QWidget* widget) {
  QStringList texts{widget->accessibleName(), widget->accessibleDescription()};
  const QString tip = widget->toolTip();
  texts << (Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip);
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->accessibleName().isEmpty()) texts << label->text();
    return texts;
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) texts << edit->text() << edit->placeholderText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
  if (const auto* settings = qobject_cast<const QelSettingsText*>(widget)) texts << settings->text();
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget)))
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
      texts << accessible->text(kind);
  // A list's rows are drawn on its viewport from its model.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(widget->parentWidget());
      view && view->viewport() == widget && view->model()) {
    const QAbstractItemModel& model = *view->model();
    for (int row = 0; row < model.rowCount(view->rootIndex()); ++row)
      for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
        const QModelIndex index = model.index(row, column, view->rootIndex());
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
          texts << model.data(index, role).toString();
      }
  }
  return texts;
}

// The texts `widget` drew (or, a label, holds to draw) cut with an ellipsis that none of its whole
// texts holds as drawn.
inline QStringList cutBeforeDrawing(const QWidget* widget) {
  QStringList shown = qel_drawn_texts::of(*const_cast<QWidget*>(widget));
  if (const auto* label = qobject_cast<const QLabel*>(widget)) shown << label->text();
  QStringList cut;
  QStringList whole;
  for (const QString& text : shown) {
    if (!text.contains(QChar(0x2026)) || cut.contains(text)) continue;
    if (whole.isEmpty()) whole = wholeTexts(widget);
    if (std::none_of(whole.begin(), whole.end(), [&](const QString& one) { return one.contains(text); })) cut << text;
  }
  return cut;
}

// Whether `layout` or a layout nested in it holds `widget`.
inline bool manages(const QLayout* layout, const QWidget* widget) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return true;
    if (item->layout() && manages(item->layout(), widget)) return true;
  }
  return false;
}

// Visible siblings that one layout placed over each other.
inline QStringList overlapProblems(const QWidget* parent, const QWidget* window) {
  QStringList problems;
  const QLayout* layout = parent->layout();
  if (!layout) return problems;
  std::vector<const QWidget*> children;
  for (const QObject* object : parent->children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (!child || child->isWindow() || !child->isVisibleTo(window) || child->geometry().isEmpty()) continue;
    // Only what the layout manages is meant to stand apart; a backdrop or an overlay is not.
    if (!manages(layout, child)) continue;
    children.push_back(child);
  }
  for (size_t i = 0; i < children.size(); ++i)
    for (size_t j = i + 1; j < children.size(); ++j) {
      const QRect overlap = children[i]->geometry().intersected(children[j]->geometry());
      if (overlap.width() > 2 && overlap.height() > 2)
        problems << path(children[i], window) + QStringLiteral(": drawn over ") + name(children[j]);
    }
  return problems;
}

// Whether a widget is one of the window's controls rather than a container of them.
inline bool isControl(const QWidget* widget, const QWidget* window) {
  if (qobject_cast<const QAbstractButton*>(widget)) return true;
  for (const QObject* object : widget->children())
    if (const auto* child = qobject_cast<const QWidget*>(object); child && !child->isWindow() && child->isVisibleTo(window))
      return false;
  return true;
}

// The scroll areas that would have to scroll sideways to show all they hold.
inline QStringList sidewaysScrolling(const QWidget& window) {
  QStringList found;
  for (const QAbstractScrollArea* area : window.findChildren<const QAbstractScrollArea*>())
    if (area->isVisibleTo(&window) && area->horizontalScrollBar()->maximum() > 0)
      found << path(area, &window) + QStringLiteral(": scrolls sideways by ") +
                   QString::number(area->horizontalScrollBar()->maximum()) + QStringLiteral(" px");
  return found;
}

// Everything cut or out of reach in a shown window, one line per problem.
inline QStringList problems(const QWidget& window) {
  QStringList found;
  for (const QWidget* widget : window.findChildren<const QWidget*>()) {
    if (widget->isWindow() || !widget->isVisibleTo(&window)) continue;
    // A scroll bar's own parts and the area's corner are the style's.
    if (qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QScrollBar*>(widget->parentWidget())) continue;
    if (isControl(widget, &window)) {
      if (const QString outside = outsideProblem(widget, &window); !outside.isEmpty())
        found << path(widget, &window) + QStringLiteral(": ") + outside;
    }
    if (const QString cut = cutProblem(widget); !cut.isEmpty()) found << path(widget, &window) + QStringLiteral(": ") + cut;
    for (const QString& cut : cutBeforeDrawing(widget))
      found << path(widget, &window) + QStringLiteral(": draws \"") + cut + QStringLiteral("\", cut from its whole text");
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && qobject_cast<const QDialogButtonBox*>(button->parentWidget()) && !button->icon().isNull())
      found << path(widget, &window) + QStringLiteral(": a dialog button with a theme icon");
    found << overlapProblems(widget, &window);
  }
  return found;
}

}  // namespace qel_layout_inspection
