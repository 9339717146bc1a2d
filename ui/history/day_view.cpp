/*
 * Builds the days pane from reads that answer later through callbacks. Showing the pane asks for
 * the days and for the chosen day's overview; the answers are stored in days_ and overview_, and
 * rebuild() lays out the content anew from them, chosen_, receiver_ and selectedSighting_. A
 * change of this state therefore ends in rebuild(), not in edits to the built widgets. Clicks in
 * the strip go to chooseDay(), while chips and rows hand copies of their data to onSearch and
 * onOpen. The callbacks of both reads check alive_ before they touch the view, since an answer may
 * come after it is gone.
 */
#include "ui/history/day_view.h"

#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "history/qt/history.h"
#include "history/qt/history_texts.h"
#include "texts/display_formats.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/plain_label.h"
#include "ui/history/activity_chart.h"
#include "ui/history/count_chip.h"
#include "ui/history/days_strip.h"
#include "ui/history/result_row.h"
#include "ui/theme/theme.h"

namespace day_view_detail {

constexpr int64_t kDay = 86400000;
constexpr size_t kSectionRows = 20;
constexpr size_t kKeptDays = 30;

}  // namespace day_view_detail

// Binds the reads to `history` by reference, so it must outlive their use. The system time zone is
// asked for at each days read, not once here.
QelHistoryDayView::Reads QelHistoryDayView::Reads::of(QelHistory& history) {
  Reads reads;
  reads.clock = [&history] { return history.clockMillis(); };
  reads.keepHistoryDays = [&history] { return history.keepHistoryDays(); };
  reads.days = [&history](int64_t from, int64_t to, std::function<void(std::vector<QelHistoryDay>)> done) {
    history.days(from, to, QelHistoryTimeZone::system(), std::move(done));
  };
  reads.overview = [&history](QelHistoryDay day, std::function<void(std::optional<QelHistoryDayOverview>)> done) {
    history.dayOverview(day, std::move(done));
  };
  return reads;
}

// The page layout keeps the strip at index 0 and a stretch last, and rebuild() inserts the content
// between them. As rebuild() already runs here, strip_, stripScroll_ and pageLayout_ must be set
// before it.
QelHistoryDayView::QelHistoryDayView(Reads reads, QWidget* parent)
    : QWidget(parent), reads_(std::move(reads)), alive_(std::make_shared<bool>(true)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new QScrollArea(this);
  page->setWidgetResizable(true);
  page->setFrameShape(QFrame::NoFrame);
  outer->addWidget(page);
  auto* pageWidget = new QWidget;
  pageLayout_ = new QVBoxLayout(pageWidget);
  pageLayout_->setContentsMargins(12, 0, 12, 12);
  pageLayout_->setSpacing(14);
  page->setWidget(pageWidget);

  stripScroll_ = new QScrollArea;
  stripScroll_->setFrameShape(QFrame::NoFrame);
  stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_ = new QelHistoryDaysStrip;
  strip_->setObjectName(QStringLiteral("strip"));
  strip_->onChoose = [this](const QelHistoryDay& day) { chooseDay(day); };
  stripScroll_->setWidget(strip_);
  stripScroll_->setFixedHeight(strip_->sizeHint().height());
  pageLayout_->addWidget(stripScroll_);
  pageLayout_->addStretch(1);
  rebuild();
}

// Reads still under way hold only a weak_ptr to this flag. Once it is false or the pointer has
// expired, their answers return without touching the view.
QelHistoryDayView::~QelHistoryDayView() { *alive_ = false; }

void QelHistoryDayView::setReceiver(std::optional<QelLocation> receiver) {
  receiver_ = receiver;
  rebuild();
}

void QelHistoryDayView::setSelectedSighting(std::optional<int64_t> id) {
  selectedSighting_ = id;
  rebuild();
}

int64_t QelHistoryDayView::spanDays(int keepDays) {
  // The 0 must be caught first, or the clamp below would turn it into 30. Otherwise 7 gives 30, 90
  // stays 90 and 1000 gives 365.
  if (keepDays == 0) return 365;
  return std::min(std::max(keepDays, 30), 365);
}

// Expects the days oldest first, as it cuts from the front. Of 365 days with the first sighting at
// index 300, the last 65 are kept; at index 350 the 15 remaining are raised to 30. Without a
// sighting `first` is the end, the distance is 0 and the last 30 stay. A list of 30 or fewer is
// returned whole.
std::vector<QelHistoryDay> QelHistoryDayView::trimmedDays(std::vector<QelHistoryDay> days) {
  const auto first = std::find_if(days.begin(), days.end(), [](const QelHistoryDay& day) { return day.started > 0; });
  const size_t keep = std::max(static_cast<size_t>(days.end() - first), day_view_detail::kKeptDays);
  if (days.size() > keep) days.erase(days.begin(), days.end() - static_cast<std::ptrdiff_t>(keep));
  return days;
}

std::string QelHistoryDayView::eventsLine(const QelHistoryDayOverview& overview) {
  std::vector<std::pair<QelHistoryEventType, int64_t>> counts(overview.events.begin(), overview.events.end());
  // The stable sort leaves types with equal counts in the order overview.events gives them.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string line;
  for (const auto& [type, count] : counts) {
    if (!line.empty()) line += " \u00B7 ";
    line += qelLocaleIntegerText(count) + " " + historyEventCountLabel(type, count);
  }
  return line;
}

// While nothing is chosen, loadOverview() returns at once and the answer to the days read starts
// it instead. On a later showing it refreshes the chosen day, and the overview already held stays
// in place until the answer comes.
void QelHistoryDayView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  loadDays();
  loadOverview();
}

void QelHistoryDayView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++showing_;  // the days read of this showing is cancelled
}

void QelHistoryDayView::loadDays() {
  if (!reads_.days) return;
  const int64_t now = reads_.clock ? reads_.clock() : 0;
  const int keep = reads_.keepHistoryDays ? reads_.keepHistoryDays() : 30;
  // Counts back in steps of 24 hours: a retention of 90 days asks from now - 90 * 86400000 ms.
  const int64_t from = now - spanDays(keep) * day_view_detail::kDay;
  const uint64_t showing = showing_;
  std::weak_ptr<bool> alive = alive_;
  reads_.days(from, now, [this, alive, showing](std::vector<QelHistoryDay> days) {
    const auto guard = alive.lock();
    // The flag is tested before showing_, because the member may only be read while the view
    // exists.
    if (!guard || !*guard || showing != showing_) return;
    days_ = trimmedDays(std::move(days));
    // Only an empty choice is filled, so a later read keeps the day already picked. The last
    // element is the newest day.
    if (!chosen_ && !days_.empty()) {
      chosen_ = days_.back();
      loadOverview();
    }
    rebuild();
    // The newest day at the trailing edge, once the strip has its new width.
    if (!days_.empty())
      QTimer::singleShot(0, this, [this] {
        stripScroll_->horizontalScrollBar()->setValue(stripScroll_->horizontalScrollBar()->maximum());
      });
  });
}

// Unlike the days read this one is not tied to showing_: an answer that comes while the pane is
// hidden is still stored.
void QelHistoryDayView::loadOverview() {
  if (!chosen_ || !reads_.overview) return;
  std::weak_ptr<bool> alive = alive_;
  // A superseded read still stores its answer: the serial read queue delivers the newest last, and
  // an overview of another day than the chosen one is not shown.
  reads_.overview(*chosen_, [this, alive](std::optional<QelHistoryDayOverview> overview) {
    const auto guard = alive.lock();
    if (!guard || !*guard) return;
    // An empty answer clears the earlier overview, so rebuild() shows the progress indicator
    // again.
    overview_ = std::move(overview);
    rebuild();
  });
}

// chosen_ is set before loadOverview(), which takes the day from it. Until the answer comes
// overview_ belongs to the earlier day, so rebuild() shows the progress indicator. Choosing the
// same day again starts no read.
void QelHistoryDayView::chooseDay(const QelHistoryDay& day) {
  const bool changed = chosen_ != day;
  chosen_ = day;
  if (changed) loadOverview();
  rebuild();
  if (onChooseDay) onChooseDay(day);
}

// Replaces everything below the strip from the stored state. It starts no days or overview read,
// so the answers to those reads can call it without a loop.
void QelHistoryDayView::rebuild() {
  const int64_t now = reads_.clock ? reads_.clock() : 0;
  strip_->setDays(days_, chosen_, now);
  stripScroll_->setFixedHeight(strip_->sizeHint().height());
  // The old content is hidden now but deleted later, from the event loop. A click on one of its
  // chips or rows may lead back here through a callback, for example by way of
  // setSelectedSighting(), and the clicked button has to outlive its own signal.
  if (content_) {
    pageLayout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
    content_ = nullptr;
  }
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("dayOverview"));
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  // The days are compared because overview_ may still hold the previous choice. With no day chosen
  // the content stays empty.
  if (overview_ && chosen_ && overview_->day == *chosen_) {
    addOverview(layout, *overview_);
  } else if (chosen_) {
    layout->addSpacing(20);
    auto* progress = new QProgressBar;
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
  }
  pageLayout_->insertWidget(1, content_);
}

// Adds the parts from top to bottom in the order of the calls, and stops after the title and a
// note when the day is empty.
void QelHistoryDayView::addOverview(QVBoxLayout* layout, const QelHistoryDayOverview& overview) {
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const int64_t now = reads_.clock ? reads_.clock() : 0;
  QFont title = QelTheme::titleFont();
  auto* heading = QelPlainLabel::make(QString::fromStdString(relativeDayTitleText(overview.day.start, now, zone)), title);
  heading->setObjectName(QStringLiteral("dayTitle"));
  layout->addWidget(heading);
  if (overview.isEmpty()) {
    auto* nothing = QelPlainLabel::make(QStringLiteral("Nothing was recorded on this day."),
                                        QelTheme::subheadlineDigitsFont());
    nothing->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(nothing);
    return;
  }

  // Counts.
  auto* counts = new QWidget;
  counts->setObjectName(QStringLiteral("dayCounts"));
  auto* chips = new QelFlowLayout(6, counts);
  chips->setContentsMargins(0, 0, 0, 0);
  // Copied for the click handlers, which outlive this call, while overview_ may be replaced by a
  // newer answer.
  const QelHistoryDay day = overview.day;
  // Chips follow the order of kQelTrackKindAllCases, and a kind that is absent or has a count
  // below 1 gets none. The gps kind is skipped; its tint serves the messages chip below.
  for (const QelTrackKind kind : kQelTrackKindAllCases) {
    if (kind == QelTrackKind::gps) continue;
    const auto found = overview.started.find(kind);
    if (found == overview.started.end() || found->second < 1) continue;
    const std::string label = qelLocaleIntegerText(found->second) + " " + historyKindCountLabel(kind, found->second);
    auto* chip = new QelHistoryCountChip(QString::fromStdString(label), QelTheme::tint(kind));
    connect(chip, &QAbstractButton::clicked, this, [this, kind, day] {
      if (onSearch) onSearch(kind, day);
    });
    chips->addWidget(chip);
  }
  if (const int64_t events = overview.eventCount(); events >= 1) {
    const std::string label = qelLocaleIntegerText(events) + (events == 1 ? " message" : " messages");
    auto* chip = new QelHistoryCountChip(QString::fromStdString(label),
                                         QelTheme::tint(QelTrackKind::gps));
    chip->setObjectName(QStringLiteral("messagesChip"));
    connect(chip, &QAbstractButton::clicked, this, [this, day] {
      if (onSearch) onSearch(std::nullopt, day);
    });
    chips->addWidget(chip);
  }
  layout->addWidget(counts);
  if (!overview.events.empty()) {
    auto* line = QelPlainLabel::make(QString::fromStdString(eventsLine(overview)), QelTheme::captionFont());
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setObjectName(QStringLiteral("eventsLine"));
    line->setWordWrap(true);
    layout->addWidget(line);
  }

  layout->addWidget(new QelHistoryActivityChart(overview.hourly));
  addSection(layout, QStringLiteral("Balloons"), overview.balloons);
  addSection(layout, QStringLiteral("Drones"), overview.drones);
  addSection(layout, QStringLiteral("Emergencies"), overview.emergencies);
  if (overview.highest) addSection(layout, QStringLiteral("Highest"), {*overview.highest});
  if (overview.longest) addSection(layout, QStringLiteral("Longest Pass"), {*overview.longest});
}

// An empty list adds nothing, not even the heading, so the caller need not test for it. At most
// kSectionRows rows are made: of 50 sightings the first 20 are shown, in the order given.
void QelHistoryDayView::addSection(QVBoxLayout* layout, const QString& title,
                                   const std::vector<QelHistorySighting>& sightings) {
  if (sightings.empty()) return;
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("section"));
  auto* stack = new QVBoxLayout(section);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  QFont font = QelTheme::captionFont();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  auto* heading = QelPlainLabel::make(title.toUpper(), font);
  heading->setForegroundRole(QPalette::PlaceholderText);
  heading->setObjectName(QStringLiteral("sectionTitle"));
  stack->addWidget(heading);
  const size_t shown = std::min(sightings.size(), day_view_detail::kSectionRows);
  for (size_t i = 0; i < shown; ++i) {
    const QelHistorySighting& sighting = sightings[i];
    auto* row = new QelHistoryResultRow(sighting, receiver_, selectedSighting_ && *selectedSighting_ == sighting.id);
    // The handler keeps its own copy of the sighting, because the overview it comes from may be
    // gone by the time of the click.
    connect(row, &QAbstractButton::clicked, this, [this, sighting] {
      if (onOpen) onOpen(sighting);
    });
    stack->addWidget(row);
  }
  layout->addWidget(section);
}
