/*
 * Builds the parts of a dongle's page from model values and reports the user's clicks through
 * callbacks. The free functions return new widgets without a parent, so the caller must put them
 * into a layout or own them some other way. What they show is fixed when they are built; a changed
 * state needs new widgets. The job row is a class because its click handler goes on using the
 * row's data.
 */
#include "app/dongles/dongle_job_widgets.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "model/dongle_texts.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/status_pill.h"
#include "ui/controls/symbol_view.h"

using namespace qel_dongles;

std::string qelDongleHealthPillText(QelDongleHealth health) {
  switch (health) {
    case QelDongleHealth::good: return "Working";
    case QelDongleHealth::caution: return "Quiet";
    case QelDongleHealth::bad: return "Needs Attention";
    case QelDongleHealth::idle: return "Spare";
    case QelDongleHealth::unassigned: return "No Job Yet";
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a new health value has no text here.
  return {};
}

QelThemeTint qelDongleHealthTint(QelDongleHealth health) {
  switch (health) {
    case QelDongleHealth::good: return kGreen;
    // Quiet and No Job Yet share orange, so only the pill's words tell them apart.
    case QelDongleHealth::caution:
    case QelDongleHealth::unassigned: return kOrange;
    case QelDongleHealth::bad: return kRed;
    case QelDongleHealth::idle: return kGrey;
  }
  return kGrey;
}

QWidget* qelDongleStatusHeader(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle,
                               QelDongleHealth health, const std::string& statusText) {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("statusHeader"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* title = text(qelDongleJobTitle(state, dongle), QelTheme::titleFont());
  title->setObjectName(QStringLiteral("jobTitle"));
  title->setLineLimit(2);
  layout->addWidget(title);
  auto* subtitle = text(dongle.subtitle(), QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  subtitle->setWrapping(false);
  layout->addWidget(subtitle);
  layout->addSpacing(2);
  // The pill takes a finished colour, so the tint is resolved here. The column has no parent yet,
  // so its palette is the application's.
  auto* pill = new QelStatusPill(qs(qelDongleHealthPillText(health)), qelDongleHealthTint(health).resolved(column->palette()));
  pill->setObjectName(QStringLiteral("healthPill"));
  // Without the alignment the layout would stretch the pill across the whole column.
  layout->addWidget(pill, 0, Qt::AlignLeft);
  auto* status = text(statusText, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  status->setObjectName(QStringLiteral("statusText"));
  layout->addWidget(status);
  return column;
}

QelDongleJobRowButton::QelDongleJobRowButton(QelDongleJobRow row, bool canChange, std::function<void()> onChoose,
                                             QWidget* parent)
    : QelRowButton(parent), row_(std::move(row)) {
  // The parameter row was moved from in the initialiser list, so the body reads row_ throughout. A
  // row without a job is the Spare one and is named job:spare.
  setObjectName(QStringLiteral("job:") + (row_.job ? qs(qelToString(*row_.job)) : QStringLiteral("spare")));
  contentLayout()->setContentsMargins(14, 11, 14, 11);
  contentLayout()->setSpacing(12);
  addWidget(new QelDongleBadge(row_.job, true, 32));
  auto* texts = new QWidget;
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(6);
  // Qualified because inside this class a plain text would find QAbstractButton::text() first.
  titleLine->addWidget(qel_dongles::text(row_.title, QelTheme::headlineFont()), 0, Qt::AlignBaseline);
  if (!row_.band.empty()) {
    auto* band = qel_dongles::text(row_.band, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
    band->setOpacity(0.35);  // tertiary
    titleLine->addWidget(band, 0, Qt::AlignBaseline);
  }
  // Takes up the spare width, so the band stays beside the title instead of drifting to the right.
  titleLine->addStretch(1);
  column->addLayout(titleLine);
  auto* description = qel_dongles::text(row_.description, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
  description->setObjectName(QStringLiteral("description"));
  column->addWidget(description);
  // The stretch gives the texts all the remaining width, which puts the checkmark at the far edge.
  addWidget(texts, 1);
  if (row_.isCurrent) {
    auto* check = new QelSymbolView("checkmark", 15, kAmber);
    check->setObjectName(QStringLiteral("checkmark"));
    addWidget(check);
  }
  setEnabled(canChange || row_.isCurrent);
  setAccessibleName(qs(row_.title));
  // The state is also given in words, so a screen reader does not depend on the symbol.
  if (row_.isCurrent) setAccessibleDescription(QStringLiteral("Selected"));
  connect(this, &QAbstractButton::clicked, this, [this, onChoose = std::move(onChoose)] {
    // The current row stays enabled and still emits clicked, so the choice is stopped here; an
    // empty onChoose is accepted too. row_ is not changed after construction, so a new current job
    // needs new rows.
    if (!row_.isCurrent && onChoose) onChoose();
  });
}

QelGroupBox* qelDongleFactBox(const std::vector<std::pair<std::string, std::string>>& rows) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("facts"));
  for (size_t i = 0; i < rows.size(); ++i) {
    // Skipped for the first row, so three rows get two dividers and an empty list gives an empty
    // box.
    if (i) box->addWidget(new QelGroupDivider(14));
    auto* row = new QelGroupValueRow(qs(rows[i].first), qs(rows[i].second));
    // The name comes from the label: two rows with the same label would share it, and findChild()
    // would return just one of them.
    row->setObjectName(qs("fact:" + rows[i].first));
    box->addWidget(row);
  }
  return box;
}

// canChange is read once, while building. Both callbacks are handed over even when it is false, so
// disabling the rows is what holds them back.
QelGroupBox* qelDongleActionBox(bool canChange, std::function<void()> onRename, std::function<void()> onListen) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("actions"));
  auto* rename = new QelGroupActionRow(QStringLiteral("Rename\u2026"), "pencil", std::nullopt, std::move(onRename));
  rename->setObjectName(QStringLiteral("rename"));
  rename->setEnabled(canChange);
  box->addWidget(rename);
  box->addWidget(new QelGroupDivider(14));
  auto* listen = new QelGroupActionRow(QStringLiteral("Listen on This Dongle\u2026"), "waveform", std::nullopt,
                                       std::move(onListen));
  listen->setObjectName(QStringLiteral("listenOnDongle"));
  listen->setEnabled(canChange);
  box->addWidget(listen);
  return box;
}
