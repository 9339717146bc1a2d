#pragma once
// The parts of a dongle's page that tell what the dongle does and let the user give it another
// job: the header's text column with the health pill, one row per job (and the Spare row) with its
// badge, title, band, description and the checkmark of the current one, the "About" rows and the
// two action rows. The planning of a change is the model's (qelPlanDongleChange); these only draw
// and report the user's choice.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/dongle_change.h"
#include "model/records/dongle.h"
#include "model/records/receiver_admin_state.h"
#include "ui/controls/row_button_style.h"
#include "ui/theme/theme.h"

class QelGroupBox;

// "Working", "Quiet", "Needs Attention", "Spare", "No Job Yet", and their colours.
std::string qelDongleHealthPillText(QelDongleHealth health);
QelThemeTint qelDongleHealthTint(QelDongleHealth health);

// Job title (title 3, bold), subtitle, health pill and status text, stacked 4 apart.
QWidget* qelDongleStatusHeader(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle,
                               QelDongleHealth health, const std::string& statusText);

// One row of the Job section: badge, title and band, description, and the amber checkmark when
// current. It stays enabled when current (choosing it then does nothing) and is disabled otherwise
// while nothing may change.
class QelDongleJobRowButton : public QelRowButton {
  Q_OBJECT

 public:
  QelDongleJobRowButton(QelDongleJobRow row, bool canChange, std::function<void()> onChoose,
                        QWidget* parent = nullptr);
  const QelDongleJobRow& row() const { return row_; }

 private:
  QelDongleJobRow row_;
};

// The "About" rows in a group box, a divider between each two.
QelGroupBox* qelDongleFactBox(const std::vector<std::pair<std::string, std::string>>& rows);
// "Rename…" and "Listen on This Dongle…" in a group box, both disabled unless `canChange`.
QelGroupBox* qelDongleActionBox(bool canChange, std::function<void()> onRename, std::function<void()> onListen);
