#pragma once
// The rows of the editor sheets' grouped forms, all in the group rows' insets (11 points above and
// below, 14 at the sides): a title with a control at the trailing side (text field, menu, switch),
// a field under its title, a range slider with its value, a value, a warning, and a titled section
// of rows with hairlines between them. Text fields are plain (their text is never markup). Menus
// and sliders take the wheel only once they have focus, so the wheel scrolls the sheet past them.

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QelGroupSection;
class QelSettingsText;
class QelSwitchToggle;

namespace QelForm {

inline constexpr int kVerticalInset = 11;
inline constexpr int kHorizontalInset = 14;
inline constexpr int kDividerInset = 14;

// A row: the title on the leading side, then the control at the trailing side.
QWidget* row(const QString& title, QWidget* control, int controlStretch = 0);
// A frameless field, its text at the trailing edge, named for accessibility by `title`.
QLineEdit* field(const QString& title, const QString& text, const QString& placeholder);
// A row of a label widget (a settings label with its symbol, say) and a control at the trailing side.
QWidget* labelRow(QWidget* label, QWidget* control);
// A field that fills its row under a small title.
QWidget* titledField(const QString& title, QLineEdit* field);
QComboBox* menu(const QString& title, const std::vector<QString>& labels, int selected);
QelSwitchToggle* toggle(const QString& title, bool on);
// "Range": a slider and its value text ("100 km"), 56 points wide at least.
QWidget* range(QSlider* slider, QLabel* value);
// A title with a value at the trailing side (secondary).
QWidget* value(const QString& title, const QString& text, const std::optional<QFont>& font = std::nullopt);
// A warning: the triangle and the text, in the orange of warnings (the caption style unless another
// is given).
QWidget* problem(const QString& text, const std::optional<QFont>& font = std::nullopt);
// Marks a field whose value cannot be saved: its text and an underline in the orange of warnings.
void markInvalid(QLineEdit& field, bool invalid);
// A row whose field may hold a value that cannot be saved, with the reason under it: the reason is
// said and the field marked where it is typed, not at the bottom of the sheet. The reason's widget
// is named `problemName` and hidden until show() gives a reason.
struct CheckedField {
  QWidget* row = nullptr;  // the row with its reason, to place in a section
  QLineEdit* field = nullptr;
  QWidget* problem = nullptr;
  // Says `reason` and marks the field; nothing clears both.
  void show(const std::optional<QString>& reason) const;
};
CheckedField checkedField(QWidget* row, QLineEdit* field, const QString& problemName);
// A section: its rows in a group box with hairlines between them.
QelGroupSection* section(const std::optional<QString>& header, const std::optional<QString>& footer,
                         const std::vector<QWidget*>& rows, int dividerInset = kDividerInset);

// The text field being typed in, kept across a rebuild of the form: taken from the old form, then
// given back to the field of the same name in the new content, its cursor where it was.
struct KeptFocus {
  static KeptFocus of(const QWidget* form);
  void restoreIn(const QWidget* content) const;

  QString field;
  int cursor = -1;
};

}  // namespace QelForm
