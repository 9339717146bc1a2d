#pragma once
// A settings row that sets one receiver setting to one of several choices: the title (with the
// selected choice's detail under it) on the left and a menu of the choices' labels on the right.
// Picking an entry writes its value into the selection and emits selectionChanged; setSelection
// follows the value from outside. A disabled row still shows its title and detail; only the menu
// is disabled. The menu takes the wheel only once it has focus, so the page scrolls past it.

#include <QtWidgets/QWidget>

#include <optional>
#include <string>
#include <vector>

#include "ui/controls/setting_choice.h"

class QComboBox;
class QelSettingsText;

class QelSettingChoiceRow : public QWidget {
  Q_OBJECT

 public:
  QelSettingChoiceRow(const QString& title, std::string selection, std::vector<QelSettingChoice> choices,
                      bool isEnabled, QWidget* parent = nullptr);

  const std::string& selection() const { return selection_; }
  void setSelection(const std::string& value);
  const std::vector<QelSettingChoice>& choices() const { return choices_; }

  // The detail of the first choice whose value is `selection`, when it has one.
  static std::optional<std::string> detailFor(const std::vector<QelSettingChoice>& choices,
                                              const std::string& selection);

  // Null while no detail line shows.
  QelSettingsText* detailText() const;
  QComboBox* menu() const { return menu_; }

 Q_SIGNALS:
  void selectionChanged(const std::string& value);

 private:
  void showSelection();

  std::string selection_;
  std::vector<QelSettingChoice> choices_;
  QelSettingsText* title_;
  QelSettingsText* detail_;
  QComboBox* menu_;
};
