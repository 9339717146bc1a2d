/*
 * Puts the proposal into effect: it looks for pinned dongles, asks about them if there are some,
 * then sends the job assignments and, once those are accepted, the changed settings. The second
 * request is made in the reply to the first, so a failed assignment leaves the settings unsent.
 * Progress is held in isApplying_, applyError_ and applied_, which doneStep() tests in that order
 * to draw a spinner, an error card or the list of jobs. apply() sets them and asks the guide to
 * redraw after each change.
 */
#include "app/dongles/set_up_dongles_applying.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_rows.h"
#include "app/dongles/set_up_dongles_texts.h"
#include "app/dongles/set_up_dongles_environment.h"
#include "app/dongles/set_up_dongles_navigation.h"
#include "app/dongles/set_up_dongles_proposal.h"
#include "common/display_locale.h"
#include "model/dongle_change.h"
#include "model/dongle_texts.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"
#include "world/world.h"

using namespace qel_dongles;
using namespace qel_set_up_dongles;
using Step = QelSetUpDonglesStep;
using Applied = QelSetUpDonglesApplied;

// The pins are looked up anew at each call, so Try Again after a failure asks once more if the
// state still shows pins that the proposal overrides.
void QelDonglesGuideApplying::applyOrConfirm() {
  const auto* state = guide_.state();
  const auto& setup = guide_.proposal->setup();
  if (!setup || !state) return;
  if (setup->overriddenPins(*state).empty()) apply(false);
  else askToUnpin();
}

// Exactly one title gives the singular "the dongle for"; two or more, or none for want of a
// proposal or state, give "the dongles for".
std::pair<std::string, std::string> QelDonglesGuideApplying::unpinQuestion() const {
  std::vector<std::string> titles;
  const auto& setup = guide_.proposal->setup();
  if (setup && guide_.state())
    for (const auto& role : setup->overriddenPins(*guide_.state())) titles.push_back(role.title);
  const std::string list = qelListText(titles);
  return {(titles.size() == 1 ? "Let Tolvane choose the dongle for " : "Let Tolvane choose the dongles for ") + list + "?",
          "tolvane.conf names the dongle for " + list + ". Tolvane will choose it from now on, as you've set it up here."};
}

void QelDonglesGuideApplying::askToUnpin() {
  // Closing the earlier box fires its finished handler, which clears the pointer and applies
  // nothing, as its accept button wasn't clicked.
  if (unpinQuestion_) unpinQuestion_->close();
  const auto [title, message] = unpinQuestion();
  auto* box = alert(guide_.sheet, QStringLiteral("unpinQuestion"), qs(title), qs(message));
  box->setIcon(QMessageBox::Question);
  QPushButton* use = box->addButton(QStringLiteral("Use These Jobs"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // The handler acts only for the box that unpinQuestion_ still holds. It clears the pointer
  // before apply(true), so that apply() doesn't try to close a box that is already finishing.
  QObject::connect(box, &QMessageBox::finished, guide_.sheet, [this, box, use] {
    if (unpinQuestion_ != box) return;
    unpinQuestion_ = nullptr;
    if (box->clickedButton() == use) apply(true);
  });
  // Stored before the box opens, because the finished handler compares against it.
  unpinQuestion_ = box;
  box->open();
}

void QelDonglesGuideApplying::apply(bool unpin) {
  // The pointer is cleared before close(), so the box's handler finds itself no longer current and
  // can't start a second apply.
  if (auto* box = unpinQuestion_.data()) {
    unpinQuestion_ = nullptr;
    box->close();
  }
  const auto* current = guide_.state();
  const auto& setup = guide_.proposal->setup();
  if (!setup || !current || !guide_.admin) return;
  guide_.navigation->goTo(Step::done);
  // An earlier error or result is dropped here, so a retry shows the spinner again. The flag also
  // turns Cancel off, through isCancelEnabled().
  isApplying_ = true;
  applyError_.reset();
  applied_.reset();

  // Copies: what arrives while applying changes nothing of this set-up. The dongles are those the
  // receiver lists now, so one plugged in during the guide gets the job it was given.
  const QelReceiverAdminState state = *current;
  QelDongleSetup proposal = *setup;
  proposal.keys.clear();
  for (const auto& dongle : state.dongles) proposal.keys.push_back(dongle.key);

  // The replies may come after the sheet, the client or the world has gone. Members of this object
  // may be touched in them only after the sheet has been checked; the rest works on captured
  // copies.
  QPointer<QWidget> sheet(guide_.sheet);
  QPointer<QelReceiverAdmin> admin(guide_.admin);
  QPointer<QelWorld> world(guide_.world);
  const std::string receiverId = guide_.receiverId;
  auto fail = [this, sheet](const QelReceiverAdminError& error) {
    if (!sheet) return;
    applyError_ = error.localizedDescription();
    isApplying_ = false;
    guide_.rebuild();
  };
  guide_.admin->assign(proposal.assignments(), unpin, [=, this](std::optional<QelReceiverAdminError> error) {
    if (error) return fail(*error);
    // The client went away between the two requests. The assignments stay in force, and the step
    // reports a lost connection.
    if (!admin) return fail(QelReceiverAdminError::disconnected());
    // There is no shortcut for unchanged settings: this reply is what finishes the step. Changes
    // are measured against the state copied at the start.
    admin->changeSettings(proposal.changedSettings(state), [=, this](std::optional<QelReceiverAdminError> error) {
      if (error) return fail(*error);
      Applied applied;
      // Without the world or the configured receiver, feeds keeps its default value and the jobs
      // are still listed.
      if (world)
        if (const auto receiver = QelReceiver::find(world->networkConfigs(), receiverId))
          applied.feeds = world->sourceEdits().enableReceiverFeeds(proposal.feedPorts(state), *receiver);
      for (const auto& dongle : state.dongles) {
        Applied::Job job;
        const auto held = proposal.jobs.find(dongle.key);
        if (held != proposal.jobs.end()) job.role = held->second;
        // A serial serves as the name only if it isn't empty and no other dongle has it: with A1,
        // A1 and B2, the first two get their labels and the third is called B2. Comparing
        // addresses keeps a dongle from counting as its own duplicate.
        bool uniqueSerial = dongle.serial && !dongle.serial->empty();
        for (const auto& other : state.dongles)
          if (&other != &dongle && other.serial == dongle.serial) uniqueSerial = false;
        job.name = uniqueSerial ? *dongle.serial : qelCapitalizedFirst(qelDongleLabel(state, dongle.key));
        // A dongle without a role, such as one the proposal's jobs don't mention, is a spare.
        // Otherwise the title from the state wins over the built-in short name.
        if (!job.role) job.job = "Spare";
        else if (const auto* entry = state.role(job.role)) job.job = entry->title;
        else job.job = qelDongleRoleShortName(*job.role);
        applied.jobs.push_back(std::move(job));
      }
      // What went through is kept in the sources even when the guide has closed meanwhile.
      if (!sheet) return;
      applied_ = std::move(applied);
      isApplying_ = false;
      guide_.rebuild();
    });
  });
  guide_.rebuild();
}

QWidget* QelDonglesGuideApplying::doneStep() {
  if (isApplying_) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("applying"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(12);
    column->addWidget(spinner(), 0, Qt::AlignHCenter);
    auto* label = text("Setting up " + guide_.receiverName() + "\u2026", QelTheme::headlineFont());
    label->setObjectName(QStringLiteral("applyingText"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    return widget;
  }
  if (applyError_) return errorCard(guide_.palette(), "Couldn't Set Up the Dongles", *applyError_);
  // Nothing has been applied or has failed yet; an empty widget spares the caller a null.
  if (!applied_) return new QWidget;
  QVBoxLayout* column = nullptr;
  QWidget* step = stepColumn(&column);
  auto* header = new QelGroupBox;
  header->setObjectName(QStringLiteral("doneHeader"));
  auto* headerContent = new QWidget;
  auto* headerColumn = new QVBoxLayout(headerContent);
  headerColumn->setContentsMargins(20, 22, 20, 22);
  headerColumn->setSpacing(10);
  headerColumn->addWidget(new QelSymbolView("checkmark.circle.fill", 44, kGreen), 0, Qt::AlignHCenter);
  QFont bold = QelTheme::titleFont();
  auto* title = text(guide_.receiverName() + " Is Set Up", bold);
  title->setObjectName(QStringLiteral("doneTitle"));
  headerColumn->addWidget(title, 0, Qt::AlignHCenter);
  headerColumn->addWidget(text("The receiver is starting its feeds again with the new jobs. They're back within a few seconds.",
                               QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary));
  header->addWidget(headerContent);
  column->addWidget(header);
  std::vector<QWidget*> rows;
  // One row per dongle, spares included, in the order the receiver listed them when applying
  // began.
  for (const auto& job : applied_->jobs) {
    auto* name = text(job.name, QelTheme::headlineFont());
    name->setObjectName(QStringLiteral("name"));
    name->setWrapping(false);
    auto* jobText = text(job.job, QelSettingsFonts::subheadline(), QelSettingsText::Tone::secondary);
    jobText->setObjectName(QStringLiteral("job"));
    jobText->setWrapping(false);
    QWidget* row = listRow(new QelDongleBadge(job.role, true, 32), name, jobText);
    row->setObjectName(QStringLiteral("appliedJob"));
    rows.push_back(row);
  }
  auto* section = new QelGroupSection(QStringLiteral("Jobs"), qs(qelAppliedFeedsText(applied_->feeds)), rowsBox(rows, 62));
  section->setObjectName(QStringLiteral("appliedJobs"));
  column->addWidget(section);
  column->addStretch(1);
  return step;
}
