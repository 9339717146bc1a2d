#pragma once
// The page of one receiver: a receiver box reached over the network or through its Bluetooth
// bridge, or this computer's own Remote ID scanner. It forms the receivers from the configured
// sources at every rebuild and finds its own by id, so it follows changes made anywhere and turns
// into "Receiver Removed" when its last source goes. It shows how each feed is doing with its
// switch, the one History switch of the whole receiver, and, for a box whose administration
// client is authorized and has reported its state, the box's admin code and its restart, shut
// down and new-code actions, then editing and removing.
//
// While it is shown the page holds the box's administration connection (the client closes it a
// few seconds after its last user has gone). Passing notes run on the context's delay queue: a
// restart's note goes after 8 s (only the note it set: a newer note stays), "Copied" after 2 s.
// The admin code goes to the clipboard as a secret (QelSecretClipboard).
//
// Main thread only.

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/sources_window/source_removal.h"
#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_page.h"
#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QMessageBox;
class QelGroupSection;
class QelPageColumn;
class QelSwitchToggle;

class QelReceiverPage : public QelSourcesPage {
  Q_OBJECT

 public:
  QelReceiverPage(std::string receiverId, std::function<void(const QelReceiver&)> onEdit,
                  std::function<void()> onRemoved, QelSourcesContext context, QWidget* parent = nullptr);
  ~QelReceiverPage() override;

  const std::string& receiverId() const { return receiverId_; }
  std::optional<QelReceiver> receiver() const;
  QelReceiverAdmin* admin() const { return admin_; }

  QString title() const override { return title_; }
  bool canEdit() const override { return receiver().has_value(); }
  void edit() override;

  // The actions and their confirmations.
  enum class Confirmation { none, removal, shutDown, restart, codeReset };
  void askToRemove();
  void askToShutDown();
  void askToRestart();
  void askToResetCode();
  Confirmation confirming() const { return confirming_; }
  QMessageBox* confirmation() const { return confirmation_; }
  QMessageBox* failureAlert() const { return failureAlert_; }
  const std::optional<std::string>& failure() const { return failure_; }

  void restart(bool wholeReceiver);
  void shutDown();
  void resetCode();
  void copyCode(const std::string& code);
  bool isCodeCopied() const { return isCodeCopied_; }
  const std::optional<std::string>& receiverNote() const { return receiverNote_; }

  // The Receiver section's footer when no note replaces it.
  // Without a keyring (`keyringProblem`), the note says that the code is not kept.
  static std::string adminNote(const std::string& receiverName, const std::optional<QelReceiverAdminHello>& hello,
                               const std::optional<std::string>& keyringProblem = std::nullopt);
  // Only with a client whose access is authorized and whose box reported its state.
  bool showsReceiverSection() const;
  // The connection is ready and the box is not busy.
  bool canAct() const;

  bool isRemovedPlaceholder() const { return removedPlaceholder_; }
  QelPageColumn* column() const { return column_; }
  QelSwitchToggle* historySwitch() const { return historySwitch_; }
  QelSwitchToggle* feedSwitch(const QelUuid& configId) const;
  QelGroupSection* receiverSection() const { return receiverSection_; }
  // The dongle list of a box with an administration client, when the context makes one.
  QWidget* donglesSection() const { return dongles_; }

 protected:
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void watchAdmin(QelReceiverAdmin* admin);
  void showFailure(const std::string& text);
  void setNote(std::optional<std::string> note);
  void setCodeCopied(bool copied);
  QMessageBox* confirm(Confirmation kind, const QString& title, const QString& action, bool destructive,
                       const QString& message, std::function<void()> onConfirm);

  QWidget* headerBlock(const QelReceiver& receiver);
  QWidget* feedsBlock(const QelReceiver& receiver);
  QWidget* historyBlock(const QelReceiver& receiver);
  QWidget* receiverBlock(const QelReceiver& receiver);
  QWidget* actionsBlock(const QelReceiver& receiver);

  std::string receiverId_;
  std::function<void(const QelReceiver&)> onEdit_;
  std::function<void()> onRemoved_;
  QelSourcesContext context_;
  QPointer<QelReceiverAdmin> admin_;
  std::vector<QMetaObject::Connection> adminConnections_;

  Confirmation confirming_ = Confirmation::none;
  QMessageBox* confirmation_ = nullptr;
  QPointer<QMessageBox> failureAlert_;
  std::optional<QelSourceRemoval> removing_;
  std::optional<std::string> receiverNote_;
  uint64_t noteToken_ = 0;
  bool isCodeCopied_ = false;
  std::optional<std::string> failure_;

  std::vector<std::function<void()>> updaters_;
  QelPageColumn* column_;
  QString title_;
  bool removedPlaceholder_ = false;
  QelSwitchToggle* historySwitch_ = nullptr;
  std::vector<std::pair<QelUuid, QelSwitchToggle*>> feedSwitches_;
  QelGroupSection* receiverSection_ = nullptr;
  QPointer<QWidget> dongles_;
  QPointer<QelReceiverAdmin> donglesAdmin_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
