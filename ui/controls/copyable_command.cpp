/*
 * Shows a command beside a copy button and runs the short "Copied" state after a copy. copied_
 * decides which of two prebuilt buttons is visible, and setCopied() is where it changes. copy()
 * sets it and starts the single-shot timer, whose timeout calls expireCopied(); a new command or
 * hiding the widget ends the state the same way. The timer runs only while the state is set.
 */
#include "ui/controls/copyable_command.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "ui/controls/capsule_button.h"
#include "ui/controls/settings_fonts.h"

QelCopyableCommand::QelCopyableCommand(const QString& command, QWidget* parent)
    : QWidget(parent),
      command_(command),
      label_(new QLabel(command, this)),
      copyButton_(new QelCapsuleButton(tr("Copy"), "doc.on.doc", QelCapsuleButtonStyle::Prominence::secondary, this)),
      copiedButton_(
          new QelCapsuleButton(tr("Copied"), "checkmark", QelCapsuleButtonStyle::Prominence::secondary, this)),
      reset_(new QTimer(this)) {
  label_->setObjectName(QStringLiteral("commandLabel"));
  // Without this, QLabel would guess the format, and a command that looks like markup could be
  // displayed differently from what copy() puts on the clipboard.
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setFont(QelSettingsFonts::monospacedCaption());
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  layout->addWidget(label_, 1);
  layout->addWidget(copyButton_, 0, Qt::AlignVCenter);
  layout->addWidget(copiedButton_, 0, Qt::AlignVCenter);
  copiedButton_->hide();
  // Both buttons copy, so pressing the one that reads "Copied" writes the clipboard again. Copies
  // at 0 s and 1.5 s still end the state at 2 s.
  for (QelCapsuleButton* button : {copyButton_, copiedButton_})
    connect(button, &QAbstractButton::clicked, this, &QelCopyableCommand::copy);
  reset_->setSingleShot(true);
  reset_->setInterval(copiedMilliseconds);
  connect(reset_, &QTimer::timeout, this, &QelCopyableCommand::expireCopied);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void QelCopyableCommand::setCommand(const QString& command) {
  // Setting the same command again leaves a running "Copied" state alone.
  if (command == command_) return;
  command_ = command;
  label_->setText(command);
  expireCopied();
}

// The title and symbol getters go through this choice, so they match the button on show.
QelCapsuleButton* QelCopyableCommand::copyButton() const { return copied_ ? copiedButton_ : copyButton_; }

QString QelCopyableCommand::buttonTitle() const { return copyButton()->text(); }

std::string QelCopyableCommand::buttonSymbol() const { return copyButton()->systemImage(); }

void QelCopyableCommand::copy() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(command_);
  setCopied(true);
}

bool QelCopyableCommand::isResetPending() const { return reset_->isActive(); }

// Has no effect when nothing was copied: stopping an idle timer does nothing, and setCopied()
// returns early.
void QelCopyableCommand::expireCopied() {
  reset_->stop();
  setCopied(false);
}

void QelCopyableCommand::setCopied(bool copied) {
  if (copied == copied_) return;  // a second copy keeps the first one's 2 seconds
  copied_ = copied;
  // One button per title, so each keeps its own symbol.
  copyButton_->setVisible(!copied_);
  copiedButton_->setVisible(copied_);
  // copied_ must already be updated here, since startReset() checks it.
  if (copied_) startReset();
  else reset_->stop();
}

// A copy made while the widget is not visible sets the state without starting the timer;
// showEvent() calls this again, so the 2 seconds count from when the user can see it.
void QelCopyableCommand::startReset() {
  if (copied_ && isVisible()) reset_->start();
}

void QelCopyableCommand::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startReset();
}

void QelCopyableCommand::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Off screen the reset is cancelled, and a cancelled reset still clears the state.
  if (copied_) expireCopied();
}

// Child widgets paint after their parent, so this rounded background lies behind the label and
// button.
void QelCopyableCommand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(background, QelSettingsFonts::primary(palette(), 0.05));
}
