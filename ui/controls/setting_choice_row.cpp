/*
 * Keeps a title, a detail line and a combo box in step with one selected value. A pick by the user
 * and a call of setSelection() both store the value and run showSelection(), which derives the
 * detail and the menu index from it; only the pick emits selectionChanged(). Menu entries are
 * added in the order of the choices, so a menu index is also an index into them.
 */
#include "ui/controls/setting_choice_row.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/wheel_with_focus.h"

QelSettingChoiceRow::QelSettingChoiceRow(const QString& title, std::string selection,
                                         std::vector<QelSettingChoice> choices, bool isEnabled, QWidget* parent)
    : QWidget(parent),
      selection_(std::move(selection)),
      choices_(std::move(choices)),
      title_(new QelSettingsText(title, QelSettingsFonts::body(), QelSettingsText::Tone::primary, this)),
      detail_(new QelSettingsText(QString(), QelSettingsFonts::caption(), QelSettingsText::Tone::secondary, this)),
      menu_(new QComboBox(this)) {
  title_->setObjectName(QStringLiteral("titleText"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 11, 14, 11);
  layout->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(title_);
  titles->addWidget(detail_);
  // The titles give way last: they stretch before the spacer does.
  layout->addLayout(titles, 1);
  layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  // Reads the member, not the parameter, which has been moved from by now.
  for (const auto& choice : choices_)
    menu_->addItem(QString::fromStdString(choice.label), QString::fromStdString(choice.value));
  menu_->setAccessibleName(title);
  menu_->setEnabled(isEnabled);
  menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  qelTakeWheelOnlyWithFocus(*menu_);
  layout->addWidget(menu_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // QComboBox::activated comes only from user interaction, so setting the index in code does not
  // end up here.
  connect(menu_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || size_t(index) >= choices_.size()) return;
    const std::string value = choices_[size_t(index)].value;
    if (value == selection_) return;
    // The row is brought up to date before the signal, so a listener that reads it sees the new
    // value, and one that calls setSelection() with the same value returns at once.
    selection_ = value;
    showSelection();
    Q_EMIT selectionChanged(selection_);
  });
  showSelection();
}

void QelSettingChoiceRow::setSelection(const std::string& value) {
  if (value == selection_) return;
  selection_ = value;
  showSelection();
}

// The first match decides even when it has no detail; a later choice with the same value is not
// consulted.
std::optional<std::string> QelSettingChoiceRow::detailFor(const std::vector<QelSettingChoice>& choices,
                                                          const std::string& selection) {
  for (const auto& choice : choices)
    if (choice.value == selection) return choice.detail;
  return std::nullopt;
}

// isHidden() tells whether the line itself was hidden, so the answer is right even before the page
// is on screen, when isVisible() would still be false.
QelSettingsText* QelSettingChoiceRow::detailText() const { return detail_->isHidden() ? nullptr : detail_; }

void QelSettingChoiceRow::showSelection() {
  const auto detail = detailFor(choices_, selection_);
  detail_->setText(detail ? QString::fromStdString(*detail) : QString());
  // A detail that is present but empty still shows its line; only a missing one hides it.
  detail_->setVisible(detail.has_value());
  // A value none of the entries stands for leaves the menu without a current entry.
  int index = -1;
  // Stops at the first match, as detailFor() does, so the menu entry and the detail belong to the
  // same choice.
  for (size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].value == selection_) {
      index = int(i);
      break;
    }
  // Keeps the combo box from announcing an index change that the row made itself to others
  // connected to it.
  const QSignalBlocker blocker(menu_);
  menu_->setCurrentIndex(index);
}
