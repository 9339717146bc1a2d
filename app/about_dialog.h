#pragma once
// "About Tolvane": the application's name and version and the credits of the data it ships,
// condensed from the staged SOURCES.md files. A window of its own, not modal; the credits are
// selectable so they can be copied.

#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;

class QelAboutDialog : public QDialog {
  Q_OBJECT

 public:
  // `credits`: the condensed credits text (QelAboutCredits::creditsText of the staged folder).
  explicit QelAboutDialog(const QString& credits, QWidget* parent = nullptr);


 private:
  QLabel* title_;
  QPlainTextEdit* credits_;
};
