#pragma once
// The "Dongles" group of a receiver's page: what the box reports about its USB radio dongles,
// read live from its administration client. A waiting line while the box is first asked, a line
// while it can't be reached, a card when another device manages it or its admin code changed, a
// card when its software is too old to be administered (with the update command to copy; the
// application never runs it), the problem cards with their fixes, a line while the box is busy,
// one row per dongle that opens the dongle's page, and the two entries of the set-up guide. It
// owns the dialogs to enter an admin code, give the dongles serial numbers of their own, re-plug
// them or restart the receiver, and show the update command.
//
// The section keeps only those dialog states; the page that shows it keeps the same section
// across its own rebuilds, so a dialog or a serial write outlives them. Answers of the box are
// written through a guarded pointer. Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/dongles/set_up_dongles_mode.h"
#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QClipboard;
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
class QVBoxLayout;
class QelGroupSection;
#include "app/dongles/set_up_dongles_view.h"
class QelWorld;

class QelDonglesSection : public QWidget {
  Q_OBJECT

 public:
  // The command the update card shows and copies: it downloads the receiver's installer from the
  // maker's download site and runs it with administrator rights.

  struct Environment {
    // Opens a dongle's page (by its key); null: rows do not navigate.
    std::function<void(const std::string& dongleKey)> openDongle;
    QClipboard* clipboard = nullptr;
    // The receiver's install command, which downloads the receiver's installer and runs it as
    // root: it comes from the application's information file, never from the box; empty: the
    // update card and alert ask for an update without offering a command.
    std::string installCommand;
  };

  QelDonglesSection(QelReceiver receiver, QelReceiverAdmin& admin, QelWorld& world, Environment environment,
                    QWidget* parent = nullptr);
  ~QelDonglesSection() override;

  QelReceiverAdmin* admin() const { return admin_; }
  std::string receiverName() const;
  bool canManage() const;
  bool cardsEnabled() const;
  std::optional<std::string> footerText() const;
  std::optional<std::string> busyText() const;
  bool isWritingSerials() const { return isWritingSerials_; }
  const std::optional<std::string>& failure() const { return failure_; }
  const std::optional<QelSetUpDonglesMode>& setUp() const { return setUp_; }
  QelGroupSection* section() const { return section_; }

  // The actions.
  void enterCode();
  void useCode(const std::string& typed);
  void confirmSerials();
  void writeSerials();
  void restartReceiver();
  void showUpdate();
  void copyCommand();
  void openGuide(QelSetUpDonglesMode mode);
  void openDongle(const std::string& key);

  QInputDialog* codeDialog() const { return codeDialog_; }
  QMessageBox* serialsConfirmation() const { return serialsConfirmation_; }
  QMessageBox* replugAlert() const { return replugAlert_; }
  QMessageBox* updateAlert() const { return updateAlert_; }
  QMessageBox* failureAlert() const { return failureAlert_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  QWidget* content(const QelReceiver& receiver);
  QWidget* accessory() const;
  QWidget* dongleList(const QelReceiver& receiver, const QelReceiverAdminState& state);
  QWidget* dongleRow(const QelReceiver& receiver, const QelReceiverAdminState& state,
                     const QelReceiverAdminState::Dongle& dongle);
  QWidget* problemCards(const QelReceiverAdminState& state);
  QWidget* accessCard() const;
  QWidget* updateCard() const;
  void showFailure(const std::string& text);
  QelReceiver currentReceiver() const;

  QelReceiver receiver_;
  QPointer<QelReceiverAdmin> admin_;
  QPointer<QelWorld> world_;
  Environment environment_;

  std::optional<QelSetUpDonglesMode> setUp_;
  bool isWritingSerials_ = false;
  std::optional<std::string> failure_;

  QPointer<QInputDialog> codeDialog_;
  QPointer<QMessageBox> serialsConfirmation_;
  QPointer<QMessageBox> replugAlert_;
  QPointer<QMessageBox> updateAlert_;
  QPointer<QMessageBox> failureAlert_;
  QPointer<QelSetUpDonglesView> guide_;

  QVBoxLayout* layout_;
  QelGroupSection* section_ = nullptr;
};
