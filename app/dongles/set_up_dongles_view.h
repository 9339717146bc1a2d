#pragma once
// The dongle set-up guide: a sheet that walks the user through one receiver box's dongles. In the
// whole set-up it checks the dongles and their serial numbers, has the receiver listen band by
// band, proposes a job for each dongle for the user to change, asks for the region's frequencies
// and the receiver's location when the jobs need them, and applies the result; opened to listen,
// it starts at the listening step. A step counter, a title per step, and a footer with each step's
// main action, its secondary action and a note on why the action is unavailable.
//
// The guide talks to the box only through its administration client and keeps the connection in
// use while it is shown. Requests it starts (listening, serial numbers, applying) are not tied to
// the sheet: their results are written through a guarded pointer, so a guide that has closed
// meanwhile is simply not updated. It never cancels its own listening: it asks the box to stop, and
// the survey ends when the box answers. Applying works on copies taken when it starts (the
// proposal with the dongles the receiver lists at that moment, the state, the unpin flag) and never
// undoes what went through.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dongles/set_up_dongles_mode.h"
#include "model/dongle_setup.h"
#include "model/feed.h"
#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QLabel;
#include <QtWidgets/QMessageBox>
class QTimer;
class QelPageColumn;
class QelWorld;

class QelSetUpDonglesView : public QDialog {
  Q_OBJECT

 public:
  enum class Step { dongles, listen, jobs, settings, done };

  struct Applied {
    struct Job {
      std::string name;
      std::string job;
      std::optional<QelDongleRole> role;
      friend bool operator==(const Job&, const Job&) = default;
    };
    std::vector<Job> jobs;
    std::vector<QelFeed> feeds;
    friend bool operator==(const Applied&, const Applied&) = default;
  };

  struct FooterAction {
    std::string title;
    bool isEnabled = true;
    bool isSecondaryProminence = false;
    std::function<void()> action;
  };

  QelSetUpDonglesView(std::string receiverId, QelReceiverAdmin& admin, QelSetUpDonglesMode mode, QelWorld& world,
                      QWidget* parent = nullptr);
  ~QelSetUpDonglesView() override;

  // The region of the user's locale, as the proposal takes it; tests set another.
  void setCountryCode(std::optional<std::string> code) { countryCode_ = std::move(code); }

  const QelSetUpDonglesMode& mode() const { return mode_; }
  Step step() const { return step_; }
  const std::optional<QelDongleSetup>& setup() const { return setup_; }
  const std::optional<QelReceiverListenResult>& listenResult() const { return listenResult_; }
  bool isListeningTaskHeld() const { return listenTask_.has_value(); }
  const std::optional<std::string>& listenError() const { return listenError_; }
  bool isWritingSerials() const { return isWritingSerials_; }
  bool needsReplug() const { return needsReplug_; }
  const std::optional<std::string>& serialError() const { return serialError_; }
  bool isApplying() const { return isApplying_; }
  const std::optional<Applied>& applied() const { return applied_; }
  const std::optional<std::string>& applyError() const { return applyError_; }
  bool isConfirmingUnpin() const { return unpinQuestion_ != nullptr; }
  // How often the guide asked the box to stop its survey.
  int cancelRequests() const { return cancelRequests_; }

  std::optional<QelReceiver> receiver() const;
  std::string receiverName() const;
  bool canChange() const;
  std::vector<Step> steps() const;
  std::optional<std::string> stepCountText() const;
  std::string title() const;
  // The line shown in place of every step while the box has reported no state.
  std::string waitingText() const;
  std::optional<FooterAction> primaryAction() const;
  std::optional<std::pair<std::string, std::function<void()>>> secondaryAction() const;
  std::optional<std::string> footerNote() const;
  bool showsBack() const;
  bool showsCancel() const;
  bool isCancelEnabled() const;
  // The pinned-dongle question's title and message.
  std::pair<std::string, std::string> unpinQuestion() const;

  // The guide's actions.
  void continueToListening();
  void startListening();
  void stopListening();
  void skipListening();
  void goBack();
  void continueFromJobs(bool toSettings);
  void applyOrConfirm();
  void apply(bool unpin);
  void cancel();
  void finish();
  void writeSerials();
  void restartReceiver();
  // The jobs step's menu: a job for a dongle, or none (spare).
  void setJob(std::optional<QelDongleRole> role, const std::string& key);
  // The settings step.
  std::string settingValue(const std::string& key) const;
  void setSetting(const std::string& key, const std::string& value);
  // The datalink region row: a region's name, or "current" for the receiver's own values.
  void chooseDatalinkRegion(const std::string& name);
  std::string datalinkSelection() const;
  void useThisMacsLocation();

  QelPageColumn* column() const { return column_; }
  QWidget* footer() const { return footer_; }

  // Escape and the window's close box: refused while listening, applying or writing serial numbers.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const QelReceiverAdminState* state() const;
  bool mayDismiss() const;
  // The sheet goes: a survey it waits for is asked to stop.
  void leaving();
  void askToUnpin();
  void rebuild();
  void rebuildFooter();
  void refreshListeningCard();
  double elapsed(const QelReceiverListening& listening) const;

  QWidget* body(const QelReceiverAdminState& state);
  QWidget* stepHeader(const std::string& symbol, const std::string& title, const std::string& message) const;
  QWidget* errorCard(const std::string& title, const std::string& message) const;
  QWidget* donglesStep(const QelReceiverAdminState& state);
  QWidget* listenStep(const QelReceiverAdminState& state);
  QWidget* listeningCard(const QelReceiverListening& listening);
  QWidget* jobsStep(const QelReceiverAdminState& state);
  QWidget* settingsStep(const std::vector<QelDongleSetup::SettingGroup>& groups, const QelReceiverAdminState& state);
  QWidget* doneStep();

  std::string receiverId_;
  QPointer<QelReceiverAdmin> admin_;
  QelSetUpDonglesMode mode_;
  QPointer<QelWorld> world_;
  std::optional<std::string> countryCode_;

  Step step_;
  std::optional<QelDongleSetup> setup_;
  std::optional<QelReceiverListenResult> listenResult_;
  std::optional<int64_t> listenTask_;  // the number of the survey this guide waits for
  int64_t listenCount_ = 0;
  std::optional<std::string> listenError_;
  bool isWritingSerials_ = false;
  bool needsReplug_ = false;
  std::optional<std::string> serialError_;
  bool isApplying_ = false;
  std::optional<Applied> applied_;
  std::optional<std::string> applyError_;
  int cancelRequests_ = 0;
  bool isClosing_ = false;
  bool hasLeft_ = false;

  QLabel* titleLabel_;
  QWidget* backButton_;
  QWidget* cancelButton_;
  QelPageColumn* column_;
  QWidget* footer_;
  QTimer* listeningTimer_;
  QWidget* listeningCard_ = nullptr;
  QPointer<QMessageBox> unpinQuestion_;
};
