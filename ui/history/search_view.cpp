/*
 * Builds the sidebar of the History window and redraws it from the search model's signals and the
 * owner's setters. A keystroke goes to the model, whose `textChanged` brings it back to the field;
 * a press on the mode switch goes to `onModeChange` and takes effect once the owner calls
 * `setMode`. A changed result, tab or receiver builds the results again, while a changed selection
 * only re-marks the rows already there. The constructor has to create the widgets before its
 * closing refresh calls, which use them.
 */
#include "ui/history/search_view.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "history/qt/history_texts.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/roving_focus.h"
#include "ui/controls/segmented_picker.h"
#include "ui/controls/symbols.h"
#include "ui/history/result_row.h"
#include "ui/history/search_filters.h"
#include "ui/theme/theme.h"

namespace search_view_detail {

// The colour is painted into the pixmap, so a caller has to ask for a new icon when the palette
// changes.
QIcon symbolIcon(const char* name, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QelSymbols::paint(painter, name, QRectF(4, 4, 24, 24), color, 1.2);
  return QIcon(pixmap);
}

// Sorts by `key`, newest first, and starts a new group wherever the day title changes. The sort
// must come first, as only the last group is compared: unsorted items could give one day several
// headings. Items at 14:00 and 09:00 today and 22:00 yesterday give "Today" with two and
// "Yesterday" with one. Equal times keep their incoming order; no items give no groups.
template <class T, class Key>
std::vector<QelHistorySearchView::DayGroup<T>> group(std::vector<T> items, int64_t now, const QTimeZone& zone,
                                                      Key key) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) > key(b); });
  std::vector<QelHistorySearchView::DayGroup<T>> groups;
  for (T& item : items) {
    std::string title = relativeDayTitleText(key(item), now, zone);
    if (groups.empty() || groups.back().title != title) groups.push_back({std::move(title), {}});
    groups.back().items.push_back(std::move(item));
  }
  return groups;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // `listHeadings` finds the labels by this name, so the two have to change together.
  label->setObjectName(QStringLiteral("dayHeading"));
  label->setTextFormat(Qt::PlainText);
  label->setFont(QelTheme::textStyle(11, QFont::DemiBold));
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setContentsMargins(12, 8, 12, 2);
  return label;
}

}  // namespace search_view_detail

using namespace search_view_detail;

QelHistorySearchView::QelHistorySearchView(QelHistorySearchModel& search, Inputs inputs, QWidget* parent)
    : QWidget(parent), search_(search), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("historySearchView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(12, 10, 12, 8);
  headerColumn->setSpacing(8);

  // The field row: magnifying glass, field, activity, clear.
  auto* fieldBox = new QWidget(header);
  fieldBox_ = fieldBox;
  fieldBox->setObjectName(QStringLiteral("searchFieldBox"));
  fieldBox->setMinimumHeight(36);
  // The rounded box is the field to the eye: the ring goes round it, as round Traffic's search.
  fieldBox->setProperty(QelFocusRing::kHostProperty, true);
  fieldBox->setProperty(QelFocusRing::kRadiusProperty, 10);
  auto* fieldRow = new QHBoxLayout(fieldBox);
  fieldRow->setContentsMargins(10, 0, 10, 0);
  fieldRow->setSpacing(6);
  auto* glass = new QLabel(fieldBox);
  glass_ = glass;
  glass->setObjectName(QStringLiteral("searchGlass"));
  field_ = new QLineEdit(fieldBox);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setFrame(false);
  field_->setPlaceholderText(tr("Callsign, address, serial or word"));
  // The box carries the focus ring, so the native macOS one round the inner field is turned off.
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  busy_ = new QProgressBar(fieldBox);
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(24, 6);
  auto* clear = new QToolButton(fieldBox);
  clear->setAutoRaise(true);
  clear->setAccessibleName(tr("Clear"));
  // A click leaves the keyboard focus where it is, so the user can go on typing after clearing.
  clear->setFocusPolicy(Qt::NoFocus);
  clear_ = clear;
  clear_->setObjectName(QStringLiteral("clearButton"));
  // Needs the box, the glass and the clear button, so it can't move above their creation.
  applyFieldColours();
  fieldRow->addWidget(glass);
  fieldRow->addWidget(field_, 1);
  fieldRow->addWidget(busy_);
  fieldRow->addWidget(clear_);
  headerColumn->addWidget(fieldBox);

  // `textEdited` fires for the user's typing but not for `setText`, so `refreshField` can write
  // the field without starting another round. The model has the text before the mode change is
  // asked for. Deleting the last letter in Days mode leaves the mode as it is.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    search_.setText(text.toStdString());
    if (!text.isEmpty() && mode_ == Mode::days && inputs_.onModeChange) inputs_.onModeChange(Mode::search);
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (mode_ == Mode::days && inputs_.onModeChange) inputs_.onModeChange(Mode::search);
  });
  // Only the model is cleared here; the field empties when `textChanged` reaches `refreshField`.
  connect(clear_, &QAbstractButton::clicked, this, [this] { search_.setText(std::string()); });

  // The mode switch.
  modePicker_ = new QelSegmentedPicker(header);
  modePicker_->setObjectName(QStringLiteral("modePicker"));
  modePicker_->setSegments({tr("Search"), tr("Days")}, 0);
  connect(modePicker_, &QelSegmentedPicker::chosen, this, [this](int index) {
    if (inputs_.onModeChange) inputs_.onModeChange(index == 0 ? Mode::search : Mode::days);
  });
  headerColumn->addWidget(modePicker_);

  filters_ = new QelHistorySearchFilters(search_, header);
  headerColumn->addWidget(filters_);
  header_ = header;
  header_->installEventFilter(this);  // its chips or its custom range change its height
  column->addWidget(header);

  content_ = new QStackedWidget(this);
  // A short window gives up the results' room first: the field, the pickers and the chips above
  // are never squeezed into each other (the results list scrolls).
  content_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  results_ = new QStackedWidget(content_);
  loading_ = new QWidget(results_);
  auto* loadingColumn = new QVBoxLayout(loading_);
  auto* spinner = new QProgressBar(loading_);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  list_ = new QScrollArea(results_);
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list is one Tab stop, its rows reached by the arrows; the area itself takes no focus.
  list_->setFocusPolicy(Qt::NoFocus);
  roving_ = new QelRovingFocus(list_, this);
  empty_ = new QWidget(results_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 24, 24, 24);
  emptyTitle_ = new QLabel(empty_);
  emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
  emptyTitle_->setFont(QelTheme::titleFont());
  emptyDescription_ = new QLabel(empty_);
  emptyDescription_->setObjectName(QStringLiteral("emptyDescription"));
  emptyDescription_->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* label : {emptyTitle_, emptyDescription_}) {
    label->setTextFormat(Qt::PlainText);  // may name what the user typed
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
  }
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptyDescription_);
  emptyColumn->addStretch(1);
  results_->addWidget(loading_);
  results_->addWidget(list_);
  results_->addWidget(empty_);

  auto reads = inputs_.days;
  dayView_ = new QelHistoryDayView(std::move(reads), content_);
  // The owner's callbacks may be unset, and calling an empty `std::function` throws, hence the
  // tests.
  dayView_->onOpen = [this](const QelHistorySighting& sighting) {
    if (inputs_.onOpenSighting) inputs_.onOpenSighting(sighting);
  };
  dayView_->onChooseDay = [this](const QelHistoryDay& day) {
    if (inputs_.onChooseDay) inputs_.onChooseDay(day);
  };
  dayView_->onSearch = [this](std::optional<QelTrackKind> kind, const QelHistoryDay& day) { searchDay(kind, day); };
  content_->addWidget(results_);
  content_->addWidget(dayView_);
  column->addWidget(content_, 1);

  connect(&search_, &QelHistorySearchModel::textChanged, this, &QelHistorySearchView::refreshField);
  connect(&search_, &QelHistorySearchModel::isSearchingChanged, this, &QelHistorySearchView::refreshField);
  for (auto signal : {&QelHistorySearchModel::resultChanged, &QelHistorySearchModel::tabChanged})
    connect(&search_, signal, this, &QelHistorySearchView::rebuildResults);
  // The signals report changes only, so the model's present state is read once here. `setMode`
  // would not do for the mode, as it returns early for the one already held.
  refreshField();
  refreshMode();
  rebuildResults();
}

// Does not call `onModeChange`, so an owner that answers that callback with `setMode` starts no
// loop.
void QelHistorySearchView::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  refreshMode();
}

// The sighting rows take the receiver when they are constructed, so a new one means building the
// list again.
void QelHistorySearchView::setReceiver(std::optional<QelLocation> receiver) {
  if (receiver == receiver_) return;
  receiver_ = receiver;
  dayView_->setReceiver(receiver);
  rebuildResults();
}

// Marks the rows in place, which keeps the scroll position. The id is stored as well, since rows
// built later read it. No id unmarks the selected row; the cast skips message rows.
void QelHistorySearchView::setSelectedSighting(std::optional<int64_t> id) {
  if (id == selectedSighting_) return;
  selectedSighting_ = id;
  dayView_->setSelectedSighting(id);
  for (QAbstractButton* row : listRows())
    if (auto* sighting = qobject_cast<QelHistoryResultRow*>(row)) sighting->setSelected(id && *id == sighting->sighting().id);
}

// The two selections are held apart, so sighting 5 and message 5 never mark each other's rows.
void QelHistorySearchView::setSelectedMessage(std::optional<int64_t> id) {
  if (id == selectedMessage_) return;
  selectedMessage_ = id;
  for (QAbstractButton* row : listRows())
    if (auto* message = qobject_cast<QelHistoryMessageRow*>(row)) message->setSelected(id && *id == message->message().id);
}

// With the old query selected, the next letter typed replaces it.
void QelHistorySearchView::focusField(Qt::FocusReason reason) {
  field_->setFocus(reason);
  field_->selectAll();
}

std::vector<QelHistorySearchView::DayGroup<QelHistorySighting>> QelHistorySearchView::dayGroups(
    std::vector<QelHistorySighting> items, int64_t now, const QTimeZone& zone) {
  return group(std::move(items), now, zone, [](const QelHistorySighting& s) { return s.tFirst; });
}

std::vector<QelHistorySearchView::DayGroup<QelHistoryMessage>> QelHistorySearchView::dayGroups(
    std::vector<QelHistoryMessage> items, int64_t now, const QTimeZone& zone) {
  return group(std::move(items), now, zone, [](const QelHistoryMessage& m) { return m.t; });
}

// The 8 has to match the side margins of the row holders in `rebuildResults`. The scroll bar is
// counted even while it is hidden, so the width does not depend on the length of the list.
int QelHistorySearchView::typicalWidth() const {
  // The rows' inset of 8 at each side, as the list places them.
  return QelHistoryResultRow::typicalWholeWidth() + 2 * 8 + list_->verticalScrollBar()->sizeHint().width() +
         2 * list_->frameWidth();
}

std::optional<QString> QelHistorySearchView::sightingsNote(const QelHistorySearchResult& result) {
  if (result.moreSightings)
    return tr("Showing the newest %1. Narrow the search to see older ones.").arg(QelHistorySearchModel::kLimit);
  return std::nullopt;
}

// When both flags are set, the limit on the number shown wins, as there is one note at most.
std::optional<QString> QelHistorySearchView::messagesNote(const QelHistorySearchResult& result) {
  if (result.moreMessages)
    return tr("Showing the newest %1. Narrow the search to see older ones.").arg(QelHistorySearchModel::kLimit);
  if (result.messagesScanLimited)
    return tr("Looked through the newest messages for ones in view. Narrow the time to look further back.");
  return std::nullopt;
}

// Text outranks filters: if any is left after trimming, `hasFilters` is not looked at. A query of
// blanks counts as none, so with filters set it gives "Nothing Recorded" and the advice about
// them.
std::pair<QString, QString> QelHistorySearchView::emptyState(const std::string& text, bool hasFilters) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  if (!trimmed.isEmpty())
    return {tr("No Results for \u201C%1\u201D").arg(trimmed), tr("Check the spelling or try a new search.")};
  return {tr("Nothing Recorded"),
          hasFilters ? tr("Nothing matches these filters. Try a longer time, or every kind.")
                     : tr("Nothing has been recorded today yet. History records what your sources hear while "
                          "Tolvane is open.")};
}

// Turns one day of the browser into an ordinary search. A kind sets the filter and shows the
// sightings; without one the filter goes back to all kinds and the messages are shown. Both dates
// are set before the range becomes Custom, so it starts with this day's bounds, and leftover text
// is cleared because it would narrow the day's result.
void QelHistorySearchView::searchDay(std::optional<QelTrackKind> kind, const QelHistoryDay& day) {
  search_.setKind(kind ? QelHistorySearchModel::kindOf(*kind) : QelHistorySearchModel::Kind::all);
  search_.setCustomFrom(day.start);
  search_.setCustomTo(day.end);
  search_.setRange(QelHistorySearchModel::Range::custom);
  search_.setTab(kind ? QelHistorySearchModel::Tab::sightings : QelHistorySearchModel::Tab::messages);
  search_.setText(std::string());
  if (inputs_.onModeChange) inputs_.onModeChange(Mode::search);
  // Asked for last and with no delay, once kind, dates, tab and text are in place.
  search_.scheduleSearch(0);
}

QStringList QelHistorySearchView::listHeadings() const {
  QStringList headings;
  if (!listContent_) return headings;
  for (QLabel* label : listContent_->findChildren<QLabel*>(QStringLiteral("dayHeading"))) headings << label->text();
  return headings;
}

// The search goes below the content's direct children, since each row sits in a holder of its own.
// Before the first list is built the answer is empty.
std::vector<QAbstractButton*> QelHistorySearchView::listRows() const {
  std::vector<QAbstractButton*> rows;
  if (!listContent_) return rows;
  for (QAbstractButton* row : listContent_->findChildren<QAbstractButton*>())
    if (qobject_cast<QelHistoryResultRow*>(row) || qobject_cast<QelHistoryMessageRow*>(row)) rows.push_back(row);
  return rows;
}

// `clear_` is the last of the three coloured widgets the constructor assigns, so testing it alone
// covers a palette change that comes before they exist.
void QelHistorySearchView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && clear_) applyFieldColours();
}

void QelHistorySearchView::applyFieldColours() {
  // Drawn in colours of the palette, so they are made again when the appearance changes.
  const QColor ink = palette().color(QPalette::WindowText);
  // The text colour at an alpha of 15 out of 255, about 6 percent, gives a faint tint on light and
  // dark windows alike. The selector names the box, so the widgets inside it are not styled by
  // this rule.
  fieldBox_->setStyleSheet(QStringLiteral("#searchFieldBox { border-radius: 10px; background: rgba(%1, %2, %3, 15); }")
                               .arg(ink.red())
                               .arg(ink.green())
                               .arg(ink.blue()));
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  glass_->setPixmap(symbolIcon("magnifyingglass", secondary).pixmap(16, 16));
  clear_->setIcon(symbolIcon("xmark.circle.fill", secondary));
}

void QelHistorySearchView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  holdHeaderHeight();
}

// Only looks on: the event is not consumed, so the header still handles its layout request.
bool QelHistorySearchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && event->type() == QEvent::LayoutRequest) holdHeaderHeight();
  return QWidget::eventFilter(watched, event);
}

void QelHistorySearchView::holdHeaderHeight() {
  // As high as its chips need once they wrap at this width, however short the window: the column
  // would squeeze it to its one-line height, the results taking the rest.
  const int needed = header_->heightForWidth(width());
  // Qt returns -1 for a layout whose height does not depend on its width; the minimum then stays
  // as it is. An unchanged value is not set again, so the layout requests die down.
  if (needed > 0 && header_->minimumHeight() != needed) header_->setMinimumHeight(needed);
}

// The sources may arrive after the view is gone. The callback therefore holds a `QPointer` and
// drops them in that case, where a captured `this` would dangle.
void QelHistorySearchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!inputs_.sources) return;
  QPointer<QelHistorySearchView> self(this);
  inputs_.sources([self](std::vector<QelHistorySourceRow> sources) {
    if (self) self->search_.setSources(std::move(sources));
  });
}

// Writes the field only when it differs: `setText` moves the cursor to the end, which would
// disturb typing in the middle of a word.
void QelHistorySearchView::refreshField() {
  const QString text = QString::fromStdString(search_.text());
  if (field_->text() != text) field_->setText(text);
  busy_->setVisible(search_.isSearching());
  clear_->setVisible(!text.isEmpty());
}

void QelHistorySearchView::refreshMode() {
  modePicker_->setCurrent(mode_ == Mode::search ? 0 : 1);
  filters_->setVisible(mode_ == Mode::search);
  content_->setCurrentWidget(mode_ == Mode::search ? static_cast<QWidget*>(results_) : dayView_);
}

// Chooses one of three pages: loading without a result, the placeholder when the current tab has
// nothing, otherwise a new list. The first two return early and leave the old list's widgets in
// place.
void QelHistorySearchView::rebuildResults() {
  const auto& result = search_.result();
  if (!result) {
    showing_ = Showing::loading;
    results_->setCurrentWidget(loading_);
    return;
  }
  const bool sightings = search_.tab() == QelHistorySearchModel::Tab::sightings;
  // Judged by the current tab alone: 12 sightings and no messages still give the placeholder on
  // the messages tab.
  if (sightings ? result->sightings.empty() : result->messages.empty()) {
    const auto [title, description] = emptyState(search_.text(), search_.hasFilters());
    emptyTitle_->setText(title);
    emptyDescription_->setText(description);
    showing_ = Showing::empty;
    results_->setCurrentWidget(empty_);
    return;
  }
  // One `now` and one zone serve the whole build, so headings stay consistent even if it runs over
  // midnight.
  const int64_t now = inputs_.clock ? inputs_.clock() : QDateTime::currentMSecsSinceEpoch();
  const QTimeZone zone = QTimeZone::systemTimeZone();
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 8);
  rows->setSpacing(0);
  std::vector<QWidget*> listed;
  QWidget* selectedRow = nullptr;
  // Collects the rows in the order shown, which is the order `roving_` gets. The holder around
  // each row supplies the inset and is what the column places.
  const auto addRow = [&](QAbstractButton* row) {
    listed.push_back(row);
    auto* holder = new QWidget(content);
    auto* inset = new QHBoxLayout(holder);
    inset->setContentsMargins(8, 1, 8, 1);  // with the row's own 4 of reach: 12 at the sides
    row->setParent(holder);
    inset->addWidget(row);
    rows->addWidget(holder);
  };
  std::optional<QString> note;
  if (sightings) {
    // `dayGroups` takes its items by value, so the model's result is copied and is not touched by
    // the sorting and moving.
    for (auto& day : dayGroups(result->sightings, now, zone)) {
      rows->addWidget(heading(QString::fromStdString(day.title), content));
      for (QelHistorySighting& sighting : day.items) {
        const bool selected = selectedSighting_ && *selectedSighting_ == sighting.id;
        auto* row = new QelHistoryResultRow(sighting, receiver_, selected);
        if (selected) selectedRow = row;
        // The lambda keeps its own copy, as `sighting` refers into a group that is gone when the
        // loop ends.
        connect(row, &QAbstractButton::clicked, this, [this, sighting] {
          if (inputs_.onOpenSighting) inputs_.onOpenSighting(sighting);
        });
        addRow(row);
      }
    }
    note = sightingsNote(*result);
  } else {
    for (auto& day : dayGroups(result->messages, now, zone)) {
      rows->addWidget(heading(QString::fromStdString(day.title), content));
      for (QelHistoryMessage& message : day.items) {
        const bool selected = selectedMessage_ && *selectedMessage_ == message.id;
        auto* row = new QelHistoryMessageRow(message, selected);
        if (selected) selectedRow = row;
        connect(row, &QAbstractButton::clicked, this, [this, message] {
          if (inputs_.onOpenMessage) inputs_.onOpenMessage(message);
        });
        addRow(row);
      }
    }
    note = messagesNote(*result);
  }
  // The old label goes away with the old content, so the pointer is cleared even when no new note
  // follows.
  note_ = nullptr;
  if (note) {
    note_ = new QLabel(*note, content);
    note_->setObjectName(QStringLiteral("listNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFont(QelTheme::textStyle(11, QFont::Normal));
    note_->setForegroundRole(QPalette::PlaceholderText);
    note_->setContentsMargins(12, 6, 12, 6);
    rows->addWidget(note_);
  }
  // Takes up spare height, so a short list stays at the top instead of spreading out.
  rows->addStretch(1);
  // Read before the swap and put back after it, so a rebuild does not throw the user to the top.
  // The bar clamps a value beyond its new range.
  const int scroll = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
  // `setWidget` would delete the old content at once. Taking it out and deleting it later keeps a
  // row alive while its own click is still being handled, should that click lead here.
  if (QWidget* old = list_->takeWidget()) old->deleteLater();
  list_->setWidget(content);
  listContent_ = content;
  // The former rows are waiting to be deleted, so the new ones are handed over before control
  // returns to the event loop.
  roving_->setRows(std::move(listed), selectedRow, filters_);
  list_->verticalScrollBar()->setValue(scroll);
  showing_ = Showing::list;
  results_->setCurrentWidget(list_);
}
