/*
 * Builds the rows of grouped forms as parentless widgets, which the caller places and so hands to
 * a Qt parent; the controls and fields passed in are reparented into the row that wraps them. The
 * builders nest: a field or menu goes into a titled row, that row may be wrapped together with a
 * hidden warning, and the results are stacked into a section. Object names tie the pieces
 * together, since a field's title is also the key by which typing focus is found again after a
 * form is rebuilt. Take the focus from the old form before it is torn down and give it back once
 * the new content exists.
 */
#include "app/sources_window/form_rows.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "ui/controls/group_box.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbol_view.h"
#include "ui/controls/wheel_with_focus.h"
#include "ui/theme/theme.h"

namespace form_rows_detail {

// The layout is installed on `widget`, which owns it. Callers may still adjust it, as problem()
// does with a tighter spacing.
QHBoxLayout* insetRow(QWidget* widget) {
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                             QelForm::kVerticalInset);
  layout->setSpacing(12);
  return layout;
}

QelSettingsText* title(const QString& text, QWidget* parent) {
  auto* label = new QelSettingsText(text, QelSettingsFonts::body(), QelSettingsText::Tone::primary, parent);
  label->setWrapping(false);
  // Maximum keeps the title from growing past its size hint, so spare width goes to the rest of
  // the row.
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  return label;
}

}  // namespace form_rows_detail

QWidget* QelForm::row(const QString& title, QWidget* control, int controlStretch) {
  auto* widget = new QWidget;
  widget->setObjectName(title);
  auto* layout = form_rows_detail::insetRow(widget);
  layout->addWidget(form_rows_detail::title(title, widget), 0, Qt::AlignVCenter);
  // With stretch 0 a spacer takes the spare width and pushes the control to the trailing edge;
  // with a positive stretch there is no spacer and the control itself fills the row, as range()
  // needs.
  if (controlStretch == 0) layout->addStretch(1);
  control->setParent(widget);
  layout->addWidget(control, controlStretch, Qt::AlignVCenter);
  return widget;
}

// Unlike row(), this sets no object name on the row, so a caller that wants to look it up must
// name it.
QWidget* QelForm::labelRow(QWidget* label, QWidget* control) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
  layout->setSpacing(12);
  label->setParent(row);
  control->setParent(row);
  layout->addWidget(label, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

QLineEdit* QelForm::field(const QString& title, const QString& text, const QString& placeholder) {
  auto* edit = new QLineEdit(text);
  // KeptFocus looks the field up by this name, so titles of text fields should differ within one
  // form.
  edit->setObjectName(title);
  edit->setAccessibleName(title);
  edit->setPlaceholderText(placeholder);
  edit->setFrame(false);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit->setFont(QelSettingsFonts::body());
  edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  edit->setMinimumWidth(120);
  QPalette palette = edit->palette();
  // A line edit paints its background with Base; transparent lets the group box show through.
  palette.setColor(QPalette::Base, Qt::transparent);
  edit->setPalette(palette);
  return edit;
}

QWidget* QelForm::titledField(const QString& title, QLineEdit* field) {
  auto* widget = new QWidget;
  widget->setObjectName(title);
  auto* column = new QVBoxLayout(widget);
  // 11 - 3 leaves 8 above and below, as this row stacks two lines.
  column->setContentsMargins(kHorizontalInset, kVerticalInset - 3, kHorizontalInset, kVerticalInset - 3);
  column->setSpacing(2);
  auto* label = new QelSettingsText(title, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary, widget);
  label->setWrapping(false);
  column->addWidget(label);
  field->setParent(widget);
  // Replaces the trailing alignment that field() sets.
  field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(field);
  return widget;
}

// `selected` is an index into `labels`; -1 shows no choice. It is set before the box is returned,
// so a slot connected by the caller does not hear this first selection.
QComboBox* QelForm::menu(const QString& title, const std::vector<QString>& labels, int selected) {
  auto* box = new QComboBox;
  box->setObjectName(title);
  box->setAccessibleName(title);
  for (const QString& label : labels) box->addItem(label);
  box->setCurrentIndex(selected);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  qelTakeWheelOnlyWithFocus(*box);
  return box;
}

QelSwitchToggle* QelForm::toggle(const QString& title, bool on) {
  auto* toggle = new QelSwitchToggle(title, on);
  toggle->setObjectName(title);
  return toggle;
}

// Nothing here connects the slider to its text: the caller sets the limits and position and
// updates `value` when the slider moves.
QWidget* QelForm::range(QSlider* slider, QLabel* value) {
  auto* control = new QWidget;
  auto* layout = new QHBoxLayout(control);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  slider->setOrientation(Qt::Horizontal);
  slider->setObjectName(QStringLiteral("Range"));
  slider->setAccessibleName(QObject::tr("Range"));
  slider->setParent(control);
  qelTakeWheelOnlyWithFocus(*slider);
  value->setParent(control);
  value->setTextFormat(Qt::PlainText);
  // While the text fits in this width, the slider keeps its length as the digits change.
  value->setMinimumWidth(56);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setFont(QelTheme::subheadlineDigitsFont());
  layout->addWidget(slider, 1);
  layout->addWidget(value);
  return row(QObject::tr("Range"), control, 1);
}

QWidget* QelForm::value(const QString& title, const QString& text, const std::optional<QFont>& font) {
  auto* widget = new QWidget;
  widget->setObjectName(title);
  auto* layout = form_rows_detail::insetRow(widget);
  auto* label = form_rows_detail::title(title, widget);
  auto* shown = new QelSettingsText(text, QelSettingsFonts::body(), QelSettingsText::Tone::secondary, widget);
  shown->setObjectName(QStringLiteral("value"));
  shown->setTrailingAlignment(true);
  shown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  if (font) {
    label->setFont(*font);
    shown->setFont(*font);
  }
  // Top alignment keeps the title beside the first line when the value runs over several.
  layout->addWidget(label, 0, Qt::AlignTop);
  layout->addWidget(shown, 1);
  return widget;
}

QWidget* QelForm::problem(const QString& text, const std::optional<QFont>& font) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("problem"));
  auto* layout = form_rows_detail::insetRow(widget);
  layout->setSpacing(7);
  layout->addWidget(new QelSymbolView("exclamationmark.triangle", 14, QelTheme::warningTint, 1.0, 1.3, widget), 0,
                    Qt::AlignTop);
  auto* label = QelPlainLabel::make(text, font.value_or(QelSettingsFonts::caption()), widget);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  // The tint is resolved to a plain color here, against the palette the label has at this moment.
  palette.setColor(QPalette::WindowText, QelTheme::warningTint.resolved(label->palette()));
  label->setPalette(palette);
  layout->addWidget(label, 1);
  return widget;
}

void QelForm::markInvalid(QLineEdit& field, bool invalid) {
  // The dynamic property remembers the current mark. Unset, it reads as false, so clearing an
  // unmarked field does nothing, and repeated calls while typing do not set the style sheet again.
  if (field.property("invalid").toBool() == invalid) return;
  field.setProperty("invalid", invalid);
  const QColor warning = QelTheme::warningTint.resolved(field.palette());
  // One arg() fills both %1 places. The empty style sheet hands the look back to the palette set
  // in field().
  field.setStyleSheet(invalid ? QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; "
                                               "border-bottom: 2px solid %1; }")
                                    .arg(warning.name())
                              : QString());
}

// The returned struct holds plain pointers into the widget tree, so show() may be called only
// while that row exists.
QelForm::CheckedField QelForm::checkedField(QWidget* row, QLineEdit* field, const QString& problemName) {
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(row);
  QWidget* reason = problem(QString());
  reason->setObjectName(problemName);
  // A child hidden explicitly stays hidden when its parent is shown.
  reason->setVisible(false);
  column->addWidget(reason);
  return {widget, field, reason};
}

void QelForm::CheckedField::show(const std::optional<QString>& reason) const {
  // Takes the first QLabel inside the warning, so no other label may come ahead of the text there.
  // Without a reason the old text stays, but hidden.
  if (reason) problem->findChild<QLabel*>()->setText(*reason);
  problem->setVisible(reason.has_value());
  markInvalid(*field, reason.has_value());
}

QelGroupSection* QelForm::section(const std::optional<QString>& header, const std::optional<QString>& footer,
                                  const std::vector<QWidget*>& rows, int dividerInset) {
  auto* box = new QelGroupBox;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Dividers go only between rows: three rows get two, a single row none.
    if (i > 0) box->addWidget(new QelGroupDivider(dividerInset));
    box->addWidget(rows[i]);
  }
  return new QelGroupSection(header, footer, box);
}

// If no line edit inside `form` has the focus, the result keeps an empty name and cursor -1, and
// restoreIn() then does nothing.
QelForm::KeptFocus QelForm::KeptFocus::of(const QWidget* form) {
  KeptFocus kept;
  // The sheet's own focus, also while another window is active (the sheet just opening).
  if (auto* edit = qobject_cast<QLineEdit*>(form->window()->focusWidget()); edit && form->isAncestorOf(edit)) {
    kept.field = edit->objectName();
    kept.cursor = edit->cursorPosition();
  }
  return kept;
}

void QelForm::KeptFocus::restoreIn(const QWidget* content) const {
  // Without this check, findChild() given a null name would match a field of any name and move the
  // focus there.
  if (field.isEmpty()) return;
  if (auto* edit = content->findChild<QLineEdit*>(field)) {
    edit->setFocus();
    // The new text may be shorter: a cursor kept at 8 lands at 4 in a text of four characters.
    if (cursor >= 0) edit->setCursorPosition(std::min(cursor, int(edit->text().size())));
  }
}
