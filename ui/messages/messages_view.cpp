/*
 * Shows the datalink messages in a filterable list and keeps that list in step with the settings,
 * the map controller and the clock. A reload takes a new snapshot, and filtering turns it into
 * model rows, refreshes the open rows and updates the surrounding controls. Closed rows are
 * painted by a delegate, while an open row is a real widget laid over its item and moved whenever
 * the list lays out or scrolls. Controls write to the settings or the controller, whose change
 * signals lead back to filtering. The timer runs between the show and hide events.
 */
#include "ui/messages/messages_view.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include "common/qt/settings.h"
#include "map/map_controller.h"
#include "texts/track_names.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/feed_color.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/search_field.h"
#include "ui/controls/segmented_picker.h"
#include "ui/messages/message_row.h"
#include "ui/messages/message_symbols.h"
#include "ui/messages/messages_model.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace messages_view_detail {

// Ties a switch to its menu title, its settings key and the value used while the setting is unset.
// These fallbacks must agree with the ones in filters(), or an untouched switch would show one
// state and filter by another.
struct SwitchInfo {
  QelMessagesView::Switch which;
  const char* title;
  const char* key;
  bool fallback;
};

// In menu order; a divider follows the third and the fifth.
constexpr SwitchInfo kSwitches[] = {
    {QelMessagesView::Switch::aircraftOnly, "Aircraft Only (Hide Uplinks)", QelMessagesView::kAircraftOnlyKey, false},
    {QelMessagesView::Switch::hidePings, "Hide Pings and Squitters", QelMessagesView::kHidePingsKey, true},
    {QelMessagesView::Switch::hideLinkFrames, "Hide Link Frames (XID, ATN)", QelMessagesView::kHideLinkFramesKey, true},
    {QelMessagesView::Switch::unmatchedOnly, "Unmatched Only", QelMessagesView::kUnmatchedOnlyKey, false},
    {QelMessagesView::Switch::freeTextOnly, "Free Text Only", QelMessagesView::kFreeTextOnlyKey, false},
    {QelMessagesView::Switch::showFreeText, "Show Free-Text Messages", QelMessageRow::kShowFreeTextKey, true},
};

QString key(const char* name) { return QString::fromLatin1(name); }

// Returns null for a section header and for an invalid index, which yields an empty variant and so
// 0. The entry lives in the model's rows and is gone after the next setSections().
const QelMessagesList::Entry* entryOf(const QModelIndex& index) {
  return reinterpret_cast<const QelMessagesList::Entry*>(index.data(QelMessagesModel::kEntryRole).value<quintptr>());
}

}  // namespace messages_view_detail

// The list: tells the panel whenever item positions may have moved, so open rows follow.
class QelMessagesView::ListView final : public QListView {
 public:
  using QListView::QListView;
  std::function<void()> afterLayout;
  // The layout waits for the event loop, so several height changes in a row lead to one pass,
  // which then moves the open rows through updateGeometries().
  void relayout() { scheduleDelayedItemsLayout(); }

 protected:
  void updateGeometries() override {
    // The base class goes first, so the callback sees the new item positions.
    QListView::updateGeometries();
    // Calling an empty std::function throws, and the base class can get here before the panel has
    // set the callback.
    if (afterLayout) afterLayout();
  }
  void scrollContentsBy(int dx, int dy) override {
    QListView::scrollContentsBy(dx, dy);
    if (afterLayout) afterLayout();
  }
};

// Paints the section headers and the closed rows; an open row's widget lies over its item.
class QelMessagesView::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(QelMessagesView& view) : QStyledItemDelegate(&view), view_(view) {}

  static QFont sectionFont() { return QelTheme::textStyle(12, QFont::DemiBold); }

  // Painting, tooltips, the context menu and the accessible text all build their header here, so
  // the tag's hit area matches what was painted. The header is made anew on each call and
  // therefore follows the settings and tracks without a cache to clear.
  QelMessageRowHeader headerOf(const QelMessagesList::Entry& entry) const {
    QelMessageRowHeader::Options options;
    options.hasTrack = bool(view_.trackFor(*entry.message));
    options.showFreeText = view_.settings().boolValue(messages_view_detail::key(QelMessageRow::kShowFreeTextKey), true);
    options.revealsText = view_.revealed_.contains(entry.message->id);
    return QelMessageRowHeader::make(*entry.message, entry.category, view_.list_.now(), options);
  }

  // The same inset serves painted headers and open widgets, so a row keeps its place when it
  // opens.
  static QRect headerRect(const QRect& item) { return item.adjusted(kRowInsetX, kRowInsetY, -kRowInsetX, -kRowInsetY); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* entry = messages_view_detail::entryOf(index);
    if (!entry) {
      painter->save();
      painter->setFont(sectionFont());
      painter->setPen(option.palette.color(QPalette::PlaceholderText));
      painter->drawText(option.rect.adjusted(kRowInsetX, 0, -kRowInsetX, 0), Qt::AlignLeft | Qt::AlignBottom,
                        index.data(Qt::DisplayRole).toString());
      painter->restore();
      return;
    }
    if (view_.openRows_.contains(entry->message->id)) return;  // its widget shows it
    headerOf(*entry).paint(*painter, headerRect(option.rect), option.palette);
  }

  // Heights come from openRows_, so that map must be up to date before the list lays out. A closed
  // row's height comes from an empty header and is the same for each message.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = std::max(0, view_.listView_->viewport()->width());
    const auto* entry = messages_view_detail::entryOf(index);
    if (!entry) return QSize(width, QFontMetrics(sectionFont()).height() + 10);
    if (const auto open = view_.openRows_.find(entry->message->id); open != view_.openRows_.end() && open->second) {
      QelMessageRow* row = open->second;
      // This is the width that headerRect() leaves for the widget, so the height asked for fits
      // the text as it will wrap. The lower bound of 1 covers a viewport narrower than the insets.
      const int inner = std::max(1, width - 2 * kRowInsetX);
      const int height = row->hasHeightForWidth() ? row->heightForWidth(inner) : row->sizeHint().height();
      return QSize(width, height + 2 * kRowInsetY);
    }
    Q_UNUSED(option);
    return QSize(width, QelMessageRowHeader().height() + 2 * kRowInsetY);
  }

  // Shows help over the kind tag alone. Elsewhere on a message row it hides any tip and still
  // reports the event as handled, so the base class shows none of its own; section headers go to
  // the base class.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    const auto* entry = messages_view_detail::entryOf(index);
    if (event->type() == QEvent::ToolTip && entry) {
      const QelMessageRowHeader header = headerOf(*entry);
      if (header.kindTagRect(headerRect(option.rect)).contains(event->pos())) {
        // QToolTip takes text that looks like markup as rich text, so the escaping keeps angle
        // brackets in the help from being read as tags.
        QToolTip::showText(event->globalPos(), header.kindTagHelp.toHtmlEscaped(), view);
        return true;
      }
      QToolTip::hideText();
      return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  QelMessagesView& view_;
};

// Creates the child widgets in the initialiser list, then builds the layout from top to bottom,
// connects the sources of change and loads once. Child widgets belong to their Qt parents, so none
// is deleted by hand here.
QelMessagesView::QelMessagesView(QelWorld& world, QelMapController& controller, QWidget* parent)
    : QWidget(parent),
      world_(world),
      controller_(controller),
      header_(new QelPanelHeader(QStringLiteral("Messages"), QString(), this)),
      aircraftBar_(new QWidget(this)),
      aircraftIcon_(new QLabel(aircraftBar_)),
      aircraftLabel_(QelPlainLabel::make(QString(), aircraftBar_)),
      showAll_(new QelCapsuleButton(QStringLiteral("Show All"), "", QelCapsuleButtonStyle::Prominence::secondary,
                                    aircraftBar_)),
      search_(new QelSearchField(QStringLiteral("Registration, flight, label or text"), this)),
      filterButton_(new QToolButton(this)),
      filterMenu_(new QMenu(this)),
      linkPicker_(new QelSegmentedPicker(this)),
      stack_(new QStackedWidget(this)),
      listView_(new ListView(stack_)),
      model_(new QelMessagesModel(this)),
      delegate_(new Delegate(*this)),
      empty_(new QWidget(stack_)),
      emptySymbol_(new QLabel(empty_)),
      emptyTitle_(QelPlainLabel::make(QString(), empty_)),
      emptyDescription_(QelPlainLabel::make(QString(), empty_)),
      timer_(new QTimer(this)) {
  filterButton_->setObjectName(QStringLiteral("filterButton"));
  showAll_->setObjectName(QStringLiteral("showAllButton"));
  aircraftLabel_->setObjectName(QStringLiteral("aircraftFilterLabel"));
  aircraftBar_->setObjectName(QStringLiteral("aircraftFilterBar"));
  search_->setObjectName(QStringLiteral("searchField"));
  setObjectName(QStringLiteral("messagesView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* top = new QVBoxLayout;
  // Kept because sizeHint() asks this layout how wide the controls above the list need to be.
  top_ = top;
  top->setContentsMargins(16, 16, 16, 0);
  top->setSpacing(12);
  top->addWidget(header_);
  connect(header_, &QelPanelHeader::closeRequested, this, &QelMessagesView::close);

  // The aircraft filter bar.
  auto* bar = new QHBoxLayout(aircraftBar_);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(8);
  QFont barFont = QelTheme::subheadlineDigitsFont();
  barFont.setWeight(QFont::DemiBold);
  aircraftLabel_->setFont(barFont);
  bar->addWidget(aircraftIcon_);
  bar->addWidget(aircraftLabel_);
  bar->addStretch(1);
  bar->addSpacing(4);
  bar->addWidget(showAll_);
  connect(showAll_, &QAbstractButton::clicked, this, &QelMessagesView::showAll);
  top->addWidget(aircraftBar_);

  // The search bar and the filter menu.
  auto* searchBar = new QHBoxLayout;
  searchBar->setSpacing(8);
  searchBar->addWidget(search_, 1);
  searchBar->addWidget(filterButton_);
  top->addLayout(searchBar);
  // Typing filters the existing snapshot again and does not read the store, so ages stay measured
  // from the last reload.
  connect(search_, &QelSearchField::textChanged, this, [this] { applyFilters(); });
  buildFilterMenu();

  // The link picker, in the order of the filter's cases.
  linkPicker_->setObjectName(QStringLiteral("linkPicker"));
  linkPicker_->setAccessibleName(QStringLiteral("Link"));
  // The positions must match the numeric values of LinkFilter, because refreshFilterButton()
  // selects a segment by casting the value to an integer.
  constexpr QelMessagesList::LinkFilter kLinks[] = {QelMessagesList::LinkFilter::all, QelMessagesList::LinkFilter::acars,
                                                    QelMessagesList::LinkFilter::vdl2};
  QStringList links;
  for (const auto filter : kLinks) links << QelMessagesList::rawValue(filter);
  linkPicker_->setSegments(links, 0);
  // The array is captured by copy because the handler outlives the constructor. Choosing segment 1
  // stores "ACARS"; the list itself changes when the setting announces the new value.
  connect(linkPicker_, &QelSegmentedPicker::chosen, this, [this, kLinks](int index) {
    settings().setString(messages_view_detail::key(kLinkKey), QelMessagesList::rawValue(kLinks[index]));
  });
  top->addWidget(linkPicker_);
  column->addLayout(top);

  // The list, or the empty state in its place.
  listView_->setModel(model_);
  listView_->setItemDelegate(delegate_);
  model_->setAccessibleText([this](const QelMessagesList::Entry& entry) { return delegate_->headerOf(entry).accessibleName(); });
  listView_->setSelectionMode(QAbstractItemView::NoSelection);
  listView_->setFocusPolicy(Qt::NoFocus);
  listView_->setFrameShape(QFrame::NoFrame);
  listView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Items are as wide as the viewport, so there is nothing to scroll sideways.
  listView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setMouseTracking(true);
  listView_->viewport()->setAutoFillBackground(false);
  listView_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Open rows are not items of the view, so they have to be moved after each layout and scroll.
  listView_->afterLayout = [this] { placeOpenRows(); };
  connect(listView_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // A click on a section header has no entry and does nothing.
    if (const auto* entry = messages_view_detail::entryOf(index)) toggleExpanded(entry->message->id);
  });
  connect(listView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = listView_->indexAt(at);
    const auto* entry = messages_view_detail::entryOf(index);
    if (!entry) return;
    const QelMessageRowHeader header = delegate_->headerOf(*entry);
    // The menu belongs to the kind tag, so a right click elsewhere on the row is ignored. Both the
    // rectangle and the point are in viewport coordinates.
    if (!header.kindTagRect(Delegate::headerRect(listView_->visualRect(index))).contains(at)) return;
    QMenu menu(this);
    QelMessageRow::fillKindTagMenu(menu, *entry->message, [this](const QUrl& url) { openLink(url); });
    // The menu runs its own event loop, in which the timer may replace the model's rows, so entry
    // must not be read after this call.
    if (!menu.isEmpty()) menu.exec(listView_->viewport()->mapToGlobal(at));
  });
  stack_->addWidget(listView_);

  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 24, 24, 24);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch(1);
  emptySymbol_->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptySymbol_);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setFont(QelTheme::textStyle(15, QFont::Bold));
  emptyTitle_->setWordWrap(true);
  emptyColumn->addWidget(emptyTitle_);
  emptyDescription_->setAlignment(Qt::AlignCenter);
  emptyDescription_->setWordWrap(true);
  emptyDescription_->setForegroundRole(QPalette::PlaceholderText);
  emptyColumn->addWidget(emptyDescription_);
  emptyColumn->addStretch(1);
  stack_->addWidget(empty_);
  column->addWidget(stack_, 1);

  // The settings are every window's: a change anywhere filters here too.
  connect(&settings(), &QelSettings::valueChanged, this, [this](const QString& changed) {
    // The table includes the free-text switch, which filters nothing but changes what the rows
    // show, so they need a new pass as well.
    for (const auto& info : messages_view_detail::kSwitches)
      if (changed == messages_view_detail::key(info.key)) {
        applyFilters();
        // One matching key is enough; going on would only compare the remaining keys.
        return;
      }
    if (changed == messages_view_detail::key(kLinkKey)) applyFilters();
  });
  // Covers a filter set elsewhere as well as the one cleared by showAll().
  connect(&controller_, &QelMapController::messagesFilterChanged, this, [this] { applyFilters(); });

  timer_->setInterval(kRefreshMilliseconds);
  connect(timer_, &QTimer::timeout, this, &QelMessagesView::reload);
  // Fills the list before the panel is first shown. The timer is left stopped here, as showEvent()
  // starts it.
  reload();
}

QelMessagesView::~QelMessagesView() = default;

// At least 400 wide, or more if the controls ask for it: a top layout of 450 gives 450 by 600.
QSize QelMessagesView::sizeHint() const { return QSize(std::max(400, top_->sizeHint().width()), 600); }

QelSettings& QelMessagesView::settings() const { return world_.settings().settings(); }

QListView* QelMessagesView::listView() const { return listView_; }

// Builds the menu once with no ticks set; refreshFilterButton() sets them from the settings on
// each filtering pass.
void QelMessagesView::buildFilterMenu() {
  using namespace messages_view_detail;
  filterButton_->setPopupMode(QToolButton::InstantPopup);
  filterButton_->setMenu(filterMenu_);
  filterButton_->setToolTip(QStringLiteral("Filter messages"));
  filterButton_->setAccessibleName(QStringLiteral("Filters"));
  filterButton_->setAutoRaise(true);
  filterButton_->setFixedSize(36, 36);
  filterButton_->setIconSize(QSize(20, 20));
  filterButton_->setStyleSheet(QStringLiteral("QToolButton { border-radius: 10px; } QToolButton::menu-indicator { image: none; }"));
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    const SwitchInfo& info = kSwitches[i];
    if (i == 3 || i == 5) filterMenu_->addSeparator();
    QAction* action = filterMenu_->addAction(QString::fromLatin1(info.title));
    action->setCheckable(true);
    // Stored by the switch's enum value, not by menu position, so the menu can be reordered
    // without touching the lookup.
    switches_[size_t(info.which)] = action;
    connect(action, &QAction::toggled, this, [this, info](bool on) {
      // Writing only on a difference avoids a needless change signal, which would filter the list
      // again in each open window.
      if (settings().boolValue(key(info.key), info.fallback) != on) settings().setBool(key(info.key), on);
    });
  }
}

// Reads the state afresh from its three sources, the settings, the controller and the search
// field, so there is no copy that could fall behind. The fallbacks have to equal those in
// kSwitches.
QelMessagesList::Filters QelMessagesView::filters() const {
  using messages_view_detail::key;
  QelMessagesList::Filters f;
  // A missing setting and a text that names no link both end up as all links.
  f.link = QelMessagesList::linkFilterFromRawValue(settings().string(key(kLinkKey)).value_or(QString()))
               .value_or(QelMessagesList::LinkFilter::all);
  f.hidePings = settings().boolValue(key(kHidePingsKey), true);
  f.hideLinkFrames = settings().boolValue(key(kHideLinkFramesKey), true);
  f.aircraftOnly = settings().boolValue(key(kAircraftOnlyKey), false);
  f.unmatchedOnly = settings().boolValue(key(kUnmatchedOnlyKey), false);
  f.freeTextOnly = settings().boolValue(key(kFreeTextOnlyKey), false);
  f.aircraft = controller_.messagesFilter().aircraftSender;
  // Passed on as typed; the list trims and folds it.
  f.query = search_->text();
  return f;
}

QelMessagesList::Entries QelMessagesView::visibleMessages() const { return list_.visible(filters()); }

QString QelMessagesView::subtitle() const { return list_.subtitle(world_.unreadableDatalinkLines()); }

bool QelMessagesView::hasActiveFilters() const { return QelMessagesList::hasActiveFilters(filters()); }

std::string QelMessagesView::filterSymbol() const {
  return hasActiveFilters() ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle";
}

// Gives null both for a message without an address and for an address the track store has no track
// for.
QelTrackRef QelMessagesView::trackFor(const QelDatalinkMessage& message) const {
  if (!message.aircraftAddress) return nullptr;
  return world_.trackStore().trackForKey(*message.aircraftAddress);
}

// The store and the clock are read together, so the sections, the count and the ages on the panel
// share one moment until the next reload.
void QelMessagesView::reload() {
  list_.reload(world_.datalinkFeed().store(), world_.clock()->now());
  applyFilters();
}

// Brings the whole panel in line with the current filters without taking a new snapshot. The order
// matters: the model is replaced first, the open widgets are matched to its rows next, and the
// list is laid out last, when the widgets can give their heights.
void QelMessagesView::applyFilters() {
  const QelMessagesList::Filters f = filters();
  model_->setSections(list_.sections(list_.visible(f)));
  if (header_->subtitleLabel()) header_->subtitleLabel()->setText(subtitle());

  // Open rows follow their messages; an id stays open even while its message is not listed.
  for (auto it = openRows_.begin(); it != openRows_.end();) {
    // A widget goes when its pointer is null, its row was closed, or its message is filtered out
    // or gone from the snapshot. In the last case the id remains in expanded_, so the row opens
    // again once the message returns.
    if (!it->second || !expanded_.contains(it->first) || !model_->rowOf(it->first)) {
      // The call may come from this very widget through its onToggle action, so it is deleted
      // later, when control is back in the event loop.
      if (it->second) it->second->deleteLater();
      it = openRows_.erase(it);
    } else {
      ++it;
    }
  }
  for (const QelUuid& id : expanded_) {
    const auto row = model_->rowOf(id);
    if (!row) continue;
    // The reference points into the model's rows and stays good here because nothing in this loop
    // resets the model.
    const auto& entry = model_->row(*row).entry;
    if (const auto open = openRows_.find(id); open != openRows_.end()) {
      // An open widget is kept and brought up to date rather than rebuilt, so what it holds itself
      // survives the refresh; the age and the track are what can change, as the message cannot.
      open->second->setNow(list_.now());
      open->second->setTrack(trackFor(*entry.message));
    } else {
      openRows_.emplace(id, makeRow(entry));
    }
  }
  refreshAircraftBar();
  refreshFilterButton();
  refreshEmptyState();
  // Lays out at once instead of waiting for the event loop, so the positions read by
  // placeOpenRows() are the new ones.
  listView_->doItemsLayout();
  placeOpenRows();
}

// Builds the widget for an open message and wires it back to the panel. The viewport owns it as
// its Qt parent, while the caller records it in openRows_ for lookup.
QelMessageRow* QelMessagesView::makeRow(const QelMessagesList::Entry& entry) {
  QelMessageRow::Actions actions;
  // The handlers outlive the entry, which goes with the next model reset, so they hold a copy of
  // the id.
  const QelUuid id = entry.message->id;
  actions.onToggle = [this, id] { toggleExpanded(id); };
  actions.onShowAircraft = [this](const QelTrack& track) { showAircraft(track); };
  actions.onOpenLink = [this](const QUrl& url) { openLink(url); };
  auto* row = new QelMessageRow(*entry.message, list_.now(), trackFor(*entry.message), true, false, false,
                                std::move(actions), settings(), listView_->viewport());
  // A message revealed earlier shows its text again when its row is rebuilt, for instance after
  // closing or filtering.
  if (revealed_.contains(id)) row->revealText();
  connect(row, &QelMessageRow::textRevealed, this, [this, id] { revealed_.insert(id); });
  // The list learns an item's height from sizeHint(), so a widget that grows or shrinks has to ask
  // for a new layout.
  connect(row, &QelMessageRow::heightChanged, this, [this] { listView_->relayout(); });
  // Qt does not show a child by itself when it is added to a parent that is already visible.
  row->show();
  return row;
}

// Lays each open widget over its item. An item scrolled out of view has a rectangle outside the
// viewport, so its widget moves out with it and is clipped.
void QelMessagesView::placeOpenRows() {
  for (const auto& [id, row] : openRows_) {
    if (!row) continue;
    const auto index = model_->rowOf(id);
    if (!index) continue;
    row->setGeometry(Delegate::headerRect(listView_->visualRect(model_->index(*index))));
  }
}

// Shows the bar while the list is limited to one aircraft, and names that aircraft by its track.
// Without a track the sender itself serves as the name.
void QelMessagesView::refreshAircraftBar() {
  const auto& sender = controller_.messagesFilter().aircraftSender;
  aircraftBar_->setVisible(sender.has_value());
  if (!sender) return;
  const QelTrackRef track = world_.trackStore().trackForKey(*sender);
  const std::string name = track ? qelDisplayName(*track) : *sender;
  aircraftLabel_->setText(QString::fromStdString(name + "'s messages"));
  const QColor tint = qelFeedColor(QelFeed::acars, palette());
  // Only the text colour of the label's own palette is replaced, so its other colours stay as they
  // are.
  QPalette tinted = aircraftLabel_->palette();
  tinted.setColor(QPalette::WindowText, tint);
  aircraftLabel_->setPalette(tinted);
  aircraftIcon_->setPixmap(QelMessageSymbols::icon("airplane", tint, 14).pixmap(14, 14));
}

// Copies the settings into the button, the menu ticks and the link picker, so a change made
// elsewhere shows here too.
void QelMessagesView::refreshFilterButton() {
  filterButton_->setIcon(QelMessageSymbols::icon(filterSymbol(), palette().color(QPalette::WindowText), 20, 1.3));
  for (const auto& info : messages_view_detail::kSwitches) {
    QAction* action = switches_[size_t(info.which)];
    const bool on = settings().boolValue(messages_view_detail::key(info.key), info.fallback);
    if (action->isChecked() != on) {
      // Setting the tick would send toggled and run the handler that writes the setting; the
      // blocker keeps this copy one-way.
      const QSignalBlocker quiet(action);
      action->setChecked(on);
    }
  }
  const auto link = filters().link;
  // The enum values run in segment order, so vdl2, value 2, selects the third segment.
  linkPicker_->setCurrent(int(link));
}

// Chooses between the list and an explanation of why it is empty. The cases are tried in order:
// nothing loaded at all, then nothing left by the filters, then nothing found by the search. If
// both filters and a search are active, the search is named.
void QelMessagesView::refreshEmptyState() {
  const bool empty = model_->messageCount() == 0;
  stack_->setCurrentWidget(empty ? empty_ : static_cast<QWidget*>(listView_));
  if (!empty) return;
  const QColor ink = palette().color(QPalette::PlaceholderText);
  // These are the loaded messages before filtering, so this case means that the snapshot itself is
  // empty.
  if (list_.messages().empty()) {
    emptySymbol_->setPixmap(QelMessageSymbols::icon("text.bubble", ink, 36).pixmap(36, 36));
    emptyTitle_->setText(QStringLiteral("No Messages Yet"));
    emptyDescription_->setText(QStringLiteral(
        "ACARS and VDL2 messages appear here as your receiver hears them. They need a dongle with an airband "
        "antenna for each, and the feeds switched on in Edit Receiver."));
  } else if (search_->text().isEmpty()) {
    emptySymbol_->setPixmap(QelMessageSymbols::icon("line.3.horizontal.decrease.circle", ink, 36).pixmap(36, 36));
    emptyTitle_->setText(QStringLiteral("None to Show"));
    emptyDescription_->setText(QStringLiteral("The filters hide every message heard in the last hour."));
  } else {
    emptySymbol_->setPixmap(QelMessageSymbols::icon("magnifyingglass", ink, 36).pixmap(36, 36));
    emptyTitle_->setText(QStringLiteral("No Results for \u201c") + search_->text() + QStringLiteral("\u201d"));
    emptyDescription_->setText(QStringLiteral("Check the spelling or try a new search."));
  }
}

bool QelMessagesView::showsEmptyState() const { return stack_->currentWidget() == empty_; }
// The labels keep their last wording while the list is shown, so the text is given out only when
// the empty state is on screen.
QString QelMessagesView::emptyStateTitle() const { return showsEmptyState() ? emptyTitle_->text() : QString(); }
QString QelMessagesView::emptyStateDescription() const {
  return showsEmptyState() ? emptyDescription_->text() : QString();
}

// Gives null for a message that is closed or not listed, even if its id is still marked as
// expanded.
QelMessageRow* QelMessagesView::openRow(const QelUuid& id) const {
  const auto found = openRows_.find(id);
  return found == openRows_.end() ? nullptr : found->second.data();
}

void QelMessagesView::toggleExpanded(const QelUuid& id) {
  // erase() returns how many ids it removed: 1 closes an open row, while 0 means that it was
  // closed and is now opened. The widget itself is made or dropped by applyFilters().
  if (!expanded_.erase(id)) expanded_.insert(id);
  applyFilters();
}

// Points the map at the aircraft, then closes the panel.
void QelMessagesView::showAircraft(const QelTrack& track) {
  controller_.focus(track);
  controller_.setPanel(std::nullopt);
}

// The URL is handed to the controller after the panel has been closed; nothing is opened here.
void QelMessagesView::openLink(const QUrl& url) {
  controller_.setPanel(std::nullopt);
  controller_.setLinkToOpen(url);
}

void QelMessagesView::close() { controller_.setPanel(std::nullopt); }

// Changes the controller's filter alone; its signal then refilters the list and hides the aircraft
// bar.
void QelMessagesView::showAll() { controller_.setMessagesFilter(QelMessagesFilter::all()); }

void QelMessagesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // No timer runs while the panel is hidden, so the snapshot may be old and is renewed before the
  // regular refresh resumes.
  reload();
  timer_->start();
}

void QelMessagesView::hideEvent(QHideEvent* event) {
  // Stops the periodic copying and sorting of the store while nobody can see the result.
  timer_->stop();
  QWidget::hideEvent(event);
}

void QelMessagesView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Icons are pixmaps drawn in the colours of the moment, and the aircraft label has its own
  // tinted palette, so neither follows a new palette until it is made again.
  if (event->type() == QEvent::PaletteChange) {
    refreshAircraftBar();
    refreshFilterButton();
    refreshEmptyState();
  }
}
