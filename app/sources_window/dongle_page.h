#pragma once
// The page of one USB radio dongle of a receiver box: a header with its job and health, the choice
// of job, the frequency settings of its job, facts about it and, for a computer that may manage
// the box, renaming (writing a serial number into the dongle) and listening on it. It finds the
// receiver among the configured sources and the box's shared administration client at every
// rebuild, keeps the client's connection in use while it is shown, and shows "Dongle Unplugged"
// while the box lists no dongle under the page's key (after a serial number was written, the key
// the box reported for it). One request of the page at a time: while it runs, nothing that sends
// another is enabled. A request's answer is written through a guarded pointer, so a page that has
// gone is simply not updated.
//
// Main thread only.

#include <QtCore/QPointer>

#include <optional>
#include <string>
#include <vector>

#include "app/dongles/set_up_dongles_mode.h"
#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_page.h"
#include "common/date.h"
#include "model/dongle_change.h"
#include "receiver/receiver_admin.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QInputDialog>
class QelPageColumn;
#include "app/dongles/set_up_dongles_view.h"

class QelDonglePage : public QelSourcesPage {
  Q_OBJECT

 public:
  QelDonglePage(std::string receiverId, std::string dongleKey, QelSourcesContext context, QWidget* parent = nullptr);
  ~QelDonglePage() override;

  QString title() const override { return title_; }
  bool canEdit() const override { return false; }
  void edit() override {}

  const std::string& receiverId() const { return receiverId_; }
  // The key the page looks the dongle up under: the one the box reported after a serial write.
  const std::string& currentKey() const { return key_ ? *key_ : dongleKey_; }
  QelReceiverAdmin* admin() const { return admin_; }
  bool canChange() const;

  enum class Face { unplugged, waiting, dongle };
  Face face() const { return face_; }

  // When data of a job's feeds last arrived from this receiver.
  std::optional<QelDate> lastHeard(std::optional<QelDongleRole> job) const;

  // Choosing a job row (none: Spare) plans the change and asks to confirm it.
  void chooseJob(std::optional<QelDongleRole> job);
  const std::optional<QelDongleChange>& changing() const { return changing_; }
  void confirmChange();
  bool isChanging() const { return isChanging_; }

  // Renaming: the alert, "Continue" with what was typed, then the confirmation and the write.
  void startRename();
  bool isRenaming() const { return renameDialog_ && renameDialog_->isVisible(); }
  void continueRename(const std::string& typed);
  const std::string& newSerial() const { return newSerial_; }
  bool isConfirmingRename() const { return renameConfirmation_ && renameConfirmation_->isVisible(); }
  void writeSerial();
  bool isAskingToReplug() const { return replugAlert_ && replugAlert_->isVisible(); }

  // A setting row's choice.
  void chooseSetting(const std::string& key, const std::string& value);

  void listenOnDongle();
  const std::optional<QelSetUpDonglesMode>& listening() const { return listening_; }

  const std::optional<std::string>& failure() const { return failure_; }
  QMessageBox* failureAlert() const { return failureAlert_; }
  QMessageBox* changeConfirmation() const { return changeConfirmation_; }
  QelPageColumn* column() const { return column_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::optional<QelReceiver> receiver() const;
  void watchAdmin(QelReceiverAdmin* admin);
  void rebuild();
  QWidget* dongleScreen(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle);
  QWidget* settingsSection(const QelReceiverAdminState::Role& role, const QelReceiverAdminState& state);
  void showFailure(const std::string& text);
  void setTitle(const QString& title);

  std::string receiverId_;
  std::string dongleKey_;
  QelSourcesContext context_;
  QPointer<QelReceiverAdmin> admin_;
  std::vector<QMetaObject::Connection> adminConnections_;

  std::optional<std::string> key_;
  std::optional<QelDongleChange> changing_;
  bool isChanging_ = false;
  std::string newSerial_;
  std::optional<QelSetUpDonglesMode> listening_;
  std::optional<std::string> failure_;

  QPointer<QMessageBox> changeConfirmation_;
  QPointer<QInputDialog> renameDialog_;
  QPointer<QMessageBox> renameConfirmation_;
  QPointer<QMessageBox> replugAlert_;
  QPointer<QMessageBox> failureAlert_;
  QPointer<QelSetUpDonglesView> guide_;

  Face face_ = Face::waiting;
  QString title_;
  QelPageColumn* column_;
};
