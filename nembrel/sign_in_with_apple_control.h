#pragma once
// The control that starts Sign in with Apple for the account model, as the build is distributed:
// a directly distributed build shows a plain "Sign in with Apple" button that runs the web flow
// (through the system browser); any other build shows the platform's button, black (white in a
// dark appearance), at most 280 wide and 44 high, that runs the native flow. The native sheet does
// not exist on Linux, so that button stays disabled and the reason is written under it.
//
// The control shows no result of its own: progress, the account and failures are the model's
// state. It is disabled while the model is offline or busy, and the web button also while a known
// status says accounts are not configured for this build.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class AccountModel;
class QLabel;
class QPushButton;

class SignInWithAppleControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPlatformButtonMaxWidth = 280;
  static constexpr int kPlatformButtonHeight = 44;

  // `anchor`: the window the web sign-in is presented over (the native branch does not use it).
  SignInWithAppleControl(AccountModel& model, QWidget* anchor, QWidget* parent = nullptr);

  bool usesPlatformButton() const { return platform_; }
  QPushButton* button() const { return button_; }
  // The reason the native sheet is missing; null for the web button.
  // The platform button's style: white in a dark appearance.
  bool isWhiteStyle() const { return white_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void styleButton();

  AccountModel& model_;
  QPointer<QWidget> anchor_;
  bool platform_;
  bool white_ = false;
  QPushButton* button_;
  QLabel* note_ = nullptr;
};
