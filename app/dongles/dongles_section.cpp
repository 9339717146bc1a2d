/*
 * Draws the dongles group of a receiver's page from the state its administration client currently
 * holds, and runs the actions offered there. rebuild() is the single path from data to screen:
 * signals of the client and the world, a palette change and a serial write lead to it, and it
 * makes a new section from footerText(), content() and accessory() in place of the old one.
 * Controls in the section call the actions at the end, which open dialogs or send requests.
 * Dialogs and the serial-writing flag live outside the section, so replacing it leaves them alone.
 */
#include "app/dongles/dongles_section.h"

#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <set>

#include "app/dongles/dongle_widgets.h"
#include "app/dongles/set_up_dongles_view.h"
#include "model/dongle_texts.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/copyable_command.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/dongle_status_line.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/symbol_view.h"
#include "world/world.h"

using namespace qel_dongles;
using Case = QelReceiverAdmin::Connection::Case;
using Access = QelReceiverAdmin::Access;

// The client and the world are kept as guarded pointers because either may be destroyed before
// this widget; the methods test them before use. The receiver is a copy, used for its id and as a
// fallback by currentReceiver().
QelDonglesSection::QelDonglesSection(QelReceiver receiver, QelReceiverAdmin& admin, QelWorld& world,
                                     Environment environment, QWidget* parent)
    : QWidget(parent),
      receiver_(std::move(receiver)),
      admin_(&admin),
      world_(&world),
      environment_(std::move(environment)),
      layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("donglesSection"));
  layout_->setContentsMargins(0, 0, 0, 0);
  // The stretch goes in first and rebuild() inserts the section at index 0, so the section stays
  // at the top and spare height falls below it.
  layout_->addStretch(1);
  // The four signals share one slot, so the section is drawn anew as a whole and no part has to be
  // patched for a particular change.
  for (auto signal : {&QelReceiverAdmin::connectionChanged, &QelReceiverAdmin::accessChanged,
                      &QelReceiverAdmin::receiverChanged, &QelReceiverAdmin::problemChanged})
    connect(&admin, signal, this, &QelDonglesSection::rebuild);
  // The status lines depend on when data was last heard, which the world knows and the
  // administration client does not report through the signals above.
  connect(&world, &QelWorld::sourceLastHeardChanged, this, &QelDonglesSection::rebuild);
  // A changed configuration can carry a new name for the receiver, which the texts quote.
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelDonglesSection::rebuild);
  rebuild();
}

QelDonglesSection::~QelDonglesSection() {
  if (guide_) guide_->deleteLater();
}

// Looks the receiver up by id in the world's configurations, so a rename shows at the next
// rebuild. The copy from the constructor is used when the world is gone or no longer lists that
// id.
QelReceiver QelDonglesSection::currentReceiver() const {
  if (world_)
    if (auto found = QelReceiver::find(world_->networkConfigs(), receiver_.id)) return *found;
  return receiver_;
}

std::string QelDonglesSection::receiverName() const { return currentReceiver().name; }

// Needs both the authorization and a ready connection. It decides whether rows are buttons and
// whether the guide's entries appear, and openDongle() asks it again at the click.
bool QelDonglesSection::canManage() const {
  return admin_ && admin_->access() == Access::authorized && admin_->connection().isReady();
}

// Leaves out the access, unlike canManage(): content() adds the problem cards only when access is
// authorized, so here only a busy client or a connection that isn't ready disables them.
bool QelDonglesSection::cardsEnabled() const {
  return admin_ && !admin_->isBusy() && admin_->connection().isReady();
}

// The order of the tests sets the priority: without a state there is no footer, a missing
// authorization comes next, and the hint on telling equal dongles apart is given only to someone
// who may act on it.
std::optional<std::string> QelDonglesSection::footerText() const {
  if (!admin_ || admin_->connection().value == Case::unsupported || !admin_->state()) return std::nullopt;
  if (admin_->access() != Access::authorized)
    return "You can see the dongles, but changing them needs " + receiverName() + "'s admin code.";
  if (admin_->state()->hasProblem("duplicate-serials"))
    return "Each dongle does one job. Dongles that look the same can be told apart by unplugging one: its row goes "
           "away, and comes back when it's plugged in again.";
  return "Each dongle does one job. Choose one to change its job, rename it or listen on it.";
}

// Empty when nothing is going on, which leaves the busy line out of the list. The section's own
// flag counts as well as the reported state, so the line appears as soon as a write is asked for,
// before the box has reported itself busy.
std::optional<std::string> QelDonglesSection::busyText() const {
  if (!admin_ || !admin_->state()) return std::nullopt;
  const auto& state = *admin_->state();
  if (!state.busy && !isWritingSerials_) return std::nullopt;
  if (isWritingSerials_ || qelReceiverBusyVerb(state) == "writes serial numbers")
    return "Writing serial numbers. The feeds are paused for a moment.";
  return receiverName() + " is listening on its dongles. Its feeds are paused until it's done.";
}

// Builds the whole new section before touching the old one. When the client is gone it returns at
// once and the last section stays on screen.
void QelDonglesSection::rebuild() {
  if (!admin_) return;
  const QelReceiver receiver = currentReceiver();
  const auto footer = footerText();
  auto* section = new QelGroupSection(QStringLiteral("Dongles"), footer ? std::optional(qs(*footer)) : std::nullopt,
                                      content(receiver), accessory());
  if (section_) {
    layout_->removeWidget(section_);
    section_->hide();
    // A control of the old section may be what set the rebuild off.
    section_->deleteLater();
  }
  // Index 0 keeps the new section above the stretch added by the constructor.
  section_ = section;
  layout_->insertWidget(0, section_);
}

// The mark in the section's header for a connection that is being restored while an earlier state
// is still shown. Without a state it returns null, because content() then shows a waiting line
// that says the same.
QWidget* QelDonglesSection::accessory() const {
  if (!admin_->state()) return nullptr;
  switch (admin_->connection().value) {
    case Case::connecting: {
      auto* busy = spinner();
      busy->setObjectName(QStringLiteral("connectingSpinner"));
      return busy;
    }
    case Case::retrying: {
      QFont font = QelSettingsFonts::sectionTitle();
      auto* label = tintedText("Reconnecting\u2026", font, kOrange);
      label->setObjectName(QStringLiteral("reconnecting"));
      label->setWrapping(false);
      return label;
    }
    default: return nullptr;
  }
}

// Picks one of three bodies, in this order: the update card, the waiting line, or the cards with
// the list. The unsupported case is tested first, so a state still held from earlier is not listed
// for a box that can't be administered.
QWidget* QelDonglesSection::content(const QelReceiver& receiver) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto& connection = admin_->connection();
  if (connection.value == Case::unsupported) {
    column->addWidget(updateCard());
    return content;
  }
  // Nothing has been reported yet, so there is no list to show. A retrying connection gets a
  // warning with its reason, if it has one; any other case gets the spinner and the question.
  if (!admin_->state()) {
    auto* box = new QelGroupBox;
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("waitingLine"));
    auto* row = paddedRow(line, 10);
    if (connection.value == Case::retrying) {
      row->addWidget(new QelSymbolView("exclamationmark.triangle.fill", 15, kOrange), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto* title = text("Can't reach " + receiver.name, QelSettingsFonts::body());
      title->setObjectName(QStringLiteral("waitingTitle"));
      texts->addWidget(title);
      auto* retry = text(connection.text ? "Retrying \u00b7 " + *connection.text : "Retrying\u2026",
                         QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
      retry->setObjectName(QStringLiteral("waitingDetail"));
      // The reason comes from the connection and can be long, so it is held to two lines.
      retry->setLineLimit(2);
      texts->addWidget(retry);
      row->addLayout(texts, 1);
    } else {
      row->addWidget(spinner(), 0, Qt::AlignVCenter);
      auto* asking = text("Asking " + receiver.name + " about its dongles\u2026", QelSettingsFonts::body(),
                          QelSettingsText::Tone::secondary);
      asking->setObjectName(QStringLiteral("waitingTitle"));
      row->addWidget(asking, 1);
    }
    box->addWidget(line);
    column->addWidget(box);
    return content;
  }
  const auto& state = *admin_->state();
  const Access access = admin_->access();
  // The access card and the problem cards exclude each other, since the fixes need authorization.
  // For any other access value the list stands alone.
  if (access == Access::locked || access == Access::codeChanged) column->addWidget(accessCard());
  else if (access == Access::authorized) column->addWidget(problemCards(state));
  column->addWidget(dongleList(receiver, state));
  return content;
}

// The title depends only on whether the code changed, while the message prefers the client's own
// account of the access problem and falls back to one of two fixed texts.
QWidget* QelDonglesSection::accessCard() const {
  const bool changed = admin_->access() == Access::codeChanged;
  const std::string name = receiverName();
  std::string message;
  if (admin_->accessProblem()) message = *admin_->accessProblem();
  else if (changed)
    message = name + "'s admin code was reset since this device last used it. Enter the new one to manage its "
                     "dongles here.";
  else message = "Another device set up " + name + ". Enter its admin code to manage the dongles here too.";
  auto* button = new QelCapsuleButton(QStringLiteral("Enter Admin Code\u2026"), std::string(),
                                      QelCapsuleButtonStyle::Prominence::primary);
  button->setObjectName(QStringLiteral("enterCode"));
  // The method is const but enterCode() is not, hence the cast. The connection below has the
  // button as its context, so it ends with this card when a rebuild drops it.
  QPointer<QelDonglesSection> guarded(const_cast<QelDonglesSection*>(this));
  connect(button, &QAbstractButton::clicked, button, [guarded] {
    if (guarded) guarded->enterCode();
  });
  auto* box = card("lock.fill", kAmber.resolved(palette()),
                   changed ? "The Admin Code Has Changed" : "Managed from Another Device", message, button);
  box->setObjectName(QStringLiteral("accessCard"));
  return box;
}

// Makes the card without a widget below and then adds the command to the card's own column, so it
// isn't indented to the texts. This relies on card() placing a widget with a vertical layout first
// in its box; with another kind of layout the command would be left out. Without a command, the
// message asks for an update in general words.
QWidget* QelDonglesSection::updateCard() const {
  const std::string& installCommand = environment_.installCommand;
  auto* box = card("arrow.down.circle", kBlue.resolved(palette()), "Update the Receiver to Manage Its Dongles Here",
                   // A refused admin port says nothing of what the box runs: it may be an older
                   // receiver of ours or another maker's server.
                   receiverName() + " can't be administered from Tolvane: it has no administration service. " +
                       "If it runs an older version of Tolvane's receiver, " +
                       (installCommand.empty() ? std::string("update it to manage its dongles here")
                                               : std::string("run this on it to update")) +
                       "; its settings and feeds stay as they are.");
  box->setObjectName(QStringLiteral("updateCard"));
  // The command goes under the tile's row, full width.
  if (!installCommand.empty())
    if (auto* inner = box->contentLayout()->itemAt(0)->widget())
      if (auto* column = qobject_cast<QVBoxLayout*>(inner->layout()))
        column->addWidget(new QelCopyableCommand(QString::fromStdString(installCommand)));
  return box;
}

// Turns the problems derived from the state into views, in the order they are given. A problem
// whose fix is none keeps an empty title and an empty callback.
QWidget* QelDonglesSection::problemCards(const QelReceiverAdminState& state) {
  auto* cards = new QWidget;
  cards->setObjectName(QStringLiteral("problemCards"));
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Chooses the wording for several dongles or for one; the action behind the button is the same.
  const bool duplicates = state.hasProblem("duplicate-serials");
  QPointer<QelDonglesSection> guarded(this);
  for (const auto& problem : qelDongleProblemCards(state)) {
    std::optional<QString> fixTitle;
    std::function<void()> onFix;
    switch (problem.fix) {
      case QelDongleProblemCard::Fix::giveSerials:
        fixTitle = duplicates ? QStringLiteral("Give Them Their Own Serial Numbers")
                              : QStringLiteral("Give It Its Own Serial Number");
        onFix = [guarded] {
          if (guarded) guarded->confirmSerials();
        };
        break;
      case QelDongleProblemCard::Fix::setUp:
        fixTitle = QStringLiteral("Set Up Dongles\u2026");
        onFix = [guarded] {
          if (guarded) guarded->openGuide(QelSetUpDonglesMode::setUp());
        };
        break;
      case QelDongleProblemCard::Fix::listen:
        fixTitle = QStringLiteral("Listen Again\u2026");
        onFix = [guarded] {
          if (guarded) guarded->openGuide(QelSetUpDonglesMode::listen());
        };
        break;
      case QelDongleProblemCard::Fix::update:
        fixTitle = QStringLiteral("Update the Receiver\u2026");
        onFix = [guarded] {
          if (guarded) guarded->showUpdate();
        };
        break;
      case QelDongleProblemCard::Fix::none: break;
    }
    // Only the serial number card shows work in progress; the flag is set by writeSerials() and
    // cleared when the answer arrives.
    const bool working = problem.fix == QelDongleProblemCard::Fix::giveSerials && isWritingSerials_;
    auto* view = new QelDongleProblemView(problem, fixTitle, working, cardsEnabled(), std::move(onFix));
    // The id makes the name unique per problem: an id of x gives "card:x".
    view->setObjectName(qs("card:" + problem.id));
    column->addWidget(view);
  }
  return cards;
}

// Stacks the busy line, the dongles and the guide's entries in one box, with dividers between
// them. An empty list still gets a line of its own, so the box is never blank.
QWidget* QelDonglesSection::dongleList(const QelReceiver& receiver, const QelReceiverAdminState& state) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("dongleList"));
  if (const auto busy = busyText()) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("busyLine"));
    auto* row = paddedRow(line, 10);
    row->addWidget(spinner(), 0, Qt::AlignVCenter);
    auto* label = text(*busy, QelSettingsFonts::subheadline(), QelSettingsText::Tone::secondary);
    label->setObjectName(QStringLiteral("busyText"));
    row->addWidget(label, 1);
    box->addWidget(line);
    // The inset of 14 lines the divider up with the side margin of paddedRow().
    box->addWidget(new QelGroupDivider(14));
  }
  if (state.dongles.empty()) {
    auto* line = new QWidget;
    auto* row = paddedRow(line);
    auto* none = text("No dongles are plugged in.", QelSettingsFonts::body(), QelSettingsText::Tone::secondary);
    none->setObjectName(QStringLiteral("noDongles"));
    row->addWidget(none, 1);
    box->addWidget(line);
  } else {
    for (size_t i = 0; i < state.dongles.size(); ++i) {
      // The inset is where a row's texts begin: 14 of margin, 36 of badge and 12 of spacing make
      // 62. A change to any of these in dongleRow() needs a change here. The divider precedes rows
      // other than the first, so three dongles get two.
      if (i) box->addWidget(new QelGroupDivider(62));
      box->addWidget(dongleRow(receiver, state, state.dongles[i]));
    }
  }
  // The guide is offered only to someone who can manage a box that has at least one dongle.
  if (canManage() && !state.dongles.empty()) {
    std::set<QelDongleProblemCard::Fix> fixes;
    // Collects the fixes the problem cards already offer, so an action shown there as a button
    // isn't repeated as a row below. With a card for setting up, for instance, only the listen row
    // is added.
    for (const auto& problem : qelDongleProblemCards(state)) fixes.insert(problem.fix);
    QPointer<QelDonglesSection> guarded(this);
    if (!fixes.count(QelDongleProblemCard::Fix::setUp)) {
      box->addWidget(new QelGroupDivider(14));
      auto* row = new QelGroupActionRow(QStringLiteral("Set Up Dongles\u2026"), "sparkles", std::nullopt, [guarded] {
        if (guarded) guarded->openGuide(QelSetUpDonglesMode::setUp());
      });
      row->setObjectName(QStringLiteral("setUpRow"));
      // The busy flag is read once, as the row is built; a later change shows at the next rebuild.
      row->setEnabled(!admin_->isBusy());
      box->addWidget(row);
    }
    if (!fixes.count(QelDongleProblemCard::Fix::listen)) {
      box->addWidget(new QelGroupDivider(14));
      auto* row = new QelGroupActionRow(QStringLiteral("Listen for Antennas\u2026"), "waveform", std::nullopt, [guarded] {
        if (guarded) guarded->openGuide(QelSetUpDonglesMode::listen());
      });
      row->setObjectName(QStringLiteral("listenRow"));
      row->setEnabled(!admin_->isBusy());
      box->addWidget(row);
    }
  }
  // A connection that isn't ready also makes canManage() false, so the dimmed rows are plain
  // widgets and the guide's entries are absent.
  if (!admin_->connection().isReady()) {
    // The list the box last reported, dimmed while it can't be reached.
    auto* opacity = new QGraphicsOpacityEffect(box);
    opacity->setOpacity(0.6);
    box->setGraphicsEffect(opacity);
  }
  return box;
}

// Builds one row in one of two forms: a button that opens the dongle's page when the section can
// manage the box, otherwise a plain widget. The contents are the same apart from the chevron.
QWidget* QelDonglesSection::dongleRow(const QelReceiver& receiver, const QelReceiverAdminState& state,
                                      const QelReceiverAdminState::Dongle& dongle) {
  // Null when the state has no role entry for this dongle. The entry's own role is optional too,
  // so both cases end as an empty role for the badge and the last-heard lookup.
  const QelReceiverAdminState::Role* entry = state.role(dongle);
  const std::optional<QelDongleRole> role = entry ? entry->role : std::nullopt;
  const bool navigable = canManage();
  QWidget* row = nullptr;
  QHBoxLayout* layout = nullptr;
  if (navigable) {
    auto* button = new QelRowButton;
    layout = button->contentLayout();
    // The same margins and spacing as paddedRow() gives the plain form, so rows don't shift when
    // the box becomes manageable or stops being so.
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    QPointer<QelDonglesSection> guarded(this);
    // Copied, because the dongle belongs to the client's state, which may have been replaced by
    // the time of the click.
    const std::string key = dongle.key;
    connect(button, &QAbstractButton::clicked, this, [guarded, key] {
      if (guarded) guarded->openDongle(key);
    });
    row = button;
  } else {
    row = new QWidget;
    layout = paddedRow(row);
  }
  row->setObjectName(qs("dongle:" + dongle.key));
  // Puts a part into whichever form the row has. A row button takes parts through its own
  // addWidget(), which is given no alignment, so the alignment counts only for a plain row.
  auto add = [&](QWidget* widget, int stretch = 0, Qt::Alignment alignment = {}) {
    if (auto* button = qobject_cast<QelRowButton*>(row)) button->addWidget(widget, stretch);
    else layout->addWidget(widget, stretch, alignment);
  };
  add(new QelDongleBadge(role, qelDongleIsSpare(state, dongle), 36));
  auto* texts = new QWidget;
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* firstLine = new QHBoxLayout;
  firstLine->setSpacing(6);
  auto* jobTitle = text(qelDongleJobTitle(state, dongle), QelTheme::headlineFont());
  jobTitle->setObjectName(QStringLiteral("jobTitle"));
  jobTitle->setWrapping(false);
  firstLine->addWidget(jobTitle, 0, Qt::AlignBaseline);
  if (entry) {
    std::string detail;
    // Joins the parts that aren't empty, with a separator only between two of them: title "A" and
    // band "B" give "A · B", while "B" alone gives just "B".
    for (const auto& part : {entry->title, entry->band})
      if (!part.empty()) detail += (detail.empty() ? "" : " \u00b7 ") + part;
    if (!detail.empty()) {
      auto* caption = text(detail, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary);
      caption->setOpacity(0.35);
      caption->setWrapping(false);
      firstLine->addWidget(caption, 1, Qt::AlignBaseline);
    }
  }
  firstLine->addStretch(0);
  column->addLayout(firstLine);
  auto* subtitle = text(dongle.subtitle(), QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary);
  subtitle->setFont(QelSettingsFonts::caption());
  subtitle->setObjectName(QStringLiteral("subtitle"));
  column->addWidget(subtitle);
  // Goes by the dongle's job and not by the dongle, so the status can tell when that job's feeds
  // last delivered. Without the world or a job there is no time.
  const auto lastHeard = world_ ? qelDongleJobLastHeard(receiver, world_->sourceStatuses().lastHeard(), role) : std::nullopt;
  // The world's clock supplies the present moment for judging the age of the last data. It is read
  // at build time, so the text advances only with a rebuild.
  const auto [health, status] = qelDongleStatus(state, dongle, lastHeard, world_ ? world_->clock()->now() : QelDate{});
  auto* statusLine = new QelDongleStatusLine(health, qs(status), 2);
  statusLine->setObjectName(QStringLiteral("status"));
  column->addWidget(statusLine);
  add(texts, 1);
  if (navigable) add(new QelSymbolView("chevron.right", 12, std::nullopt, 0.3));
  // Gathers the row's main texts into one name, so a screen reader can announce job, dongle and
  // status together.
  row->setAccessibleName(qs(qelDongleJobTitle(state, dongle) + ", " + dongle.subtitle() + ", " + status));
  return row;
}

// ---------------------------------------------------------------------------------------------
// Actions

void QelDonglesSection::openDongle(const std::string& key) {
  // Asks canManage() again, as this method is public and the state may have changed since the row
  // was built. Without a callback in the environment the click does nothing.
  if (canManage() && environment_.openDongle) environment_.openDongle(key);
}

// Keeps one guide at a time. Asking for the mode already open changes nothing; asking for the
// other one discards the open guide and starts afresh.
void QelDonglesSection::openGuide(QelSetUpDonglesMode mode) {
  if (!admin_ || !world_) return;
  if (guide_) {
    // After a guide finishes, setUp_ is empty even if the dialog object still exists. The
    // comparison then fails, and the same mode can be opened again with a new guide.
    if (setUp_ == mode) return;
    guide_->deleteLater();
  }
  setUp_ = mode;
  auto* guide = new QelSetUpDonglesView(receiver_.id, *admin_, mode, *world_, this);
  QPointer<QelDonglesSection> guarded(this);
  connect(guide, &QDialog::finished, this, [guarded, guide] {
    // The raw pointer is only compared, never followed. A replaced guide that finishes late no
    // longer matches guide_ and so can't clear the mode of its successor.
    if (guarded && guarded->guide_ == guide) guarded->setUp_.reset();
  });
  guide_ = guide;
  guide->open();
}

// Closes a dialog still open before making another. The dialog deletes itself on close, and
// codeDialog_ then becomes null by itself.
void QelDonglesSection::enterCode() {
  if (codeDialog_) codeDialog_->close();
  auto* dialog = new QInputDialog(this);
  dialog->setObjectName(QStringLiteral("codeDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(QStringLiteral("Enter Admin Code"));
  dialog->setLabelText(qs("Enter Admin Code\n\nOn the receiver, sudo tolvane code shows it. It's also on " +
                          receiverName() + "'s page on any device that manages it."));
  dialog->setTextValue(QString());
  dialog->setOkButtonText(QStringLiteral("Use Code"));
  dialog->setCancelButtonText(QStringLiteral("Cancel"));
  // The field is an inner child of Qt's dialog, so it is looked up and tested; without it only the
  // placeholder is lost.
  if (auto* field = dialog->findChild<QLineEdit*>()) field->setPlaceholderText(QStringLiteral("B4TN-H9WR"));
  QPointer<QelDonglesSection> guarded(this);
  // Emitted when the dialog is accepted, so Cancel leads to no request.
  connect(dialog, &QInputDialog::textValueSelected, this, [guarded](const QString& typed) {
    if (guarded) guarded->useCode(typed.toStdString());
  });
  codeDialog_ = dialog;
  // Returns at once; the typed code arrives later through the signal connected above.
  dialog->open();
}

// Also closes the dialog when called directly. Only an error is handled in the answer, since a
// change of access redraws the section through accessChanged.
void QelDonglesSection::useCode(const std::string& typed) {
  if (codeDialog_) codeDialog_->close();
  if (!admin_) return;
  QPointer<QelDonglesSection> guarded(this);
  admin_->authorize(typed, [guarded](std::optional<QelReceiverAdminError> error) {
    if (guarded && error) guarded->showFailure(error->localizedDescription());
  });
}

// Asks before anything is written to a dongle. Nothing is sent from here: only the write button
// leads on to writeSerials().
void QelDonglesSection::confirmSerials() {
  if (!admin_ || !admin_->state()) return;
  if (serialsConfirmation_) serialsConfirmation_->close();
  const bool plural = admin_->state()->hasProblem("duplicate-serials");
  auto* box = alert(this, QStringLiteral("serialsConfirmation"),
                    plural ? QStringLiteral("Give the dongles serial numbers of their own?")
                           : QStringLiteral("Give the dongle a serial number of its own?"),
                    QStringLiteral("Tolvane writes a serial number of its own into each dongle that needs one, such as "
                                   "TOLVANE1. It's stored in the dongle itself, so it keeps it wherever it's plugged "
                                   "in. The receiver's feeds pause for a moment while it does."));
  box->setIcon(QMessageBox::Question);
  QPushButton* write = box->addButton(QStringLiteral("Write Serial Numbers"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // Cancel is the default, so pressing Return by habit doesn't start a write that pauses the
  // feeds.
  box->setDefaultButton(QMessageBox::Cancel);
  QPointer<QelDonglesSection> guarded(this);
  connect(write, &QPushButton::clicked, this, [guarded] {
    if (guarded) guarded->writeSerials();
  });
  serialsConfirmation_ = box;
  box->open();
}

// Sets the flag, sends the request and redraws, so the busy line and the working card show while
// the answer is awaited. The answer reports an error or, if needed, asks for a re-plug; both ways
// then clear the flag and redraw.
void QelDonglesSection::writeSerials() {
  if (serialsConfirmation_) serialsConfirmation_->close();
  if (!admin_) return;
  isWritingSerials_ = true;
  QPointer<QelDonglesSection> guarded(this);
  admin_->fixSerials([guarded](std::variant<QelReceiverAdmin::SerialWritten, QelReceiverAdminError> result) {
    // The section may have been destroyed while the box was writing; there is then no flag to
    // clear and no parent for an alert.
    if (!guarded) return;
    if (const auto* error = std::get_if<QelReceiverAdminError>(&result)) {
      guarded->showFailure(error->localizedDescription());
    } else if (std::get<QelReceiverAdmin::SerialWritten>(result).replug) {
      if (guarded->replugAlert_) guarded->replugAlert_->close();
      auto* box = alert(guarded, QStringLiteral("replugAlert"), QStringLiteral("Unplug the Dongles and Plug Them In Again"),
                        QStringLiteral("The new serial numbers are written, but the receiver couldn't reset the dongles "
                                       "to read them. Unplug them and plug them back in, or restart the receiver."));
      box->addButton(QMessageBox::Ok);
      // Two levels can be empty here: the pointer is null when the client is gone, and the
      // optional behind it is empty when there is no state. The restart button needs both, and the
      // box's permission in allowShutdown.
      const auto* state = guarded->admin_ ? &guarded->admin_->state() : nullptr;
      if (state && *state && (*state)->allowShutdown) {
        QPushButton* restart = box->addButton(QStringLiteral("Restart Receiver"), QMessageBox::AcceptRole);
        connect(restart, &QPushButton::clicked, guarded, [guarded] {
          if (guarded) guarded->restartReceiver();
        });
      }
      guarded->replugAlert_ = box;
      box->open();
    }
    // Cleared before the redraw, because busyText() and problemCards() read the flag while the new
    // section is built.
    guarded->isWritingSerials_ = false;
    guarded->rebuild();
  });
  // The flag isn't covered by any signal, so the redraw has to be asked for here.
  rebuild();
}

// Only a failed request is reported; a successful one leaves no message.
void QelDonglesSection::restartReceiver() {
  if (replugAlert_) replugAlert_->close();
  if (!admin_) return;
  QPointer<QelDonglesSection> guarded(this);
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"what", QelJsonValue::string("receiver")});
  admin_->request("restart", std::move(arguments), QelReceiverAdmin::kRequestWait, [guarded](QelReceiverAdmin::Reply reply) {
    if (!guarded) return;
    if (const auto* error = std::get_if<QelReceiverAdminError>(&reply)) guarded->showFailure(error->localizedDescription());
  });
}

// Shows the command as text to be run on the receiver, with a button to copy it. Without a command
// the alert names the version needed and offers only OK.
void QelDonglesSection::showUpdate() {
  if (updateAlert_) updateAlert_->close();
  const std::string& installCommand = environment_.installCommand;
  auto* box = alert(this, QStringLiteral("updateAlert"), QStringLiteral("Update the Receiver"),
                    qs(installCommand.empty()
                           ? "Update " + receiverName() + " to Tolvane's receiver 1.8.0 or later."
                           : "On " + receiverName() + ", run:\n\n" + installCommand));
  if (!installCommand.empty()) {
    QPushButton* copy = box->addButton(QStringLiteral("Copy Command"), QMessageBox::AcceptRole);
    QPointer<QelDonglesSection> guarded(this);
    connect(copy, &QPushButton::clicked, this, [guarded] {
      if (guarded) guarded->copyCommand();
    });
  }
  box->addButton(QMessageBox::Ok);
  updateAlert_ = box;
  box->open();
}

// Does nothing more than close the alert when the environment gave no clipboard or no command.
void QelDonglesSection::copyCommand() {
  if (updateAlert_) updateAlert_->close();
  if (!environment_.clipboard || environment_.installCommand.empty()) return;
  environment_.clipboard->clear();
  environment_.clipboard->setText(QString::fromStdString(environment_.installCommand));
}

void QelDonglesSection::showFailure(const std::string& text) {
  // The namespace is spelled out because the plain name would find this member function first. The
  // helper is handed failure_ and failureAlert_, so it can replace an alert still open.
  qel_dongles::showFailure(this, text, failure_, failureAlert_);
}

// Cards resolve their tile colours against the palette as they are built, so a switch between
// light and dark needs a rebuild. It is queued to run after the event has been delivered, instead
// of replacing child widgets in the middle of it; Qt drops the call if the section is destroyed
// first.
void QelDonglesSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
