/*
 * Lets the user narrow a history search by time, kind, source and map view, and switch between the
 * two result lists. The choices live in the search model: a click only calls a setter there, and
 * the model's change signals lead back to refresh(), which sets every title, check mark and tint
 * from the model again. The source menu is the exception, as its entries change with the known
 * sources and are rebuilt first. The widget keeps a reference to the model, which must outlive it.
 */
#include "ui/history/search_filters.h"

#include <QtCore/QDateTime>
#include <QtGui/QActionGroup>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "ui/controls/symbols.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/segmented_picker.h"
#include "ui/theme/theme.h"

namespace search_filters_detail {

using Range = QelHistorySearchModel::Range;
using Kind = QelHistorySearchModel::Kind;
using Tab = QelHistorySearchModel::Tab;

// The order here is the order of the menu. An enumerator left out of the list could not be picked,
// although the chip would still show its name.
constexpr Range kRanges[] = {Range::lastHour, Range::today, Range::yesterday, Range::week,
                             Range::month,    Range::all,   Range::custom};
constexpr Kind kKinds[] = {Kind::all,      Kind::aircraft, Kind::aprs,    Kind::ships,
                           Kind::drones,   Kind::balloons, Kind::gliders, Kind::transit};

// Serves ranges, kinds and tabs alike through qelToString. The length is passed along because a
// string_view need not end in a null character.
template <class E>
QString label(E value) {
  const std::string_view text = qelToString(value);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QIcon checkmarkIcon(const QColor& color) {
  QPixmap pixmap(18, 18);
  // A new pixmap holds undefined pixels, so it has to be cleared before the stroke is painted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QelSymbols::paint(painter, "checkmark", QRectF(2, 2, 14, 14), color, 1.6);
  return QIcon(pixmap);
}

QString rgba(const QColor& color, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(int(alpha * 255));
}

}  // namespace search_filters_detail

using namespace search_filters_detail;

QelHistorySearchFilters::QelHistorySearchFilters(QelHistorySearchModel& search, QWidget* parent)
    : QWidget(parent), search_(search) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  // The chips keep the width of their titles; a narrow panel wraps them onto a second line.
  auto* filterRow = new QWidget(this);
  filterRow->setObjectName(QStringLiteral("filterRow"));
  auto* row = new QelFlowLayout(6, filterRow);
  row->setContentsMargins(0, 0, 0, 0);
  // The chips start without a title; the refresh at the end of the constructor supplies it.
  time_ = chip(QString());
  time_->setObjectName(QStringLiteral("timeChip"));
  auto* timeMenu = new QMenu(time_);
  timeMenu->setTitle(tr("Time"));
  // An action group is exclusive by default, so checking one entry unchecks the others.
  auto* timeGroup = new QActionGroup(timeMenu);
  for (Range range : kRanges) {
    QAction* action = timeMenu->addAction(label(range));
    action->setCheckable(true);
    // refresh() finds the entry to check by this number, not by its title or position.
    action->setData(int(range));
    timeGroup->addAction(action);
    // triggered comes from the user's choice and not from setChecked(), so refresh() can set the
    // check marks without calling back into the model.
    connect(action, &QAction::triggered, this, [this, range] { search_.setRange(range); });
  }
  time_->setMenu(timeMenu);

  kind_ = chip(QString());
  kind_->setObjectName(QStringLiteral("kindChip"));
  auto* kindMenu = new QMenu(kind_);
  kindMenu->setTitle(tr("Kind"));
  auto* kindGroup = new QActionGroup(kindMenu);
  for (Kind kind : kKinds) {
    QAction* action = kindMenu->addAction(label(kind));
    action->setCheckable(true);
    action->setData(int(kind));
    kindGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, kind] { search_.setKind(kind); });
  }
  kind_->setMenu(kindMenu);

  source_ = chip(QString());
  source_->setObjectName(QStringLiteral("sourceChip"));
  auto* sourceMenu = new QMenu(source_);
  sourceMenu->setTitle(tr("Source"));
  // The menu stays empty here and is filled by rebuildSourceMenu(), which finds it through the
  // chip.
  source_->setMenu(sourceMenu);

  inView_ = chip(tr("Only what was in the map's view"));
  inView_->setObjectName(QStringLiteral("inViewChip"));
  inView_->setText(tr("In View"));
  inView_->setPopupMode(QToolButton::DelayedPopup);
  inView_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The button is not checkable itself. It asks the model for the opposite state, and its look
  // changes only once the model reports it.
  connect(inView_, &QToolButton::clicked, this, [this] { search_.setInView(!search_.inView()); });
  // The three chips with a menu open it on a plain click; the fourth is a toggle and has none.
  for (QToolButton* button : {time_, kind_, source_}) button->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(time_);
  row->addWidget(kind_);
  row->addWidget(source_);
  row->addWidget(inView_);
  column->addWidget(filterRow);

  // The row with the two dates always exists; refresh() shows it only while the range is the
  // custom one.
  custom_ = new QWidget(this);
  custom_->setObjectName(QStringLiteral("customRange"));
  auto* customRow = new QHBoxLayout(custom_);
  customRow->setContentsMargins(0, 0, 0, 0);
  customRow->setSpacing(6);
  from_ = new QDateTimeEdit(custom_);
  from_->setObjectName(QStringLiteral("fromPicker"));
  from_->setAccessibleName(tr("From"));
  to_ = new QDateTimeEdit(custom_);
  to_->setAccessibleName(tr("To"));
  for (QDateTimeEdit* picker : {from_, to_}) {
    picker->setDisplayFormat(QStringLiteral("d MMM yyyy HH:mm"));
    picker->setCalendarPopup(true);
  }
  auto* toLabel = new QLabel(tr("to"), custom_);
  QFont digits = QelTheme::subheadlineDigitsFont();
  toLabel->setFont(digits);
  toLabel->setForegroundRole(QPalette::PlaceholderText);
  customRow->addWidget(from_);
  customRow->addWidget(toLabel);
  customRow->addWidget(to_);
  customRow->addStretch(1);
  // The pickers place no bound on each other; the model takes the earlier date as the start.
  connect(from_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
    // A value the model already holds is not a change and must not start another search. The new
    // date is stored before the search is scheduled, so the search finds it.
    if (value.toMSecsSinceEpoch() == search_.customFrom()) return;
    search_.setCustomFrom(value.toMSecsSinceEpoch());
    search_.scheduleSearch(0.3);
  });
  connect(to_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
    if (value.toMSecsSinceEpoch() == search_.customTo()) return;
    search_.setCustomTo(value.toMSecsSinceEpoch());
    search_.scheduleSearch(0.3);
  });
  column->addWidget(custom_);

  tabs_ = new QelSegmentedPicker(this);
  tabs_->setObjectName(QStringLiteral("resultTabs"));
  // Index 0 is the sightings, as in the order in which refresh() passes the segments. Swapping
  // them there means swapping them here.
  connect(tabs_, &QelSegmentedPicker::chosen, this,
          [this](int index) { search_.setTab(index == 0 ? Tab::sightings : Tab::messages); });
  column->addWidget(tabs_);

  // The list works because these signals all have the same type; one with other parameters needs a
  // connect of its own. A change to any of them refreshes the whole widget.
  for (auto signal : {&QelHistorySearchModel::rangeChanged, &QelHistorySearchModel::kindChanged,
                      &QelHistorySearchModel::sourceIdChanged, &QelHistorySearchModel::inViewChanged,
                      &QelHistorySearchModel::tabChanged, &QelHistorySearchModel::resultChanged,
                      &QelHistorySearchModel::customFromChanged, &QelHistorySearchModel::customToChanged})
    connect(&search_, signal, this, &QelHistorySearchFilters::refresh);
  connect(&search_, &QelHistorySearchModel::sourcesChanged, this, &QelHistorySearchFilters::rebuildSourceMenu);
  // The signals report only later changes, so the present state is fetched once here. It has to
  // come after all the controls are made, because refresh() touches each of them.
  rebuildSourceMenu();
  refresh();
}

// An id that is not in the list reads as "All Sources" too, as there is no name to show for it.
QString QelHistorySearchFilters::sourceTitle(const std::optional<int64_t>& sourceId,
                                             const std::vector<QelHistorySourceRow>& sources) {
  if (sourceId)
    for (const QelHistorySourceRow& row : sources)
      if (row.id == *sourceId) return QString::fromStdString(row.name);
  return QStringLiteral("All Sources");
}

// Without a result there is no count at all, which differs from a search that found nothing and
// shows "(0)". A list of 200 with more to come ends in "(200+)".
QString QelHistorySearchFilters::tabLabel(QelHistorySearchModel::Tab tab, int count, bool hasResult, bool more) {
  const QString name = label(tab);
  if (!hasResult) return name;
  return name + QStringLiteral(" (") + QString::number(count) + (more ? QStringLiteral("+") : QString()) +
         QStringLiteral(")");
}

// Entry 0 is "All Sources" and entry i is sources[i - 1]. The menu code depends on this, so no
// source may be skipped or reordered here.
QStringList QelHistorySearchFilters::sourceMenuTitles(const std::vector<QelHistorySourceRow>& sources) {
  QStringList titles{QStringLiteral("All Sources")};
  for (const QelHistorySourceRow& row : sources)
    titles << QString::fromStdString(row.name) + (row.removed ? QStringLiteral(" (removed)") : QString());
  return titles;
}

// Goes by the model's range, not by the widget's visibility, which is also false while the window
// is hidden.
QWidget* QelHistorySearchFilters::customRow() const {
  return search_.range() == QelHistorySearchModel::Range::custom ? custom_ : nullptr;
}

// Reads what styleChip() stored; a chip that was never styled has no such property and counts as
// inactive.
bool QelHistorySearchFilters::isActive(const QToolButton* chip) { return chip->property("active").toBool(); }

QToolButton* QelHistorySearchFilters::chip(const QString& toolTip) {
  auto* button = new QToolButton(this);
  button->setToolTip(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the keys where they were
  button->setFont(QelTheme::captionFont());
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

// The state is kept as a property so that a palette change can restyle the chip without asking the
// model. The radius of 13 is half the least height of 26, which gives round ends, and the menu
// arrow is hidden.
void QelHistorySearchFilters::styleChip(QToolButton* chip, bool active) {
  chip->setProperty("active", active);
  const QColor amber = QelTheme::aircraftTint.resolved(palette());
  const QColor ink = palette().color(QPalette::WindowText);
  chip->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 13px; padding: 0 10px; "
                                     "min-height: 26px; color: %1; background: %2; }"
                                     "QToolButton::menu-indicator { image: none; width: 0; }")
                          .arg(active ? amber.name() : ink.name(), active ? rgba(amber, 0.14) : rgba(ink, 0.06)));
}

void QelHistorySearchFilters::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change can arrive while the constructor is still running. The In View chip is the
  // last of the four to be made, so once it exists the others do too.
  if (event->type() != QEvent::PaletteChange || !inView_) return;
  // The chips' colours are the palette's of when they were styled: style them again.
  for (QToolButton* each : {time_, kind_, source_, inView_}) styleChip(each, isActive(each));
  // The check mark is a pixmap in the old colour and has to be painted anew as well.
  styleInView();
}

// Goes by the state styleChip() stored, so it must run after it. Without a check mark the button
// shows text only and keeps no room for an icon.
void QelHistorySearchFilters::styleInView() {
  const bool inView = isActive(inView_);
  inView_->setIcon(inView ? checkmarkIcon(QelTheme::aircraftTint.resolved(palette())) : QIcon());
  inView_->setToolButtonStyle(inView ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
}

void QelHistorySearchFilters::rebuildSourceMenu() {
  QMenu* menu = source_->menu();
  // Clearing also deletes the old actions, which belong to the menu, and their connections with
  // them.
  menu->clear();
  const auto& sources = search_.sources();
  const QStringList titles = sourceMenuTitles(sources);
  auto* group = new QActionGroup(menu);
  for (qsizetype i = 0; i < titles.size(); ++i) {
    QAction* action = menu->addAction(titles[i]);
    action->setCheckable(true);
    group->addAction(action);
    // The id is copied into the handler, so a later change of the source list cannot make a click
    // pick a different source.
    const std::optional<int64_t> id = i == 0 ? std::nullopt : std::optional<int64_t>(sources[size_t(i - 1)].id);
    action->setChecked(id == search_.sourceId());
    connect(action, &QAction::triggered, this, [this, id] { search_.setSourceId(id); });
  }
  // The chip's title comes from the source list as well, for instance after a source was renamed.
  refresh();
}

// Derives the whole display from the model, whichever signal called it, so running it more often
// than needed changes nothing.
void QelHistorySearchFilters::refresh() {
  using Range = QelHistorySearchModel::Range;
  time_->setText(label(search_.range()));
  // Today is the resting choice for the time, so the chip is tinted for every other range, "all"
  // included.
  styleChip(time_, search_.range() != Range::today);
  for (QAction* action : time_->menu()->actions()) action->setChecked(action->data().toInt() == int(search_.range()));
  kind_->setText(label(search_.kind()));
  styleChip(kind_, search_.kind() != QelHistorySearchModel::Kind::all);
  for (QAction* action : kind_->menu()->actions()) action->setChecked(action->data().toInt() == int(search_.kind()));
  source_->setText(sourceTitle(search_.sourceId(), search_.sources()));
  styleChip(source_, search_.sourceId().has_value());
  const QList<QAction*> sourceActions = source_->menu()->actions();
  for (qsizetype i = 0; i < sourceActions.size(); ++i) {
    const auto& sources = search_.sources();
    // The menu may still show an older, longer list when another signal gets here first. A
    // position past the end then gives no id instead of reading beyond the vector: with two
    // sources, entry 3 would be sources[2].
    const std::optional<int64_t> id =
        i == 0 || size_t(i - 1) >= sources.size() ? std::nullopt : std::optional<int64_t>(sources[size_t(i - 1)].id);
    sourceActions[i]->setChecked(id == search_.sourceId());
  }
  styleChip(inView_, search_.inView());
  styleInView();

  custom_->setVisible(search_.range() == Range::custom);
  {
    // Setting a date emits dateTimeChanged, whose handlers are for the user's edits. Unblocked, a
    // date the picker adjusted to its own limits would be written back to the model and searched.
    // The blockers end with this block.
    const QSignalBlocker fromBlocker(from_);
    const QSignalBlocker toBlocker(to_);
    // Shown in the model's time zone, which may differ from the system's.
    from_->setDateTime(QDateTime::fromMSecsSinceEpoch(search_.customFrom(), search_.timeZone()));
    to_->setDateTime(QDateTime::fromMSecsSinceEpoch(search_.customTo(), search_.timeZone()));
  }

  const auto& result = search_.result();
  // Before the first result the counts passed are 0, but tabLabel() leaves them out, so no false
  // "(0)" appears.
  tabs_->setSegments({tabLabel(Tab::sightings, result ? int(result->sightings.size()) : 0, result.has_value(),
                               result && result->moreSightings),
                      tabLabel(Tab::messages, result ? int(result->messages.size()) : 0, result.has_value(),
                               result && result->moreMessages)},
                     search_.tab() == Tab::sightings ? 0 : 1);
}
