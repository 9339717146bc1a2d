#pragma once
// A shell command shown in a monospaced caption that the user can select, with a button that
// copies it to the clipboard. After a copy the button reads "Copied" for 2 seconds, then "Copy"
// again; copying again meanwhile does not extend the 2 seconds. Leaving the screen ends the
// "Copied" state at once.

#include <QtWidgets/QWidget>

class QLabel;
class QTimer;
class QelCapsuleButton;

class QelCopyableCommand : public QWidget {
  Q_OBJECT

 public:
  explicit QelCopyableCommand(const QString& command, QWidget* parent = nullptr);

  const QString& command() const { return command_; }
  // Shows another command; a "Copied" state of the one before ends.
  void setCommand(const QString& command);
  bool isCopied() const { return copied_; }

  // The copy button's action: the clipboard then holds exactly the command.
  void copy();
  // The title and symbol the button shows now.
  QString buttonTitle() const;
  std::string buttonSymbol() const;

  static constexpr int copiedMilliseconds = 2000;
  // Whether the 2-second reset is waiting; expireCopied() is what it does when the time is up.
  bool isResetPending() const;
  void expireCopied();

  QelCapsuleButton* copyButton() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setCopied(bool copied);
  void startReset();

  QString command_;
  bool copied_ = false;
  QLabel* label_;
  QelCapsuleButton* copyButton_;
  QelCapsuleButton* copiedButton_;
  QTimer* reset_;
};
