/*
 * Offers one sign-in button whose flow is fixed at construction by the distribution channel, and
 * keeps it in step with the account model. Model signals lead to refresh(), which decides whether
 * the button is enabled; palette changes lead to styleButton(), which repaints the platform
 * variant. A click only starts a flow on the model.
 */
#include "nembrel/sign_in_with_apple_control.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "nembrel/account_model.h"
#include "nembrel/apple_sign_in.h"
#include "nembrel/our_app_icon.h"
#include "nembrel/secondary_text.h"

SignInWithAppleControl::SignInWithAppleControl(AccountModel& model, QWidget* anchor, QWidget* parent)
    : QWidget(parent),
      model_(model),
      anchor_(anchor),
      platform_(!model.client().identity.channel.isDirect()),
      button_(new QPushButton(tr("Sign in with Apple"), this)) {
  setObjectName(QStringLiteral("signInWithApple"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (platform_) {
    button_->setObjectName(QStringLiteral("platformSignInWithApple"));
    button_->setMaximumWidth(kPlatformButtonMaxWidth);
    button_->setFixedHeight(kPlatformButtonHeight);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    // note_ stays null when the native sheet is available, hence the check in changeEvent().
    if (!NativeAppleSignIn::isAvailable()) {
      note_ = new QLabel(NativeAppleSignIn::unavailableReason(), this);
      note_->setObjectName(QStringLiteral("unavailableNote"));
      note_->setWordWrap(true);
      note_->setAlignment(Qt::AlignHCenter);
      qelApplySecondaryText(*note_, palette());
      column->addWidget(note_);
    }
    connect(button_, &QPushButton::clicked, this, [this] { model_.runNativeAppleSignIn(anchor_); });
  } else {
    column->addWidget(button_, 0, Qt::AlignLeft);
    connect(button_, &QPushButton::clicked, this, [this] { model_.signInWithAppleOnWeb(anchor_); });
  }
  // The loop needs all three signals to have the same signature. Passing `this` as the receiver
  // ends the connections when the control is destroyed.
  for (auto signal : {&AccountModel::isOnlineChanged, &AccountModel::activityChanged, &AccountModel::statusChanged})
    connect(&model_, signal, this, &SignInWithAppleControl::refresh);
  styleButton();
  refresh();
}

// Works the state out afresh from the model each time, so the order in which the signals arrive
// does not matter.
void SignInWithAppleControl::refresh() {
  bool enabled = model_.isOnline() && !model_.isBusy();
  if (platform_) {
    // Apple's sheet does not exist on this platform: the button only shows what a build of this
    // channel offers.
    enabled = enabled && NativeAppleSignIn::isAvailable();
  } else if (const auto& status = model_.status(); status && !status->accountConfigured) {
    // Only a known status can disable the web button here; while none has arrived, it follows
    // online and busy alone.
    enabled = false;
  }
  button_->setEnabled(enabled);
}

void SignInWithAppleControl::styleButton() {
  // The web button keeps the application's own style, and white_ stays false for it.
  if (!platform_) return;
  white_ = OurAppCardBackground::isDark(palette());
  const QString fill = white_ ? QStringLiteral("white") : QStringLiteral("black");
  const QString ink = white_ ? QStringLiteral("black") : QStringLiteral("white");
  // The colours are fixed text in the style sheet and do not follow the palette, so a change of
  // appearance has to build the sheet again.
  button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                        "font-weight: 600; padding: 0 18px; } "
                                        "QPushButton:disabled { background: rgba(128, 128, 128, 90); color: %3; }")
                             .arg(fill, ink, white_ ? QStringLiteral("rgba(0,0,0,150)") : QStringLiteral("rgba(255,255,255,200)")));
}

void SignInWithAppleControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // A new appearance gets a freshly styled button.
    styleButton();
    if (note_) qelApplySecondaryText(*note_, palette());
  }
}
