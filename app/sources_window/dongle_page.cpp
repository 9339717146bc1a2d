/*
 * Shows one dongle of one receiver and carries out what the user asks of it. rebuild() looks up
 * the receiver, its admin and the dongle afresh and puts up one of three faces: unplugged, waiting
 * or the dongle's own screen. A job change goes through chooseJob() and confirmChange(), a new
 * serial through startRename(), continueRename() and writeSerial(). Sending a change raises
 * isChanging_, which locks the controls through canChange(); the answer lowers it and rebuilds.
 * Answers can arrive after the page has gone, so their callbacks check a guarded pointer first.
 */
#include "app/sources_window/dongle_page.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_job_widgets.h"
#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_view.h"
#include "model/dongle_texts.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/receiver_admin_hold.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"
#include "world/world.h"

namespace qd = qel_dongles;

namespace dongle_page_detail {

QWidget* unpluggedView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("unplugged"));
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  column->addWidget(new QelSymbolView("cable.connector.slash", 44, std::nullopt, 0.4, 1.3, view), 0, Qt::AlignHCenter);
  auto* title = qd::text("Dongle Unplugged", QelTheme::titleFont());
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto* description = qd::text("It shows up again when it's plugged back in.", QelSettingsFonts::body(),
                           QelSettingsText::Tone::secondary);
  column->addWidget(description, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

QWidget* waitingView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("waiting"));
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  column->addWidget(qd::spinner(view), 0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

// Trims spaces (Zs) and tabs at both ends, never line breaks.
std::string trimmedSerial(const std::string& typed) {
  // Works on QString so that a space such as U+00A0, two bytes in UTF-8, is seen as one character.
  // " ABC " with one space at each end gives start 1 and end 4, so three characters are taken;
  // text of spaces alone leaves start equal to end and gives an empty string.
  QString text = QString::fromStdString(typed);
  auto isTrimmed = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  qsizetype start = 0, end = text.size();
  while (start < end && isTrimmed(text[start])) ++start;
  while (end > start && isTrimmed(text[end - 1])) --end;
  return text.mid(start, end - start).toStdString();
}

}  // namespace dongle_page_detail

// context_.world has to be set, as it is used at once. The admin's signals aren't connected here:
// rebuild() does that through watchAdmin(), since the admin can change while the page lives.
QelDonglePage::QelDonglePage(std::string receiverId, std::string dongleKey, QelSourcesContext context, QWidget* parent)
    : QelSourcesPage(parent),
      receiverId_(std::move(receiverId)),
      dongleKey_(std::move(dongleKey)),
      context_(std::move(context)),
      column_(new QelPageColumn(this)) {
  setObjectName(QStringLiteral("donglePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(column_);
  QelWorld& world = *context_.world;
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelDonglePage::rebuild);
  connect(&world, &QelWorld::sourceLastHeardChanged, this, &QelDonglePage::rebuild);
  rebuild();
}

QelDonglePage::~QelDonglePage() {
  // The guide is a sheet of this page; it goes with it.
  if (guide_) guide_->deleteLater();
}

std::optional<QelReceiver> QelDonglePage::receiver() const {
  return QelReceiver::find(context_.world->networkConfigs(), receiverId_);
}

// The receiver must have granted access, be connected and have no request running, and the page
// must have none of its own. isChanging_ is set before a change is sent, so it locks the controls
// from the next rebuild on.
bool QelDonglePage::canChange() const {
  return admin_ && admin_->access() == QelReceiverAdmin::Access::authorized && admin_->connection().isReady() &&
         !admin_->isBusy() && !isChanging_;
}

std::optional<QelDate> QelDonglePage::lastHeard(std::optional<QelDongleRole> job) const {
  const auto found = receiver();
  if (!found) return std::nullopt;
  return qelDongleJobLastHeard(*found, context_.world->sourceStatuses().lastHeard(), job);
}

// Moves the page's connections from the old admin to the new one. The same admin again changes
// nothing, so repeated rebuilds don't pile up connections. A null admin while connections are
// still listed goes on, so that the list is cleared.
void QelDonglePage::watchAdmin(QelReceiverAdmin* admin) {
  if (admin == admin_.data() && (admin || adminConnections_.empty())) return;
  for (const auto& connection : adminConnections_) disconnect(connection);
  adminConnections_.clear();
  admin_ = admin;
  if (!admin) return;
  for (auto signal : {&QelReceiverAdmin::connectionChanged, &QelReceiverAdmin::accessChanged,
                      &QelReceiverAdmin::receiverChanged})
    adminConnections_.push_back(connect(admin, signal, this, &QelDonglePage::rebuild));
}

// rebuild() runs often; listeners hear of a title only when it differs.
void QelDonglePage::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  Q_EMIT titleChanged();
}

void QelDonglePage::rebuild() {
  using namespace dongle_page_detail;
  const auto found = receiver();
  QelReceiverAdmin* admin = found && context_.admins ? context_.admins->admin(*found) : nullptr;
  watchAdmin(admin);
  holdingReceiverAdmin(this, admin);
  const QelReceiverAdminState::Dongle* dongle = nullptr;
  if (admin && admin->state()) dongle = admin->state()->dongle(currentKey());
  // No admin, or a state that lists no such dongle, means unplugged. An admin without a state
  // falls through to waiting, because nothing is known of the dongle yet.
  if (!admin || (admin->state() && !dongle)) {
    face_ = Face::unplugged;
    setTitle({});
    column_->setContent(unpluggedView());
    return;
  }
  if (!admin->state()) {
    face_ = Face::waiting;
    setTitle({});
    column_->setContent(waitingView());
    return;
  }
  face_ = Face::dongle;
  setTitle(dongle->serial && !dongle->serial->empty() ? qd::qs(*dongle->serial) : QStringLiteral("Dongle"));
  column_->setContent(dongleScreen(*admin->state(), *dongle));
}

QWidget* QelDonglePage::dongleScreen(const QelReceiverAdminState& state, const QelReceiverAdminState::Dongle& dongle) {
  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(26, &blocks);
  // A dongle may have no role entry, and an entry may have no role; both leave `role` empty. Only
  // a missing entry skips the settings here, the other case is turned away in settingsSection().
  const QelReceiverAdminState::Role* entry = state.role(dongle);
  const std::optional<QelDongleRole> role = entry ? entry->role : std::nullopt;
  const bool change = canChange();

  // Header.
  auto* header = new QelGroupBox;
  header->setObjectName(QStringLiteral("header"));
  auto* headerContent = new QWidget;
  auto* row = new QHBoxLayout(headerContent);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  row->addWidget(new QelDongleBadge(role, qelDongleIsSpare(state, dongle), 60), 0, Qt::AlignTop);
  const auto [health, status] = qelDongleStatus(state, dongle, lastHeard(role), context_.clock->now());
  row->addWidget(qelDongleStatusHeader(state, dongle, health, status), 1);
  if (isChanging_) {
    auto* busy = qd::spinner();
    busy->setObjectName(QStringLiteral("changingSpinner"));
    row->addWidget(busy, 0, Qt::AlignTop);
  }
  header->addWidget(headerContent);
  blocks->addWidget(header);

  // Job.
  auto* jobs = new QelGroupBox;
  jobs->setObjectName(QStringLiteral("jobs"));
  const auto rows = qelDongleJobRows(state, dongle);
  QPointer<QelDonglePage> guarded(this);
  for (const auto& jobRow : rows) {
    const auto job = jobRow.job;
    jobs->addWidget(new QelDongleJobRowButton(jobRow, change, [guarded, job] {
      if (guarded) guarded->chooseJob(job);
    }));
    // The row for no job gets no divider below, so it has to stay the last one.
    if (job) jobs->addWidget(new QelGroupDivider(58));
  }
  blocks->addWidget(new QelGroupSection(
      QStringLiteral("Job"),
      QStringLiteral("A dongle does one job. Choosing one another dongle has swaps them. The receiver's feeds for both "
                     "pause for a few seconds while it changes."),
      jobs));

  // Settings of the job.
  if (entry)
    if (QWidget* settings = settingsSection(*entry, state)) blocks->addWidget(settings);

  // About.
  std::optional<std::string> lastListen;
  if (state.lastListen) lastListen = qelDongleLastListenText(*state.lastListen, dongle.key);
  blocks->addWidget(new QelGroupSection(QStringLiteral("About"), std::nullopt,
                                        qelDongleFactBox(qelDongleFactRows(dongle, lastListen, state))));

  // Actions.
  if (admin_ && admin_->access() == QelReceiverAdmin::Access::authorized)
    blocks->addWidget(qelDongleActionBox(
        change,
        [guarded] {
          // The action box is there whenever access is granted; while a request runs it stays in
          // place and is only told, through `change`, that nothing can be changed.
          if (guarded) guarded->startRename();
        },
        [guarded] {
          if (guarded) guarded->listenOnDongle();
        }));
  return content;
}

// Builds the one setting that goes with the job. Returns null for a dongle without a job and for
// jobs not listed in the switch; the caller then adds no section.
QWidget* QelDonglePage::settingsSection(const QelReceiverAdminState::Role& role, const QelReceiverAdminState& state) {
  if (!role.role) return nullptr;
  std::string title, footer, rowTitle = "Region", key;
  std::vector<QelSettingChoice> choices;
  const auto current = [&](const std::string& setting) {
    const auto found = state.settings.find(setting);
    return found == state.settings.end() ? std::string() : found->second;
  };
  switch (*role.role) {
    case QelDongleRole::aprs:
      title = "APRS";
      footer = "APRS uses one frequency in each part of the world.";
      key = "APRS_FREQUENCY";
      choices = qelAprsFrequencyChoices(state);
      break;
    case QelDongleRole::sonde:
      title = "Weather Balloons";
      footer = "Scanning finds any balloon on 400 to 406 MHz. Watching your nearest launch site's frequency hears it "
               "from further away.";
      rowTitle = "Listen";
      key = "SONDE_FREQUENCIES";
      choices = qelSondeFrequencyChoices(state);
      break;
    case QelDongleRole::acars:
    case QelDongleRole::vdl2: {
      // Each data link row holds a name first, then the ACARS value, then the VDL2 value: a VDL2
      // dongle takes column 2, an ACARS one column 1. Rows with fewer than three entries are
      // skipped, since column 2 would lie outside them.
      const size_t column = *role.role == QelDongleRole::acars ? 1 : 2;
      key = column == 1 ? "ACARS_FREQUENCIES" : "VDL2_FREQUENCIES";
      title = role.title;
      const std::string value = current(key);
      footer = "Aircraft use different channels in each region. Listening on " +
               (value.empty() ? std::string("the receiver's own list") : value) + " MHz.";
      for (const auto& choiceRow : state.choices.datalink)
        if (choiceRow.size() >= 3) choices.push_back({choiceRow[column], choiceRow[0], std::nullopt});
      choices = qelChoicesIncludingCurrent(std::move(choices), value);
      for (auto& choice : choices) choice.detail.reset();
      break;
    }
    default: return nullptr;
  }
  const std::string value = current(key);
  auto* box = new QelGroupBox;
  auto* choiceRow = new QelSettingChoiceRow(qd::qs(rowTitle), value, std::move(choices), canChange());
  choiceRow->setObjectName(QStringLiteral("setting:") + qd::qs(key));
  QPointer<QelDonglePage> guarded(this);
  // key and value are copied, as they are locals of this call. Picking the value already in force
  // sends no request, which spares the receiver a change that alters nothing.
  connect(choiceRow, &QelSettingChoiceRow::selectionChanged, this, [guarded, key, value](const std::string& chosen) {
    if (guarded && chosen != value) guarded->chooseSetting(key, chosen);
  });
  box->addWidget(choiceRow);
  auto* section = new QelGroupSection(qd::qs(title), qd::qs(footer), box);
  section->setObjectName(QStringLiteral("jobSettings"));
  return section;
}

// ---------------------------------------------------------------------------------------------
// Requests

void QelDonglePage::chooseJob(std::optional<QelDongleRole> job) {
  // First step of a job change: plans it against the present state, keeps the plan and asks.
  // Nothing is sent until confirmChange(). With no state, or with the dongle gone since the page
  // was drawn, the click has no effect.
  if (!admin_ || !admin_->state()) return;
  const auto* dongle = admin_->state()->dongle(currentKey());
  if (!dongle) return;
  QelDongleChange change = qelPlanDongleChange(job, *dongle, *admin_->state());
  if (change.refusal) {
    showFailure(*change.refusal);
    return;
  }
  changing_ = change;
  if (changeConfirmation_) changeConfirmation_->close();
  QPointer<QelDonglePage> guarded(this);
  auto* box = qd::alert(this, QStringLiteral("changeConfirmation"), qd::qs(change.question), qd::qs(change.message));
  box->setIcon(QMessageBox::Question);
  QPushButton* confirm = box->addButton(qd::qs(change.action), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // Return then cancels, so a job is changed only by choosing the action itself.
  box->setDefaultButton(QMessageBox::Cancel);
  // However the dialog goes, the change it asked about goes with it.
  connect(box, &QMessageBox::finished, this, [guarded, box, confirm] {
    // A box that has been replaced, or closed by confirmChange(), is no longer the current one,
    // and its ending must not touch the plan.
    if (!guarded || guarded->changeConfirmation_ != box) return;
    // Cleared before confirmChange(), which would otherwise close the very box that is finishing.
    guarded->changeConfirmation_ = nullptr;
    if (box->clickedButton() == confirm) guarded->confirmChange();
    guarded->changing_.reset();
  });
  changeConfirmation_ = box;
  box->open();
}

void QelDonglePage::confirmChange() {
  if (!changing_ || !admin_) return;
  // The plan is taken out as it is used, so a second call finds none and the change is sent once.
  const QelDongleChange change = *std::exchange(changing_, std::nullopt);
  if (auto* box = changeConfirmation_.data()) {
    changeConfirmation_ = nullptr;
    box->close();
  }
  isChanging_ = true;
  QPointer<QelDonglePage> guarded(this);
  // Success and failure both lower isChanging_ and rebuild; if one path skipped this, canChange()
  // would stay false and the page would stay locked.
  admin_->assign(change.jobs, change.unpin, [guarded](std::optional<QelReceiverAdminError> error) {
    if (!guarded) return;
    if (error) guarded->showFailure(error->localizedDescription());
    guarded->isChanging_ = false;
    guarded->rebuild();
  });
  rebuild();
}

void QelDonglePage::startRename() {
  if (!admin_ || !admin_->state()) return;
  const auto* dongle = admin_->state()->dongle(currentKey());
  if (!dongle) return;
  newSerial_ = dongle->serial.value_or(std::string());
  if (renameDialog_) renameDialog_->close();
  auto* dialog = new QInputDialog(this);
  dialog->setObjectName(QStringLiteral("renameDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(QStringLiteral("Rename Dongle"));
  dialog->setLabelText(QStringLiteral("Rename Dongle\n\nA dongle is known by its serial number. Use up to 16 letters, "
                                      "digits, - and _, such as ADSB or ATTIC-AIS."));
  dialog->setTextValue(qd::qs(newSerial_));
  dialog->setOkButtonText(QStringLiteral("Continue"));
  dialog->setCancelButtonText(QStringLiteral("Cancel"));
  // QInputDialog offers no placeholder setter, so its line edit is looked up among its children.
  if (auto* field = dialog->findChild<QLineEdit*>()) field->setPlaceholderText(QStringLiteral("Serial number"));
  QPointer<QelDonglePage> guarded(this);
  connect(dialog, &QInputDialog::textValueSelected, this, [guarded](const QString& typed) {
    // After the alert has gone, so that what it sets up is shown over the page.
    QMetaObject::invokeMethod(
        guarded, [guarded, typed] {
          if (guarded) guarded->continueRename(typed.toStdString());
        },
        Qt::QueuedConnection);
  });
  renameDialog_ = dialog;
  dialog->open();
}

// Second step of a rename: cleans and checks the typed text, then asks before anything is written.
// The state is read again because it may have changed while the dialog was open.
void QelDonglePage::continueRename(const std::string& typed) {
  using namespace dongle_page_detail;
  if (renameDialog_) renameDialog_->close();
  newSerial_ = trimmedSerial(typed);
  if (!admin_ || !admin_->state()) return;
  const auto& state = *admin_->state();
  const auto* dongle = state.dongle(currentKey());
  if (!dongle) return;
  // Typing the present serial again ends quietly. This comes before the format check, so a dongle
  // whose existing serial breaks the rules isn't complained about when left as it is.
  if (dongle->serial && *dongle->serial == newSerial_) return;
  if (!qelIsValidSerialNumber(newSerial_)) {
    showFailure("A serial number is 1 to 16 letters, digits, - and _.");
    return;
  }
  // Serials have to differ within one receiver because dongles are told apart by them. The
  // dongle's own entry is skipped by key.
  for (const auto& other : state.dongles)
    if (other.key != dongle->key && other.serial == newSerial_) {
      showFailure("Another dongle on this receiver already has serial number " + newSerial_ + ".");
      return;
    }
  if (renameConfirmation_) renameConfirmation_->close();
  auto* box = qd::alert(this, QStringLiteral("renameConfirmation"), qd::qs("Write " + newSerial_ + " into the dongle?"),
                    QStringLiteral("The serial number is stored in the dongle itself, so it keeps it on any receiver. "
                                   "The feeds pause for a moment while it's written."));
  box->setIcon(QMessageBox::Question);
  QPushButton* write = box->addButton(QStringLiteral("Write Serial Number"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Cancel);
  QPointer<QelDonglePage> guarded(this);
  // Tied to the write button itself, so Cancel, Escape or closing the box writes nothing.
  connect(write, &QPushButton::clicked, this, [guarded] {
    if (guarded) guarded->writeSerial();
  });
  renameConfirmation_ = box;
  box->open();
}

void QelDonglePage::writeSerial() {
  if (renameConfirmation_) renameConfirmation_->close();
  if (!admin_) return;
  // A copy, so that the answer below falls back on the serial that was sent even if newSerial_ has
  // changed by then.
  const std::string serial = newSerial_;
  const std::string dongleKey = currentKey();
  isChanging_ = true;
  QPointer<QelDonglePage> guarded(this);
  admin_->writeSerial(serial, dongleKey, [guarded, serial](std::variant<QelReceiverAdmin::SerialWritten, QelReceiverAdminError> result) {
    if (!guarded) return;
    if (const auto* error = std::get_if<QelReceiverAdminError>(&result)) {
      guarded->showFailure(error->localizedDescription());
    } else {
      const auto& written = std::get<QelReceiverAdmin::SerialWritten>(result);
      // From now on the dongle is the one the box lists under the key it reported.
      guarded->key_ = written.key.value_or(serial);
      if (written.replug) {
        if (guarded->replugAlert_) guarded->replugAlert_->close();
        auto* box = qd::alert(guarded, QStringLiteral("replugAlert"), QStringLiteral("Unplug the Dongle and Plug It In Again"),
                          QStringLiteral("Its new serial number is written, but the receiver couldn't reset it to read "
                                         "it. It reads it when it's plugged in again, or when the receiver restarts."));
        box->addButton(QMessageBox::Ok);
        guarded->replugAlert_ = box;
        box->open();
      }
    }
    // After a success key_ is already the new one. rebuild() looks the dongle up by it, and with
    // the old key a renamed dongle would show as unplugged.
    guarded->isChanging_ = false;
    guarded->rebuild();
  });
  rebuild();
}

// Sent without a question, unlike a job or a serial. The admin is looked up anew through the
// receiver instead of taken from admin_, so a receiver that has gone ends it here.
void QelDonglePage::chooseSetting(const std::string& key, const std::string& value) {
  const auto found = receiver();
  QelReceiverAdmin* admin = found && context_.admins ? context_.admins->admin(*found) : nullptr;
  if (!admin) return;
  isChanging_ = true;
  QPointer<QelDonglePage> guarded(this);
  admin->changeSettings({{key, value}}, [guarded](std::optional<QelReceiverAdminError> error) {
    if (!guarded) return;
    if (error) guarded->showFailure(error->localizedDescription());
    guarded->isChanging_ = false;
    guarded->rebuild();
  });
  // Rebuilding now would delete the menu that emitted the choice.
  QMetaObject::invokeMethod(this, &QelDonglePage::rebuild, Qt::QueuedConnection);
}

// Opens the guide to listen on this dongle alone, replacing one still there. listening_ holds the
// mode while the guide is up and is emptied when it finishes, whichever way.
void QelDonglePage::listenOnDongle() {
  if (!admin_ || !context_.world) return;
  listening_ = QelSetUpDonglesMode::listen(std::vector<std::string>{currentKey()});
  if (guide_) guide_->deleteLater();
  auto* guide = new QelSetUpDonglesView(receiverId_, *admin_, *listening_, *context_.world, this);
  QPointer<QelDonglePage> guarded(this);
  connect(guide, &QDialog::finished, this, [guarded] {
    if (guarded) guarded->listening_.reset();
  });
  guide_ = guide;
  guide->open();
}

void QelDonglePage::showFailure(const std::string& text) {
  qd::showFailure(this, text, failure_, failureAlert_);
}

// Queued so that the content isn't replaced in the middle of the event.
void QelDonglePage::changeEvent(QEvent* event) {
  QelSourcesPage::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
