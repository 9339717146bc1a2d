/*
 * Builds the settings page of one configured receiver: header, dongle list, feeds, history switch,
 * administration rows and the edit, shut-down and remove actions. Changes to configurations,
 * administration or history recording go through rebuild(), which makes the rows anew from the
 * world's current configs; live status goes through refresh(), which runs the closures those rows
 * left in updaters_. Destructive or disruptive actions pass a confirmation first, and their
 * failures come back through showFailure. Answers and timers that may outlive the page check the
 * shared alive_ flag before touching it.
 */
#include "app/sources_window/receiver_page.h"

#include <QtCore/QEvent>
#include <QtGui/QClipboard>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "app/sources_window/secret_clipboard.h"
#include "app/sources_window/source_counts.h"
#include "history/qt/history.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/receiver_admin_hold.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_badge.h"
#include "ui/controls/source_status_line.h"
#include "ui/controls/status_pill.h"
#include "ui/controls/switch_toggle.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace receiver_page_detail {

// The length is passed along because a string_view need not end in a null byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// How long a restart note stands in the Receiver section's footer before the usual admin note
// returns.
constexpr double kNoteSeconds = 8;
constexpr double kCopiedSeconds = 2;

}  // namespace receiver_page_detail

// The page keeps only the receiver's id, never a copy of the receiver, so each rebuild and action
// sees the present configuration or learns that it is gone. The world, history and delays in the
// context are used without a null check and must be set; admins, bridges, clipboard and
// donglesSection may be absent.
QelReceiverPage::QelReceiverPage(std::string receiverId, std::function<void(const QelReceiver&)> onEdit,
                                 std::function<void()> onRemoved, QelSourcesContext context, QWidget* parent)
    : QelSourcesPage(parent),
      receiverId_(std::move(receiverId)),
      onEdit_(std::move(onEdit)),
      onRemoved_(std::move(onRemoved)),
      context_(std::move(context)),
      column_(new QelPageColumn(this)) {
  setObjectName(QStringLiteral("receiverPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(column_);

  QelWorld& world = *context_.world;
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelReceiverPage::rebuild);
  // This setting alters what the status texts say, not which rows exist, so refreshing in place is
  // enough; other settings are ignored here.
  connect(&world, &QelWorld::settingChanged, this, [this](QelWorldSettings::Key key) {
    if (key == QelWorldSettings::Key::internetSourcesEnabled) refresh();
  });
  // The footer of the history block depends on the global recording setting and is composed only
  // while building, hence a rebuild and not a refresh.
  connect(context_.history, &QelHistory::recordHistoryChanged, this, &QelReceiverPage::rebuild);
  // Status news only updates texts in the existing rows. Rebuilding for each would replace
  // switches and buttons while the user is working with them.
  for (auto signal : {&QelWorld::sourceStatusChanged, &QelWorld::sourceLastHeardChanged,
                      &QelWorld::sourceFormatChanged, &QelWorld::remoteIdReceiversChanged})
    connect(&world, signal, this, &QelReceiverPage::refresh);
  rebuild();
}

// Callbacks handed to the administration and to the delays hold a copy of alive_ beside a raw
// this. Clearing the flag here is what makes them return early once the page is gone.
QelReceiverPage::~QelReceiverPage() { *alive_ = false; }

std::optional<QelReceiver> QelReceiverPage::receiver() const {
  return QelReceiver::find(context_.world->networkConfigs(), receiverId_);
}

// The receiver is looked up at the moment of the press, so the editor gets the current configs; if
// it has been removed meanwhile, nothing happens.
void QelReceiverPage::edit() {
  if (const auto found = receiver(); found && onEdit_) onEdit_(*found);
}

// Null when no row with that config is on the page, as for a feed that is not configured or while
// the removed placeholder shows. The pointer is good only until the next rebuild.
QelSwitchToggle* QelReceiverPage::feedSwitch(const QelUuid& configId) const {
  for (const auto& [id, toggle] : feedSwitches_)
    if (id == configId) return toggle;
  return nullptr;
}

// receiverBlock() dereferences admin_ and its state without checking, so it may be called only
// when this is true.
bool QelReceiverPage::showsReceiverSection() const {
  return admin_ && admin_->access() == QelReceiverAdmin::Access::authorized && admin_->state().has_value();
}

bool QelReceiverPage::canAct() const { return admin_ && admin_->connection().isReady() && !admin_->isBusy(); }

// The note has up to three parts. With no keyring problem and version "2.1" it ends in "give it to
// anyone else who should. Receiver software 2.1."; a keyring problem takes the place of the claim
// that the code is kept in the keyring, and a missing or empty version leaves the last sentence
// out.
std::string QelReceiverPage::adminNote(const std::string& receiverName, const std::optional<QelReceiverAdminHello>& hello,
                                       const std::optional<std::string>& keyringProblem) {
  std::string note = "Anyone with the admin code can manage " + receiverName + "'s dongles. " +
                     (keyringProblem ? *keyringProblem + " Give it to anyone else who should."
                                     : "This device keeps it in the system keyring; give it to anyone else who should.");
  if (hello && hello->receiver.version && !hello->receiver.version->empty())
    note += " Receiver software " + *hello->receiver.version + ".";
  return note;
}

void QelReceiverPage::watchAdmin(QelReceiverAdmin* admin) {
  // Nothing to do for the same administration. The null case also asks whether connections are
  // left: admin_ may have become null by itself while adminConnections_ still holds entries, and
  // those must be cleared.
  if (admin == admin_.data() && (admin || adminConnections_.empty())) return;
  for (const auto& connection : adminConnections_) disconnect(connection);
  adminConnections_.clear();
  admin_ = admin;
  if (!admin) return;
  for (auto signal : {&QelReceiverAdmin::connectionChanged, &QelReceiverAdmin::accessChanged,
                      &QelReceiverAdmin::receiverChanged, &QelReceiverAdmin::codeChanged,
                      &QelReceiverAdmin::problemChanged})
    adminConnections_.push_back(connect(admin, signal, this, &QelReceiverPage::rebuild));
}

void QelReceiverPage::hideEvent(QHideEvent* event) {
  // The copy row leaves the screen: its "Copied" ends at once.
  setCodeCopied(false);
  QelSourcesPage::hideEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Building

void QelReceiverPage::rebuild() {
  // The updaters hold raw pointers to widgets of the content about to be replaced, as do the
  // switch list and the section pointer. They are dropped first, so nothing run during the build
  // can reach an old row, and setCodeCopied() sees no section and cannot start a second rebuild.
  updaters_.clear();
  feedSwitches_.clear();
  historySwitch_ = nullptr;
  receiverSection_ = nullptr;
  const auto found = receiver();
  const QString title = found ? QString::fromStdString(found->name) : QString();
  // A receiver that has gone gives an empty title, so removal is also announced through
  // titleChanged, but rebuilds that leave the name alone are silent.
  if (title != title_) {
    title_ = title;
    Q_EMIT titleChanged();
  }
  // Everything tied to the box is let go here: an open confirmation would ask about a receiver
  // that no longer exists, and the administration must be neither watched nor held open. Should
  // the same id be configured again, the next rebuild leaves the placeholder and builds the page
  // from scratch.
  if (!found) {
    removedPlaceholder_ = true;
    if (confirmation_) confirmation_->close();
    watchAdmin(nullptr);
    holdingReceiverAdmin(this, nullptr);
    if (dongles_) dongles_->deleteLater();
    dongles_ = nullptr;
    donglesAdmin_ = nullptr;
    column_->setContent(qelSourceGonePlaceholder(tr("Receiver Removed"), "antenna.radiowaves.left.and.right.slash"));
    return;
  }
  removedPlaceholder_ = false;
  QelReceiverAdmin* admin = context_.admins ? context_.admins->admin(*found) : nullptr;
  watchAdmin(admin);
  // The connection stays open while the page is on screen.
  holdingReceiverAdmin(this, admin);

  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(26, &blocks);
  blocks->addWidget(headerBlock(*found));
  // The dongle list follows the box by itself and keeps its dialogs: the same one moves over.
  if (!admin || admin != donglesAdmin_) {
    // Reached when the administration has changed or there is none. Without an administration the
    // list is removed and none is made, since it needs one to work with.
    if (dongles_) dongles_->deleteLater();
    dongles_ = nullptr;
    donglesAdmin_ = admin;
    if (admin && context_.donglesSection) dongles_ = context_.donglesSection(*found, *admin, context_);
  }
  // Adding the kept list to the new layout gives it a new parent, which takes it out of the old
  // content before setContent() replaces that.
  if (dongles_) blocks->addWidget(dongles_);
  blocks->addWidget(feedsBlock(*found));
  blocks->addWidget(historyBlock(*found));
  // When the section is not shown, the "Copied" state must end too, or the button would still read
  // so when the section returns. receiverSection_ is null at this point, so the call only changes
  // the flag and does not rebuild again.
  if (showsReceiverSection()) blocks->addWidget(receiverBlock(*found));
  else setCodeCopied(false);
  blocks->addWidget(actionsBlock(*found));
  // The pill, status lines and Remote ID texts are created empty and get their first values here,
  // before the content is put on show.
  refresh();
  column_->setContent(content);
}

// The placeholder has no live rows, so there is nothing to update while it shows.
void QelReceiverPage::refresh() {
  if (removedPlaceholder_) return;
  for (const auto& update : updaters_) update();
}

QWidget* QelReceiverPage::headerBlock(const QelReceiver& receiver) {
  using namespace receiver_page_detail;
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  // The tint is resolved against the present palette and stays as it is, which is why
  // changeEvent() rebuilds the page on a palette change.
  row->addWidget(new QelIconTile(receiver.isBluetooth ? "dot.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right",
                                 QelTheme::aircraftTint.resolved(palette()), 60, false, header),
                 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addStretch(1);
  auto* name = new QelSettingsText(QString::fromStdString(receiver.name), QelTheme::titleFont(),
                                   QelSettingsText::Tone::primary, header);
  name->setLineLimit(2);
  texts->addWidget(name);
  // A network receiver is named by the host of its first config, so a receiver must have at least
  // one config to get this far; actionsBlock() and shutDown() rely on that as well.
  const QString subtitle = receiver.isBluetooth
                               ? tr("By Bluetooth")
                               : QString::fromStdString(receiver.configs.front().host) + tr(" \u00B7 Network");
  auto* sub = new QelSettingsText(subtitle, QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary, header);
  sub->setObjectName(QStringLiteral("subtitle"));
  sub->setWrapping(false);
  texts->addWidget(sub);
  // The one pill of the receiver, changed in place as its feeds come and go.
  auto* pill = new QelStatusPill(QString(), QColor(), header);
  pill->setObjectName(QStringLiteral("pill"));
  texts->addSpacing(2);
  texts->addWidget(pill, 0, Qt::AlignLeft);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  const std::vector<QelNetworkConfig> configs = receiver.configs;
  // The closure owns a copy of the configs, because the receiver passed in lives only as long as
  // the rebuild. The raw pill pointer stays good because rebuild() clears updaters_ before the
  // widgets are replaced.
  updaters_.push_back([this, pill, configs] {
    const QelSourceCounts counts = qelCountSources(context_.world->sourceSupervisor(), configs);
    pill->set(QString::fromStdString(qelConnectionCountText(counts)), qelSourcesSummaryTint(counts, palette()));
  });
  auto* box = new QelGroupBox;
  box->addWidget(header);
  return box;
}

QWidget* QelReceiverPage::feedsBlock(const QelReceiver& receiver) {
  using namespace receiver_page_detail;
  auto* box = new QelGroupBox;
  bool first = true;
  for (const QelNetworkConfig& config : receiver.configs) {
    if (!first) box->addWidget(new QelGroupDivider(62));
    first = false;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("feed:") + QString::fromStdString(config.id.text()));
    auto* layout = qel_dongles::paddedRow(row);
    layout->addWidget(new QelSourceBadge(config.type, !config.enabled, 34, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(
        QelPlainLabel::make(qs(qelNetworkConfigTypeShortTitle(config.type)), QelTheme::headlineFont(), row), 0,
        Qt::AlignBaseline);
    titleLine->addWidget(
        QelPlainLabel::make(tr("port %1").arg(qlonglong(config.port)), QelSettingsFonts::caption(), row, 0.3), 0,
        Qt::AlignBaseline);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    auto* status = new QelSourceStatusLine(context_.clock, row);
    status->setFont(QelSettingsFonts::caption());
    status->setLineLimit(2);
    texts->addWidget(status);
    auto* remoteId = new QelSettingsText(QString(), QelSettingsFonts::caption(), QelSettingsText::Tone::secondary, row);
    remoteId->setObjectName(QStringLiteral("remoteId"));
    remoteId->setOpacity(0.3);
    remoteId->setLineLimit(2);
    texts->addWidget(remoteId);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    // The switch gets its state in the constructor, before toggled is connected, so building a row
    // never writes an edit back to the world. The id is copied for the handler, as the loop's
    // config does not outlive the build.
    auto* toggle = new QelSwitchToggle(qs(qelNetworkConfigTypeShortTitle(config.type)), config.enabled, row);
    const QelUuid id = config.id;
    connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) { context_.world->sourceEdits().setSourceEnabled(id, on); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    feedSwitches_.emplace_back(id, toggle);
    updaters_.push_back([this, config, status, remoteId] {
      QelWorld& world = *context_.world;
      const auto heard = world.sourceStatuses().lastHeard().find(config.id);
      const auto format = world.sourceStatuses().format().find(config.id);
      // A feed that has not been heard, or whose format is unknown, has no entry in these maps;
      // the status line is then given an empty optional instead of a made-up value.
      status->setSource(world.sourceSupervisor().statusOfSource(config),
                        heard != world.sourceStatuses().lastHeard().end() ? std::optional(heard->second) : std::nullopt,
                        format != world.sourceStatuses().format().end() ? std::optional(format->second) : std::nullopt);
      const auto info = world.sourceStatuses().remoteIdReceivers().find(config.id);
      // A switched-off feed hides its Remote ID line even if an entry for it is still there.
      const bool shown = config.enabled && info != world.sourceStatuses().remoteIdReceivers().end();
      remoteId->setVisible(shown);
      if (shown) remoteId->setText(QString::fromStdString(info->second.summaryLines()));
    });
    box->addWidget(row);
  }
  auto* section = new QelGroupSection(tr("Feeds"), tr("Edit chooses which of the receiver's feeds Tolvane takes, and on which ports."), box);
  section->setObjectName(QStringLiteral("feedsSection"));
  return section;
}

QWidget* QelReceiverPage::historyBlock(const QelReceiver& receiver) {
  // The switch is on only if every feed is recorded. With three feeds of which two are recorded it
  // shows off, and switching it on records all three, because the edit is sent with the full list
  // of ids.
  const bool recorded = std::all_of(receiver.configs.begin(), receiver.configs.end(),
                                    [](const QelNetworkConfig& config) { return config.isRecorded(); });
  auto* box = new QelGroupBox;
  auto* row = new QWidget(box);
  auto* layout = qel_dongles::paddedRow(row);
  layout->addWidget(new QelSettingsText(tr("Record in History"), QelSettingsFonts::body(), QelSettingsText::Tone::primary, row),
                    0, Qt::AlignVCenter);
  layout->addStretch(1);
  historySwitch_ = new QelSwitchToggle(tr("Record in History"), recorded, row);
  std::vector<QelUuid> ids;
  for (const auto& config : receiver.configs) ids.push_back(config.id);
  // One switch for every feed of the receiver.
  connect(historySwitch_, &QAbstractButton::toggled, this,
          [this, ids](bool on) { context_.world->sourceEdits().setRecordsHistory(on, ids); });
  layout->addWidget(historySwitch_);
  box->addWidget(row);
  QString footer;
  // The global setting is asked first: while it is off, the receiver's own switch has no say in
  // what is kept, so neither of the other two texts would be true.
  if (!context_.history->recordHistory())
    footer = tr("Record History is off in Settings, so Tolvane keeps only the last six hours of everything.");
  else if (recorded)
    footer = tr("What this receiver hears is kept in History for as long as History keeps things.");
  else
    footer = tr("What this receiver hears isn't kept in History. Tolvane still keeps its last six hours, so the "
                "map can show its traffic when it opens.");
  auto* section = new QelGroupSection(tr("History"), footer, box);
  section->setObjectName(QStringLiteral("historySection"));
  return section;
}

QWidget* QelReceiverPage::receiverBlock(const QelReceiver& receiver) {
  using namespace receiver_page_detail;
  auto* box = new QelGroupBox;
  // Two grades of availability: a ready connection is enough for resetting the code, while
  // restarting and shutting down also need an administration that is not busy.
  const bool ready = admin_->connection().isReady();
  const bool act = canAct();
  std::vector<QWidget*> rows;
  if (const auto code = admin_->code()) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("adminCode"));
    auto* layout = qel_dongles::paddedRow(row);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(QelPlainLabel::make(tr("Admin Code"), QelSettingsFonts::body(), row));
    QFont mono = QelSettingsFonts::monospacedCaption();
    mono.setPointSizeF(QelTheme::titleFont().pointSizeF());
    mono.setWeight(QFont::DemiBold);
    auto* value = QelPlainLabel::make(QString::fromStdString(*code), mono, row);
    value->setObjectName(QStringLiteral("code"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(value);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    auto* copy = new QelCapsuleButton(isCodeCopied_ ? tr("Copied") : tr("Copy"), isCodeCopied_ ? "checkmark" : "doc.on.doc",
                                      QelCapsuleButtonStyle::Prominence::secondary, row);
    copy->setObjectName(QStringLiteral("copy"));
    // The code is read again at the press and not captured, so the clipboard gets the code the
    // administration holds then; without an administration or a code the press does nothing.
    connect(copy, &QAbstractButton::clicked, this, [this] {
      if (admin_ && admin_->code()) copyCode(*admin_->code());
    });
    layout->addWidget(copy, 0, Qt::AlignVCenter);
    rows.push_back(row);
  }
  // Restarting the feeds takes only seconds and runs without a question; restarting the whole box
  // goes through askToRestart().
  auto* restartFeeds = new QelGroupActionRow(tr("Restart Feeds"), "arrow.clockwise", std::nullopt, [this] { restart(false); });
  restartFeeds->setObjectName(QStringLiteral("restartFeeds"));
  restartFeeds->setEnabled(act);
  rows.push_back(restartFeeds);
  // Both rows act on the whole box, so they appear only when its state says that shutting down is
  // allowed.
  if (admin_->state()->allowShutdown) {
    auto* restartBox = new QelGroupActionRow(tr("Restart Receiver\u2026"), "arrow.clockwise.circle", std::nullopt,
                                             [this] { askToRestart(); });
    restartBox->setObjectName(QStringLiteral("restartReceiver"));
    restartBox->setEnabled(act);
    rows.push_back(restartBox);
    auto* shut = new QelGroupActionRow(tr("Shut Down Receiver\u2026"), "power", QelButtonRole::destructive,
                                       [this] { askToShutDown(); });
    shut->setObjectName(QStringLiteral("shutDownReceiver"));
    shut->setEnabled(act);
    rows.push_back(shut);
  }
  // A busy box may still be given a new code.
  auto* reset = new QelGroupActionRow(tr("Reset Admin Code\u2026"), "key", std::nullopt, [this] { askToResetCode(); });
  reset->setObjectName(QStringLiteral("resetAdminCode"));
  reset->setEnabled(ready);
  rows.push_back(reset);
  // Dividers go between rows only. With a code and shutdown allowed there are five rows and four
  // dividers; with neither, two rows and one divider.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) box->addWidget(new QelGroupDivider(14));
    box->addWidget(rows[i]);
  }
  // A passing note takes precedence over the admin note. It is kept in a member, so a rebuild
  // while it is showing does not lose it.
  const std::string footer = receiverNote_ ? *receiverNote_ : adminNote(receiver.name, admin_->hello(), admin_->keyringProblem());
  receiverSection_ = new QelGroupSection(tr("Receiver"), QString::fromStdString(footer), box);
  receiverSection_->setObjectName(QStringLiteral("receiverSection"));
  return receiverSection_;
}

QWidget* QelReceiverPage::actionsBlock(const QelReceiver& receiver) {
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("actions"));
  auto* editRow = new QelGroupActionRow(tr("Edit Receiver\u2026"), "pencil", std::nullopt, [this] { edit(); });
  editRow->setObjectName(QStringLiteral("editReceiver"));
  box->addWidget(editRow);
  // A Bluetooth box that administration cannot reach can still be told over its bridge.
  const bool bridgeShutDown = receiver.isBluetooth && receiver.configs.front().peripheralId &&
                              (!admin_ || admin_->connection().value == QelReceiverAdmin::Connection::Case::unsupported);
  // This row asks the same question as the one in the Receiver section; shutDown() decides between
  // administration and bridge only once the user has confirmed.
  if (bridgeShutDown) {
    box->addWidget(new QelGroupDivider(14));
    auto* shut = new QelGroupActionRow(tr("Shut Down Receiver\u2026"), "power", QelButtonRole::destructive,
                                       [this] { askToShutDown(); });
    shut->setObjectName(QStringLiteral("bridgeShutDown"));
    box->addWidget(shut);
  }
  box->addWidget(new QelGroupDivider(14));
  auto* removeRow = new QelGroupActionRow(tr("Remove Receiver\u2026"), "trash", QelButtonRole::destructive,
                                          [this] { askToRemove(); });
  removeRow->setObjectName(QStringLiteral("removeReceiver"));
  box->addWidget(removeRow);
  return box;
}

// ---------------------------------------------------------------------------------------------
// Actions

QMessageBox* QelReceiverPage::confirm(Confirmation kind, const QString& title, const QString& action, bool destructive,
                                      const QString& message, std::function<void()> onConfirm) {
  // One confirmation at a time: a second request is dropped and answered with null, and its
  // onConfirm never runs.
  if (confirmation_) return nullptr;
  auto* box = new QMessageBox(this);
  box->setObjectName(QStringLiteral("confirmation"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // The title contains the receiver's name, which the user chose; as plain text, any markup
  // characters in it are shown literally.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
  box->setWindowTitle(title);
  box->setText(title);
  qelSetPlainInformativeText(*box, message);
  QPushButton* button = box->addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // Cancel is the default button, so pressing Return at once changes nothing.
  box->setDefaultButton(QMessageBox::Cancel);
  connect(button, &QPushButton::clicked, this, std::move(onConfirm));
  QPointer<QelReceiverPage> guarded(this);
  // finished comes for the action as well as for Cancel, so the page is free for the next question
  // either way. The box may outlast the page, hence the guarded pointer.
  connect(box, &QMessageBox::finished, box, [guarded] {
    if (!guarded) return;
    guarded->confirming_ = Confirmation::none;
    guarded->confirmation_ = nullptr;
  });
  confirming_ = kind;
  confirmation_ = box;
  box->open();
  return box;
}

// Removal has a dialog of its own but shares confirmation_ and confirming_ with confirm(), so it
// too is refused while another question is open. onRemoved_ is called only after the user goes
// through with it; the closing callback resets the state.
void QelReceiverPage::askToRemove() {
  const auto found = receiver();
  if (!found || confirmation_) return;
  removing_ = QelSourceRemoval::forReceiver(*found);
  confirming_ = Confirmation::removal;
  QPointer<QelReceiverPage> guarded(this);
  confirmation_ = qelShowSourceRemovalConfirmation(
      this, *removing_, *context_.world,
      [guarded] {
        if (guarded && guarded->onRemoved_) guarded->onRemoved_();
      },
      [guarded] {
        if (!guarded) return;
        guarded->removing_.reset();
        guarded->confirming_ = Confirmation::none;
        guarded->confirmation_ = nullptr;
      });
}

void QelReceiverPage::askToShutDown() {
  const QString name = title_;
  confirm(Confirmation::shutDown, tr("Shut down %1?").arg(name), tr("Shut Down"), true,
          tr("The receiver powers off and stops sending traffic until it's switched back on."), [this] { shutDown(); });
}

// The administration may go away while the question is open, so the handler checks admin_ again
// before acting.
void QelReceiverPage::askToRestart() {
  confirm(Confirmation::restart, tr("Restart %1?").arg(title_), tr("Restart"), false,
          tr("The receiver restarts, which takes a minute or two. Its feeds come back by themselves."), [this] {
            if (admin_) restart(true);
          });
}

void QelReceiverPage::askToResetCode() {
  confirm(Confirmation::codeReset, tr("Make a new admin code?"), tr("Make New Code"), true,
          tr("Every other device will need the new code to manage %1. This device keeps the new one in the "
             "system keyring.")
              .arg(title_),
          [this] {
            if (admin_) resetCode();
          });
}

void QelReceiverPage::showFailure(const std::string& text) {
  qel_dongles::showFailure(this, text, failure_, failureAlert_);
}

// Changes the footer in place, without a rebuild. If the section is not on show, the note waits in
// receiverNote_ for the next build; passing nullopt brings the admin note back.
void QelReceiverPage::setNote(std::optional<std::string> note) {
  // Every new note invalidates the clearing of the one before.
  ++noteToken_;
  receiverNote_ = std::move(note);
  if (receiverSection_ && receiverSection_->footerText() && admin_)
    if (const auto found = receiver())
      receiverSection_->footerText()->setText(
          QString::fromStdString(receiverNote_ ? *receiverNote_ : adminNote(found->name, admin_->hello(), admin_->keyringProblem())));
}

void QelReceiverPage::restart(bool wholeReceiver) {
  if (!admin_) return;
  admin_->restart(wholeReceiver, [this, alive = alive_, wholeReceiver](std::optional<QelReceiverAdminError> error) {
    if (!*alive) return;
    if (error) {
      showFailure(error->localizedDescription());
      return;
    }
    setNote(wholeReceiver ? "The receiver is restarting. Its feeds are back in a minute or two."
                          : "The feeds are restarting. They're back within a few seconds.");
    // The timer remembers the token of its own note. If a note is set as token 4 and another
    // follows 5 seconds later as token 5, the first timer fires at 8 seconds, finds 4 is not 5 and
    // leaves the second note its full time.
    const uint64_t token = noteToken_;
    context_.delays->schedule(receiver_page_detail::kNoteSeconds, [this, alive, token] {
      if (*alive && token == noteToken_) setNote(std::nullopt);
    });
  });
}

void QelReceiverPage::shutDown() {
  const auto found = receiver();
  if (!found) return;
  // Administration is preferred because it reports back whether the command was taken. The
  // shut-down note gets no timer and stays until another note replaces it.
  if (admin_ && admin_->access() == QelReceiverAdmin::Access::authorized && admin_->connection().isReady()) {
    const std::string name = found->name;
    admin_->shutDown([this, alive = alive_, name](std::optional<QelReceiverAdminError> error) {
      if (!*alive) return;
      if (error) showFailure(error->localizedDescription());
      else setNote(name + " is shutting down. Its feeds stop until it's switched back on.");
    });
    return;
  }
  // The way over the Bluetooth bridge, which gives no answer here and so sets no note. A receiver
  // without a peripheral has no bridge and is sent nothing.
  const auto peripheral = found->configs.front().peripheralId;
  if (!peripheral || !context_.bridges) return;
  // Only this receiver's own bridge is told; a link to another box (or none) sends nothing.
  if (context_.bridges->connectedPeripheral() != peripheral) return;
  context_.bridges->writeCommand("SHUTDOWN", {});
}

void QelReceiverPage::resetCode() {
  if (!admin_) return;
  // Only failure is handled here; a changed code reaches the page through codeChanged, which
  // watchAdmin() ties to rebuild().
  admin_->resetCode([this, alive = alive_](std::optional<QelReceiverAdminError> error) {
    if (*alive && error) showFailure(error->localizedDescription());
  });
}

void QelReceiverPage::copyCode(const std::string& code) {
  if (context_.clipboard) QelSecretClipboard::copy(*context_.clipboard, QString::fromStdString(code), *context_.delays);
  if (isCodeCopied_) return;  // the first press's 2 seconds go on
  setCodeCopied(true);
  context_.delays->schedule(receiver_page_detail::kCopiedSeconds, [this, alive = alive_] {
    if (*alive) setCodeCopied(false);
  });
}

// The flag is set before the rebuild because receiverBlock() reads it to label the button.
// Returning early when nothing changes spares a rebuild on each hide of the page.
void QelReceiverPage::setCodeCopied(bool copied) {
  if (copied == isCodeCopied_) return;
  isCodeCopied_ = copied;
  // The copy button reads "Copied" or "Copy".
  if (receiverSection_) rebuild();
}

void QelReceiverPage::changeEvent(QEvent* event) {
  QelSourcesPage::changeEvent(event);
  // Colours are taken from the palette when rows are built: a new appearance builds them again,
  // once every widget has the new palette.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
