/*
 * Small builders that put together the widgets the guide's steps are made of. Each returns a new
 * widget without a parent; it belongs to the caller until it is added to a layout, which hands it
 * to the surrounding widget. The builders hold no state, so a step can be built again from nothing
 * at any time.
 */
#include "app/dongles/set_up_dongles_rows.h"

#include <QtWidgets/QHBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/settings_fonts.h"

using namespace qel_dongles;

namespace qel_set_up_dongles {

// Returns the widget and passes its column out through `layout`, which must not be null. The
// widget owns the column, so the pointer is good only while the widget lives.
QWidget* stepColumn(QVBoxLayout** layout) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  *layout = column;
  return widget;
}

// A box of rows, a divider of `inset` before every row but the first.
QelGroupBox* rowsBox(const std::vector<QWidget*>& rows, double inset) {
  auto* box = new QelGroupBox;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) box->addWidget(new QelGroupDivider(inset));
    box->addWidget(rows[i]);
  }
  return box;
}

// A badge, a column of lines, a flexible space and a trailing part.
QWidget* listRow(QWidget* badge, QWidget* texts, QWidget* trailing) {
  auto* row = new QWidget;
  auto* layout = paddedRow(row);
  layout->addWidget(badge, 0, Qt::AlignVCenter);
  // The only part with a stretch factor: the texts take all the spare width, which pushes the
  // trailing part to the far edge.
  layout->addWidget(texts, 1, Qt::AlignVCenter);
  layout->addSpacing(8);
  if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

// Null parts are skipped, so a caller can pass an optional line without testing it first.
QWidget* lines(const std::vector<QWidget*>& parts, int spacing) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* part : parts)
    if (part) column->addWidget(part);
  return widget;
}

// Lines whose last part keeps its own width (a badge under the texts).
QWidget* linesWithBadge(const std::vector<QWidget*>& parts, QWidget* badge, int spacing) {
  QWidget* widget = lines(parts, spacing);
  // The cast holds because lines() gives its widget a QVBoxLayout; another kind of layout there
  // would make this undefined. The left alignment keeps the badge from being stretched to the
  // column's width.
  if (badge) static_cast<QVBoxLayout*>(widget->layout())->addWidget(badge, 0, Qt::AlignLeft);
  return widget;
}

QWidget* titleAndCaption(const std::string& title, const std::string& caption) {
  auto* widget = new QWidget;
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* head = text(title, QelTheme::headlineFont());
  head->setWrapping(false);
  // Aligned on the baseline because the two fonts may differ in size; the stretch at the end keeps
  // both texts together on the left.
  row->addWidget(head, 0, Qt::AlignBaseline);
  auto* small = text(caption, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  small->setOpacity(0.35);
  small->setWrapping(false);
  row->addWidget(small, 0, Qt::AlignBaseline);
  row->addStretch(1);
  return widget;
}

QelSettingsText* caption(const std::string& value, const QString& name) {
  auto* label = text(value, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// Gives the first role held by the dongle, or null when it has none. The pointer leads into
// `state`, so it must not be kept after that state is replaced or destroyed.
const QelReceiverAdminState::Role* entryOf(const QelReceiverAdminState& state, const std::string& key) {
  for (const auto& role : state.roles)
    if (role.dongle == key) return &role;
  return nullptr;
}

QWidget* stepHeader(const QPalette& palette, const std::string& symbol, const std::string& title,
                    const std::string& message) {
  auto* header = card(symbol, kAmber.resolved(palette), title, message, nullptr, {44, 16, 14, 4, true});
  header->setObjectName(QStringLiteral("stepHeader"));
  return header;
}

QWidget* errorCard(const QPalette& palette, const std::string& title, const std::string& message) {
  auto* error = card("exclamationmark.triangle.fill", kRed.resolved(palette), title, message);
  error->setObjectName(QStringLiteral("errorCard"));
  return error;
}

}  // namespace qel_set_up_dongles
