/*
 * Shows one internet source as a page with its header and switch, status, History choice and
 * actions, or a placeholder once the source is gone. The source is known by its id and looked up
 * again in the world on each rebuild. rebuild() makes new widgets and fills a list of updaters;
 * refresh() runs that list to bring the status and server rows up to date without touching the
 * rest. World and history signals decide which of the two runs, while the switches write through
 * the world's source edits.
 */
#include "app/sources_window/internet_source_page.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

#include "app/dongles/dongle_widgets.h"
#include "app/sources_window/internet_source_status.h"
#include "history/qt/history.h"
#include "texts/internet_texts.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_badge.h"
#include "ui/controls/source_status_line.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbol_view.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace internet_source_page_detail {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace internet_source_page_detail

// The widget comes back without a parent, so the caller has to take ownership. The stretches above
// and below keep the symbol and title centred vertically at any height.
QWidget* qelSourceGonePlaceholder(const QString& title, const char* systemImage) {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("removedPlaceholder"));
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  column->addWidget(new QelSymbolView(systemImage, 44, std::nullopt, 0.4, 1.3, view), 0, Qt::AlignHCenter);
  auto* label = QelPlainLabel::make(title, QelTheme::titleFont(), view);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch(1);
  return view;
}

// The world and history in the context are dereferenced unchecked here and in later callbacks, so
// both must be valid and outlive the page. The title is set by the rebuild at the end, before a
// caller can connect to titleChanged; a caller has to read title() once after construction.
QelInternetSourcePage::QelInternetSourcePage(const QelUuid& configId,
                                             std::function<void(const QelNetworkConfig&)> onEdit,
                                             std::function<void()> onRemoved, QelSourcesContext context,
                                             QWidget* parent)
    : QelSourcesPage(parent),
      configId_(configId),
      onEdit_(std::move(onEdit)),
      onRemoved_(std::move(onRemoved)),
      context_(std::move(context)),
      column_(new QelPageColumn(this)) {
  setObjectName(QStringLiteral("internetSourcePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(column_);

  QelWorld& world = *context_.world;
  // What changes the rows rebuilds the page; what changes a status refreshes it in place.
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelInternetSourcePage::rebuild);
  // Other settings are ignored. This one decides whether the switched-off note exists, and a
  // refresh cannot add or remove that label.
  connect(&world, &QelWorld::settingChanged, this, [this](QelWorldSettings::Key key) {
    if (key == QelWorldSettings::Key::internetSourcesEnabled) rebuild();
  });
  connect(context_.history, &QelHistory::recordHistoryChanged, this, &QelInternetSourcePage::rebuild);
  for (auto signal : {&QelWorld::sourceStatusChanged, &QelWorld::sourceLastHeardChanged,
                      &QelWorld::internetSourcesChanged})
    connect(&world, signal, this, &QelInternetSourcePage::refresh);
  rebuild();
}

// Searches by id on every call, so the answer follows edits and is nullopt once the source has
// been removed. Callers must handle that case.
std::optional<QelNetworkConfig> QelInternetSourcePage::config() const {
  for (auto& config : context_.world->networkConfigs())
    if (config.id == configId_) return std::move(config);
  return std::nullopt;
}

QString QelInternetSourcePage::title() const { return title_; }

// Hands over the configuration as the world holds it now, not the copy the page was built from.
// Does nothing if the source is gone or no callback was given.
void QelInternetSourcePage::edit() {
  if (const auto current = config(); current && onEdit_) onEdit_(*current);
}

void QelInternetSourcePage::askToRemove() {
  const auto current = config();
  // A second request while a confirmation is open is ignored, so there is one at most. The flag is
  // released when the second callback below clears confirmation_.
  if (!current || confirmation_) return;
  removing_ = QelSourceRemoval::forInternetSource(*current);
  // The page may be destroyed while the confirmation is still open, so the callbacks go through a
  // guarded pointer that turns null instead of capturing `this`.
  QPointer<QelInternetSourcePage> guarded(this);
  confirmation_ = qelShowSourceRemovalConfirmation(
      this, *removing_, *context_.world,
      [guarded] {
        if (guarded && guarded->onRemoved_) guarded->onRemoved_();
      },
      [guarded] {
        if (!guarded) return;
        guarded->removing_.reset();
        guarded->confirmation_ = nullptr;
      });
}

void QelInternetSourcePage::rebuild() {
  using namespace internet_source_page_detail;
  // The updaters hold raw pointers to the widgets of the previous content, which is about to be
  // replaced, so they are dropped before anything else. The member pointers are nulled for the
  // same reason and stay null when the placeholder is shown.
  updaters_.clear();
  statusLine_ = nullptr;
  enabledSwitch_ = nullptr;
  historySwitch_ = nullptr;
  QelWorld& world = *context_.world;
  const auto found = config();
  const QString title = found ? QString::fromStdString(found->name) : QString();
  // Rebuilds also happen for reasons that leave the name alone, so the signal is sent only on a
  // real change. title_ is assigned first so that a slot calling title() gets the new text. A
  // removed source has an empty title.
  if (title != title_) {
    title_ = title;
    Q_EMIT titleChanged();
  }
  if (!found) {
    removedPlaceholder_ = true;
    // The source can disappear while its own removal is being confirmed; the question has then
    // lost its subject.
    if (confirmation_) confirmation_->close();
    column_->setContent(qelSourceGonePlaceholder(tr("Source Removed"), "globe"));
    return;
  }
  removedPlaceholder_ = false;
  const QelNetworkConfig config = *found;
  // Worked out once per rebuild and captured by the server updater below, so it stays fixed until
  // the next rebuild.
  const bool active = world.sourceSupervisor().isSourceActive(config);
  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(26, &blocks);

  // Header: badge, name, type and the source's own switch.
  auto* header = new QelGroupBox(content);
  auto* headerRow = new QWidget(header);
  auto* row = new QHBoxLayout(headerRow);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  row->addWidget(new QelSourceBadge(config.type, !active, 60, headerRow), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addStretch(1);
  auto* name = new QelSettingsText(QString::fromStdString(config.name), QelTheme::titleFont(),
                                   QelSettingsText::Tone::primary, headerRow);
  name->setLineLimit(2);
  texts->addWidget(name);
  auto* type = new QelSettingsText(qs(qelNetworkConfigTypeShortTitle(config.type)), QelTheme::subheadlineDigitsFont(),
                                   QelSettingsText::Tone::secondary, headerRow);
  type->setWrapping(false);
  texts->addWidget(type);
  // The switch in this header shows the source's own flag, which can be on while internet sources
  // as a whole are off. The note explains that combination.
  if (!world.internetSourcesEnabled()) {
    auto* note = new QLabel(tr("Internet Sources is switched off"), headerRow);
    note->setObjectName(QStringLiteral("switchedOffNote"));
    note->setTextFormat(Qt::PlainText);
    note->setFont(QelSettingsFonts::caption(QFont::DemiBold));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QelTheme::warningTint.resolved(palette));
    note->setPalette(palette);
    texts->addWidget(note);
  }
  texts->addStretch(1);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  enabledSwitch_ = new QelSwitchToggle(QString::fromStdString(config.name), config.enabled, headerRow);
  // Connected after the switch was constructed with the stored value, so showing that value never
  // writes an edit. The id is used rather than the copied configuration, so only the flag is
  // changed.
  connect(enabledSwitch_, &QAbstractButton::toggled, this,
          [this](bool on) { context_.world->sourceEdits().setSourceEnabled(configId_, on); });
  row->addWidget(enabledSwitch_, 0, Qt::AlignVCenter);
  header->addWidget(headerRow);
  blocks->addWidget(header);

  // Status, with the host and the server reached, and the credit line the data requires.
  auto* statusBox = new QelGroupBox;
  auto* statusRow = new QWidget(statusBox);
  auto* statusLayout = new QHBoxLayout(statusRow);
  statusLayout->setContentsMargins(14, 11, 14, 11);
  statusLine_ = new QelSourceStatusLine(context_.clock, statusRow);
  statusLine_->setFont(QelSettingsFonts::body());
  statusLine_->setLineLimit(3);
  statusLayout->addWidget(statusLine_, 1);
  statusBox->addWidget(statusRow);
  // Captures its own copy of the configuration, since the local one ends with this function. A
  // changed configuration reaches the status line through the next rebuild.
  updaters_.push_back([this, config] { qelShowInternetSourceStatus(*statusLine_, *context_.world, config); });
  const QelUuid id = configId_;
  // An empty host gets neither row nor divider. This can be settled at build time because the host
  // is part of the configuration.
  if (!config.host.empty()) {
    statusBox->addWidget(new QelGroupDivider(14));
    auto* host = new QelGroupValueRow(tr("Host"), QString::fromStdString(config.host));
    host->setObjectName(QStringLiteral("Host"));
    statusBox->addWidget(host);
  }
  auto* serverDivider = new QelGroupDivider(14);
  auto* server = new QelGroupValueRow(tr("Server"), QString());
  server->setObjectName(QStringLiteral("Server"));
  statusBox->addWidget(serverDivider);
  statusBox->addWidget(server);
  // The server can come and go between rebuilds, so its row is always built and only shown or
  // hidden, together with its divider so that no stray line remains. The entry is looked up by id
  // on each run, as an iterator or reference kept from an earlier run could be stale. The end
  // check has to come before the entry is read.
  updaters_.push_back([this, id, active, server, serverDivider] {
    const auto info = context_.world->sourceStatuses().internetSources().find(id);
    const bool shown = active && info != context_.world->sourceStatuses().internetSources().end() && info->second.server;
    server->setVisible(shown);
    serverDivider->setVisible(shown);
    if (shown) server->valueText()->setText(QString::fromStdString(*info->second.server));
  });
  const auto feed = qelNetworkConfigTypeInternetFeed(config.type);
  // Stays empty, leaving the section without a footer, when the type has no internet feed or the
  // feed yields no attribution text for these options.
  std::optional<QString> credit;
  if (feed)
    if (const auto text = dataAttributionText(config.internetOptions(), *feed)) credit = QString::fromStdString(*text);
  auto* status = new QelGroupSection(tr("Status"), credit, statusBox);
  status->setObjectName(QStringLiteral("statusSection"));
  blocks->addWidget(status);

  // History: this source's own flag; the footer says when Settings keeps History off anyway.
  auto* historyBox = new QelGroupBox;
  auto* historyRow = new QWidget(historyBox);
  auto* historyLayout = qel_dongles::paddedRow(historyRow);
  historyLayout->addWidget(
      new QelSettingsText(tr("Record in History"), QelSettingsFonts::body(), QelSettingsText::Tone::primary, historyRow),
      0, Qt::AlignVCenter);
  historyLayout->addStretch(1);
  historySwitch_ = new QelSwitchToggle(tr("Record in History"), config.isRecorded(), historyRow);
  historyRow->layout()->addWidget(historySwitch_);
  // Takes a set of sources; only this one is passed, so the other sources keep their own choice.
  connect(historySwitch_, &QAbstractButton::toggled, this,
          [this](bool on) { context_.world->sourceEdits().setRecordsHistory(on, {configId_}); });
  historyBox->addWidget(historyRow);
  QString historyFooter;
  // The general setting is tested first because it outweighs the source's flag. With Record
  // History off and this source recorded, the switch still shows on, but the footer tells of the
  // six-hour limit.
  if (!context_.history->recordHistory())
    historyFooter = tr("Record History is off in Settings, so Tolvane keeps only the last six hours of everything.");
  else if (config.isRecorded())
    historyFooter = tr("What this source brings is kept in History for as long as History keeps things. A wide "
                       "range can add a lot.");
  else
    historyFooter = tr("What this source brings isn't kept in History. Tolvane still keeps its last six hours, so "
                       "the map can show its traffic when it opens.");
  auto* history = new QelGroupSection(tr("History"), historyFooter, historyBox);
  history->setObjectName(QStringLiteral("historySection"));
  blocks->addWidget(history);

  // Actions.
  auto* actions = new QelGroupBox;
  auto* editRow = new QelGroupActionRow(tr("Edit Source\u2026"), "pencil", std::nullopt, [this] { edit(); });
  editRow->setObjectName(QStringLiteral("editSource"));
  actions->addWidget(editRow);
  actions->addWidget(new QelGroupDivider(14));
  auto* removeRow =
      new QelGroupActionRow(tr("Remove Source\u2026"), "trash", QelButtonRole::destructive, [this] { askToRemove(); });
  removeRow->setObjectName(QStringLiteral("removeSource"));
  actions->addWidget(removeRow);
  blocks->addWidget(actions);

  // Runs once all updaters are registered and before the content is put in place, so the status
  // line is filled and the server row is already hidden or shown when the page appears.
  refresh();
  column_->setContent(content);
}

void QelInternetSourcePage::refresh() {
  if (removedPlaceholder_) return;
  for (const auto& update : updaters_) update();
}

void QelInternetSourcePage::changeEvent(QEvent* event) {
  QelSourcesPage::changeEvent(event);
  // Colours are taken from the palette when rows are built: a new appearance builds them again,
  // once every widget has the new palette.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
