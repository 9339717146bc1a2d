#pragma once
// The dongle set-up guide: a sheet that walks the user through one receiver box's dongles. In the
// whole set-up it checks the dongles and their serial numbers, has the receiver listen band by
// band, proposes a job for each dongle for the user to change, asks for the region's frequencies
// and the receiver's location when the jobs need them, and applies the result; opened to listen,
// it starts at the listening step. A step counter, a title per step, and a footer with each step's
// main action, its secondary action and a note on why the action is unavailable.
//
// The view owns the guide's parts and the sheet they are drawn in: the way through the steps and
// the footer (set_up_dongles_navigation.h), the dongles and their serial numbers
// (set_up_dongles_serials.h), listening (set_up_dongles_listening.h), the proposal with its jobs
// and settings steps (set_up_dongles_proposal.h), and applying (set_up_dongles_applying.h). The
// parts reach the receiver, the world, the sheet and each other through the environment it gives
// them (set_up_dongles_environment.h).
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

#include <QtWidgets/QDialog>

#include <optional>
#include <string>

#include "app/dongles/set_up_dongles_applying.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "app/dongles/set_up_dongles_listening.h"
#include "app/dongles/set_up_dongles_mode.h"
#include "app/dongles/set_up_dongles_navigation.h"
#include "app/dongles/set_up_dongles_proposal.h"
#include "app/dongles/set_up_dongles_serials.h"
#include "app/dongles/set_up_dongles_step.h"
#include "receiver/receiver_admin.h"
#include "world/world_receivers.h"

class QLabel;
class QelPageColumn;
class QelWorld;

class QelSetUpDonglesView : public QDialog {
  Q_OBJECT

 public:
  using Step = QelSetUpDonglesStep;
  using Applied = QelSetUpDonglesApplied;
  using FooterAction = QelSetUpDonglesFooterAction;

  QelSetUpDonglesView(std::string receiverId, QelReceiverAdmin& admin, QelSetUpDonglesMode mode, QelWorld& world,
                      QWidget* parent = nullptr);
  ~QelSetUpDonglesView() override;

  const QelSetUpDonglesMode& mode() const { return environment_.mode; }
  Step step() const { return navigation_.step(); }
  std::optional<QelReceiver> receiver() const;
  std::string receiverName() const;
  bool canChange() const;
  // The line shown in place of every step while the box has reported no state.
  std::string waitingText() const;

  // The guide's parts.
  QelDonglesGuideNavigation& navigation() { return navigation_; }
  QelDonglesGuideSerials& serials() { return serials_; }
  QelDonglesGuideListening& listening() { return listening_; }
  QelDonglesGuideProposal& proposal() { return proposal_; }
  QelDonglesGuideApplying& applying() { return applying_; }

  void cancel();
  void finish();

  QelPageColumn* column() const { return column_; }

  // Escape and the window's close box: refused while listening, applying or writing serial numbers.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool mayDismiss() const;
  // The sheet goes: a survey it waits for is asked to stop.
  void leaving();
  void rebuild();
  // Redrawn later, once the change that asks for it is done.
  void rebuildSoon();
  QWidget* body(const QelReceiverAdminState& state);

  // Made before the parts, which keep a reference to it.
  QelDonglesGuideEnvironment environment_;
  bool isClosing_ = false;
  bool hasLeft_ = false;

  QLabel* titleLabel_;
  QWidget* backButton_;
  QWidget* cancelButton_;
  QelPageColumn* column_;

  QelDonglesGuideNavigation navigation_;
  QelDonglesGuideSerials serials_;
  QelDonglesGuideListening listening_;
  QelDonglesGuideProposal proposal_;
  QelDonglesGuideApplying applying_;
};
