/*
 * Builds the widgets of an account pane and keeps them in step with the account model. Model
 * signals lead to a rebuild or refresh that reads the model afresh: the account section throws its
 * rows away and makes new ones, while the support and notice sections keep their widgets and
 * change only text, visibility and enabling. Clicks go either straight to the model or out to the
 * host as a signal. Deletion uses both ways, since the section only asks and the confirmation box
 * calls the model. The host does the support sending and reports back through the setters.
 */
#include "nembrel/account_sections.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "nembrel/account_model.h"
#include "nembrel/account_pane_text.h"
#include "nembrel/diagnostics_upload.h"
#include "nembrel/secondary_text.h"
#include "nembrel/sign_in_with_apple_control.h"

namespace {

QLabel* sectionHeader(const QString& text, QWidget* parent) {
  auto* header = new QLabel(text, parent);
  header->setTextFormat(Qt::PlainText);
  QFont font = header->font();
  font.setWeight(QFont::DemiBold);
  header->setFont(font);
  return header;
}

QLabel* textRow(const QString& text, QWidget* parent) {
  auto* row = new QLabel(text, parent);
  // QLabel guesses the format by default, so a name or notice containing tags could be drawn as
  // rich text without this.
  row->setTextFormat(Qt::PlainText);
  row->setWordWrap(true);
  return row;
}

// Scales by 11/13, so a 13-point font becomes 11 points and a 26-point one 22. A font sized in
// pixels reports a point size of -1 and is returned unchanged.
QFont footnote(const QFont& base) {
  QFont font = base;
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
  return font;
}

}  // namespace

AccountSection::AccountSection(AccountModel& model, QWidget* anchor, QString offlineHint, QWidget* parent)
    : QWidget(parent),
      model_(model),
      anchor_(anchor),
      offlineHint_(std::move(offlineHint)),
      header_(sectionHeader(tr("Account"), this)),
      rows_(new QVBoxLayout) {
  setObjectName(QStringLiteral("accountSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(header_);
  rows_->setSpacing(8);
  column->addLayout(rows_);
  // These four signals cover what the rows are built from. The notice is not shown in this
  // section, so its signal is not connected.
  for (auto signal : {&AccountModel::accountChanged, &AccountModel::isOnlineChanged, &AccountModel::activityChanged,
                      &AccountModel::statusChanged})
    connect(&model_, signal, this, &AccountSection::rebuild);
  rebuild();
}

void AccountSection::rebuild() {
  // takeAt hands the layout item to the caller, which must delete it. The widget is a separate
  // object, still owned by its parent, and needs its own removal.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The rebuild may run inside a click on one of these very buttons, so deletion waits for the
      // event loop. Until then the old row must be hidden, or it would show beside the new ones.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old widgets are on their way out, so the pointers are cleared before the rows are made
  // again. Each stays null if its row is not built, and a caller of the accessors must expect null
  // and not keep a pointer across a rebuild.
  control_ = nullptr;
  signOut_ = nullptr;
  delete_ = nullptr;
  progress_ = nullptr;

  const auto& account = model_.account();
  rows_->addWidget(textRow(AccountPaneText::signInOptional(), this));
  if (account) {
    if (!account->name.isEmpty()) rows_->addWidget(textRow(account->name, this));
    if (!account->email.isEmpty()) rows_->addWidget(textRow(account->email, this));
    if (model_.isSessionExpired()) rows_->addWidget(textRow(AccountPaneText::signInAgain(), this));
  }
  if (!model_.isOnline()) {
    QLabel* offline = textRow(AccountPaneText::offline(account.has_value(), offlineHint_), this);
    qelApplySecondaryText(*offline, palette());
    rows_->addWidget(offline);
  }
  // A status not yet known adds no line; only one that says accounts are not configured does.
  if (const auto& status = model_.status(); status && !status->accountConfigured)
    rows_->addWidget(textRow(AccountPaneText::appleSignInUnavailable(), this));
  // This depends on being signed in, not on having an account: a saved account without a live
  // session gets the Apple control here and "Sign Out" below, but no "Delete Account".
  if (!model_.isSignedIn()) {
    control_ = new SignInWithAppleControl(model_, anchor_, this);
    rows_->addWidget(control_);
  }
  if (account) {
    auto* buttons = new QWidget(this);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    signOut_ = new QPushButton(tr("Sign Out"), buttons);
    // Sign-out works offline too: the service is told when it can be.
    signOut_->setEnabled(!model_.isBusy());
    connect(signOut_, &QPushButton::clicked, this, [this] { model_.signOut(); });
    line->addWidget(signOut_);
    if (model_.isSignedIn()) {
      delete_ = new QPushButton(tr("Delete Account"), buttons);
      delete_->setObjectName(QStringLiteral("destructive"));
      delete_->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d93636; }"));
      // Deletion waits for the service's answer, so unlike sign-out it needs a connection.
      delete_->setEnabled(model_.isOnline() && !model_.isBusy());
      // Nothing is deleted on this click. The host answers the signal with the confirmation box.
      connect(delete_, &QPushButton::clicked, this, &AccountSection::deletionRequested);
      line->addWidget(delete_);
    }
    line->addStretch();
    rows_->addWidget(buttons);
  }
  if (model_.isBusy()) {
    progress_ = new QWidget(this);
    auto* line = new QHBoxLayout(progress_);
    line->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(progress_);
    // A range from 0 to 0 turns the bar into an endless busy indicator, as there is no progress to
    // measure.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    bar->setTextVisible(false);
    line->addWidget(bar);
    line->addWidget(new QLabel(tr("Working\u2026"), progress_));
    line->addStretch();
    // rowTexts reads the busy row back through this name.
    progress_->setAccessibleName(tr("Working\u2026"));
    rows_->addWidget(progress_);
  }
}

// Walks the layout and tells the rows apart by type or by the stored pointers; what is left is the
// button row. For an account with name and e-mail, signed in, online, idle and with accounts
// configured, the list is the header, the optional sign-in line, the name, the e-mail, "[Sign
// Out]" and "[Delete Account]".
QStringList AccountSection::rowTexts() const {
  QStringList texts{header_->text()};
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* widget = rows_->itemAt(i)->widget();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    else if (widget == control_) texts << QStringLiteral("[Sign in with Apple]");
    else if (widget == progress_) texts << widget->accessibleName();
    else if (widget)
      for (auto* button : widget->findChildren<QPushButton*>()) texts << QStringLiteral("[%1]").arg(button->text());
  }
  return texts;
}

AccountDeletionConfirmation::AccountDeletionConfirmation(AccountModel& model, QWidget* parent)
    : QMessageBox(parent) {
  setObjectName(QStringLiteral("accountDeletionConfirmation"));
  setWindowTitle(tr("Delete your account?"));
  setText(tr("Delete your account?"));
  setInformativeText(AccountPaneText::deletionExplanation());
  setTextFormat(Qt::PlainText);
  setIcon(QMessageBox::Warning);
  delete_ = addButton(tr("Delete Account"), QMessageBox::DestructiveRole);
  addButton(QMessageBox::Cancel);
  // With Cancel as the default, pressing Enter does not delete the account.
  setDefaultButton(QMessageBox::Cancel);
  // The box may outlive the model, so the click handler checks a guarded pointer instead of using
  // the reference.
  QPointer<AccountModel> guarded(&model);
  connect(this, &QMessageBox::buttonClicked, this, [this, guarded](QAbstractButton* button) {
    if (button == delete_ && guarded) guarded->deleteAccount();
  });
}

// Members are initialised in the order the class declares them, and form_ stands before the fields
// that take it as their parent. Moving it below them in the class would hand them an uninitialised
// pointer.
SupportSection::SupportSection(AccountModel& model, QString explanation, QWidget* parent)
    : QWidget(parent),
      model_(model),
      form_(new QWidget(this)),
      description_(new QPlainTextEdit(form_)),
      email_(new QLineEdit(form_)),
      explanation_(textRow(explanation, form_)),
      send_(new QPushButton(form_)),
      message_(textRow(QString(), form_)),
      unavailable_(textRow(AccountPaneText::supportUnavailable(), this)),
      device_(new QLabel(this)) {
  device_->setObjectName(QStringLiteral("deviceLine"));
  message_->setObjectName(QStringLiteral("messageLine"));
  unavailable_->setObjectName(QStringLiteral("unavailableLine"));
  send_->setObjectName(QStringLiteral("sendButton"));
  description_->setObjectName(QStringLiteral("descriptionField"));
  form_->setObjectName(QStringLiteral("form"));
  setObjectName(QStringLiteral("supportSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(sectionHeader(tr("Support"), this));

  auto* fields = new QVBoxLayout(form_);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(8);
  description_->setPlaceholderText(tr("What happened?"));
  // The field grows downwards: lines wrap at its width.
  description_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  description_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int line = description_->fontMetrics().lineSpacing();
  // Between three and six lines of text plus 12 pixels: a line spacing of 16 gives a height from
  // 60 to 108.
  description_->setMinimumHeight(3 * line + 12);
  description_->setMaximumHeight(6 * line + 12);
  fields->addWidget(description_);
  email_->setPlaceholderText(tr("Reply email (optional)"));
  fields->addWidget(email_);
  explanation_->setFont(footnote(font()));
  fields->addWidget(explanation_);
  fields->addWidget(send_, 0, Qt::AlignLeft);
  message_->setFont(footnote(font()));
  message_->hide();
  fields->addWidget(message_);
  column->addWidget(form_);
  column->addWidget(unavailable_);

  device_->setTextFormat(Qt::PlainText);
  device_->setFont(footnote(font()));
  qelApplySecondaryText(*device_, palette());
  column->addWidget(device_);

  // A pasted text longer than the service takes is cut at the limit, never inside a character.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = description_->toPlainText();
    const QString limited = DiagnosticDescription::truncated(text);
    if (limited != text) {
      // Setting the text would emit textChanged and enter this handler again. The block ends with
      // this scope, and the refresh below then works on the shortened text.
      const QSignalBlocker blocker(description_);
      description_->setPlainText(limited);
      // setPlainText puts the cursor at the start, which would make further typing land before the
      // text.
      description_->moveCursor(QTextCursor::End);
    }
    refresh();
  });
  connect(send_, &QPushButton::clicked, this, &SupportSection::sendRequested);
  for (auto signal : {&AccountModel::isOnlineChanged, &AccountModel::statusChanged})
    connect(&model_, signal, this, &SupportSection::refresh);
  refresh();
}

QString SupportSection::description() const { return description_->toPlainText(); }
// A text set by the host passes through the same textChanged handler as typing, so it is cut to
// the limit too.
void SupportSection::setDescription(const QString& text) { description_->setPlainText(text); }
QString SupportSection::email() const { return email_->text(); }

// Affects only the send button and its label; the fields stay editable while a sending is under
// way.
void SupportSection::setSending(bool sending) {
  sending_ = sending;
  refresh();
}

void SupportSection::setBlocked(bool blocked) {
  blocked_ = blocked;
  refresh();
}

// No value clears and hides the line, whereas an empty string that is present still shows it as a
// blank row.
void SupportSection::setMessage(const std::optional<QString>& message) {
  message_->setText(message.value_or(QString()));
  message_->setVisible(message.has_value());
}


// The form and the unavailable line replace each other, while the device line lies outside the
// form and shows in both cases. Sending needs a connection, no block, no sending under way and a
// description with more than white space in it: three blanks leave the button disabled.
void SupportSection::refresh() {
  const bool available = model_.diagnosticsAvailable();
  form_->setVisible(available);
  unavailable_->setVisible(!available);
  send_->setText(sending_ ? tr("Sending\u2026") : tr("Send to Support"));
  const bool blank = description_->toPlainText().trimmed().isEmpty();
  send_->setEnabled(!sending_ && model_.isOnline() && !blocked_ && !blank);
  device_->setText(tr("Device: %1").arg(model_.device().shortIdentifier()));
}

NoticeSection::NoticeSection(AccountModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(sectionHeader(QString(), this)),
      text_(textRow(QString(), this)),
      dismiss_(new QPushButton(tr("Dismiss Message"), this)) {
  dismiss_->setObjectName(QStringLiteral("dismissButton"));
  text_->setObjectName(QStringLiteral("textLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("noticeSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(title_);
  column->addWidget(text_);
  column->addWidget(dismiss_, 0, Qt::AlignLeft);
  connect(dismiss_, &QPushButton::clicked, this, [this] { model_.dismissNotice(); });
  connect(&model_, &AccountModel::noticeChanged, this, &NoticeSection::refresh);
  // The signal reports only later changes, so a notice that already exists is picked up here.
  refresh();
}

void NoticeSection::refresh() {
  const auto& notice = model_.notice();
  // No notice: nothing at all, not even an empty section. (A section that is a window of its own
  // is shown by its host.)
  if (!notice)
    hide();
  else if (!isWindow())
    show();
  // The labels are emptied as well as hidden, so a dismissed notice leaves no old text behind,
  // even in a section whose host decides when it is shown.
  title_->setText(notice ? notice->title : QString());
  text_->setText(notice ? notice->text : QString());
}
