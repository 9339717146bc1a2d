#pragma once
// Ready-made sections for a host's account pane over the account model: the account section (who
// is signed in, offline and service notes, the Sign in with Apple control, "Sign Out", the request
// to delete the account, a busy row), the confirmation that actually deletes the account, the
// support form (the sending itself is the host's), and the model's current notice.
//
// The sections keep no state of their own beyond the host's fields they hold for it (the support
// form's description and reply address, the sending, blocked and message texts): everything else
// is read from the model, and they rebuild when it changes. Texts from data (the account's name and
// e-mail, the notice, the host's explanation and message) are plain text.
//
// This application shows no account pane: they are the SDK's views for a host that wants one.
// Main thread only.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <optional>

class AccountModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SignInWithAppleControl;

class AccountSection : public QWidget {
  Q_OBJECT

 public:
  // `anchor` goes to the Sign in with Apple control; `offlineHint` completes the offline line when
  // no account is saved.
  AccountSection(AccountModel& model, QWidget* anchor, QString offlineHint, QWidget* parent = nullptr);

  // The section's texts, the header first, in the order shown (buttons by their titles).
  QStringList rowTexts() const;
  SignInWithAppleControl* control() const { return control_; }
  QPushButton* signOutButton() const { return signOut_; }
  QPushButton* deleteButton() const { return delete_; }
  QWidget* progressRow() const { return progress_; }

 Q_SIGNALS:
  // "Delete Account" was pressed: the host raises its deletion confirmation.
  void deletionRequested();

 private:
  void rebuild();

  AccountModel& model_;
  QPointer<QWidget> anchor_;
  QString offlineHint_;
  QLabel* header_;
  QVBoxLayout* rows_;
  SignInWithAppleControl* control_ = nullptr;
  QPushButton* signOut_ = nullptr;
  QPushButton* delete_ = nullptr;
  QWidget* progress_ = nullptr;
};

// "Delete your account?": its one action deletes the account through the model.
class AccountDeletionConfirmation : public QMessageBox {
  Q_OBJECT

 public:
  AccountDeletionConfirmation(AccountModel& model, QWidget* parent = nullptr);
  QPushButton* deleteButton() const { return delete_; }

 private:
  QPushButton* delete_;
};

class SupportSection : public QWidget {
  Q_OBJECT

 public:
  SupportSection(AccountModel& model, QString explanation, QWidget* parent = nullptr);

  // The description as typed (cut to the diagnostics limit) and the optional reply address.
  QString description() const;
  void setDescription(const QString& text);
  QString email() const;
  void setSending(bool sending);
  void setBlocked(bool blocked);
  void setMessage(const std::optional<QString>& message);

  QLineEdit* emailField() const { return email_; }

 Q_SIGNALS:
  // "Send to Support" was pressed.
  void sendRequested();

 private:
  void refresh();

  AccountModel& model_;
  bool sending_ = false;
  bool blocked_ = false;
  QWidget* form_;
  QPlainTextEdit* description_;
  QLineEdit* email_;
  QLabel* explanation_;
  QPushButton* send_;
  QLabel* message_;
  QLabel* unavailable_;
  QLabel* device_;
};

// The model's current notice with "Dismiss Message"; hidden while there is none.
class NoticeSection : public QWidget {
  Q_OBJECT

 public:
  explicit NoticeSection(AccountModel& model, QWidget* parent = nullptr);


 private:
  void refresh();

  AccountModel& model_;
  QLabel* title_;
  QLabel* text_;
  QPushButton* dismiss_;
};
