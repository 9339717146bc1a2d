// The days pane over a History file written by the recorder: the span of days asked for, the
// trimming to the first recorded day, the bars, choosing a day, the chosen day's counts, events,
// hourly chart and sections, the callbacks of its chips and rows, and the day cells as assistive
// technology reads them.

#include "ui/history/day_view.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/history_reading_fixtures.h"
#include "ui/history/activity_chart.h"
#include "ui/history/count_chip.h"
#include "ui/history/days_strip.h"
#include "ui/history/result_row.h"

namespace day_view_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

// Milliseconds in a day of 24 hours. A local day on which the clocks change lasts 23 or 25 hours,
// so adding this to a local midnight gives the next midnight only when no change lies between.
constexpr int64_t kDay = 86400000;
constexpr int64_t kHour = 3600000;

// Builds adjacent days from time 0, oldest first, where the end of one is the start of the next
// and the value at index i is the count of day i. With {0, 0, 5} the third day runs from 172800000
// to 259200000 and has 5.
std::vector<QelHistoryDay> daysWith(std::vector<int64_t> started) {
  std::vector<QelHistoryDay> days;
  for (size_t i = 0; i < started.size(); ++i)
    days.push_back({int64_t(i) * kDay, int64_t(i + 1) * kDay, started[i]});
  return days;
}

TEST(HistoryDayView, SpansTrimsAndScalesTheDays) {
  // The days kept are held between 30 and 365, and 0 stands for the longest span: 7 is raised to
  // 30, 90 stays, 1000 is cut to 365.
  const std::pair<int, int64_t> spans[] = {{0, 365}, {7, 30}, {30, 30}, {90, 90}, {365, 365}, {1000, 365}};
  for (const auto& [keep, span] : spans) EXPECT_EQ(QelHistoryDayView::spanDays(keep), span) << keep;

  // Records only in the last 10 of 90 days. Cutting at the first recorded day would leave 10, so
  // the minimum of 30 decides.
  std::vector<int64_t> recent(90, 0);
  for (size_t i = 80; i < 90; ++i) recent[i] = 3;
  EXPECT_EQ(QelHistoryDayView::trimmedDays(daysWith(recent)).size(), 30u);
  // Here the first recorded day decides: index 29 of 90 leaves 90 - 29 = 61 days, and that day
  // itself stays as the first one.
  std::vector<int64_t> older(90, 0);
  older[29] = 1;
  const auto fromFirst = QelHistoryDayView::trimmedDays(daysWith(older));
  ASSERT_EQ(fromFirst.size(), 61u);
  EXPECT_EQ(fromFirst.front().started, 1);
  // Without a recorded day to cut at, the minimum of 30 stays.
  EXPECT_EQ(QelHistoryDayView::trimmedDays(daysWith(std::vector<int64_t>(90, 0))).size(), 30u);
  // A list already shorter than the minimum is neither padded nor cut, although it begins with two
  // empty days.
  EXPECT_EQ(QelHistoryDayView::trimmedDays(daysWith({0, 0, 5})).size(), 3u);

  // An empty strip has the scale 1 and not 0, so a height taken as a share of the scale stays
  // defined.
  EXPECT_EQ(QelHistoryDaysStrip::scaleOf({}), 1);
  EXPECT_EQ(QelHistoryDaysStrip::barHeight(1, 1000), 4.0);  // visible, not rounded to nothing
  EXPECT_EQ(QelHistoryDaysStrip::barHeight(0, 1000), 0.0);
  // Heights are a share of 44 points: 500 of 1000 gives 22. By the same rule 1 of 1000 would be
  // 0.044 points, which is why a count above zero is raised to 4, while zero keeps no bar.
  EXPECT_EQ(QelHistoryDaysStrip::barHeight(500, 1000), 22.0);
  EXPECT_EQ(QelHistoryDaysStrip::barHeight(1000, 1000), 44.0);
}

TEST(HistoryDayView, DayCellsAreButtonsNamedByTheirDayForAssistiveTechnology) {
  qelEnsureWidgetsTestApplication();
  const int64_t monday = QDateTime(QDate(2025, 3, 3), QTime(0, 0)).toMSecsSinceEpoch();
  const std::vector<QelHistoryDay> days{{monday, monday + kDay, 38}, {monday + kDay, monday + 2 * kDay, 1}};
  QelHistoryDaysStrip strip;
  // The last argument lies an hour past the end of Tuesday. Even so the cells are named by weekday
  // and date below, not "Yesterday" as in the overview's heading.
  strip.setDays(days, days[0], monday + 2 * kDay + kHour);
  std::vector<QelHistoryDay> chosen;
  strip.onChoose = [&](const QelHistoryDay& day) { chosen.push_back(day); };
  strip.show();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&strip);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Recorded days"));
  ASSERT_EQ(list->childCount(), 2);
  // The day is the name and its count the value, so the two are checked apart.
  const struct {
    const char* label;
    const char* value;
  } cells[] = {{"Monday 3 March", "38 sightings"}, {"Tuesday 4 March", "1 sightings"}};
  for (int i = 0; i < 2; ++i) {
    QAccessibleInterface* cell = list->child(i);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Button);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(cells[i].label));
    EXPECT_EQ(cell->text(QAccessible::Value), QString::fromUtf8(cells[i].value));
    // Index, child and position on screen have to lead to the same interface object, since the
    // pointers themselves are compared. A strip that made a new interface for each call would fail
    // here.
    EXPECT_EQ(list->indexOfChild(cell), i);
    // childAt takes screen coordinates, while cellRect is in those of the strip.
    const QPoint centre = strip.mapToGlobal(strip.cellRect(size_t(i)).center());
    EXPECT_EQ(list->childAt(centre.x(), centre.y()), cell);
  }
  // Pressing a cell chooses its day, as a click does.
  QAccessibleInterface* tuesday = list->child(1);
  ASSERT_NE(tuesday->actionInterface(), nullptr);
  // The action goes through the accessibility interface, without a mouse event, and has to end in
  // the same onChoose callback.
  tuesday->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], days[1]);
  // A day that leaves the strip leaves the list.
  strip.setDays({days[0]}, days[0], monday + 2 * kDay);
  EXPECT_EQ(list->childCount(), 1);
  // The pointer was taken before Tuesday was dropped and is used again here. The interface of a
  // dropped cell must therefore outlive the change and answer as invalid, because assistive
  // technology may still hold it.
  EXPECT_FALSE(tuesday->isValid());
  EXPECT_EQ(list->indexOfChild(tuesday), -1);
}

TEST(HistoryDayView, ChartsHoursAsStacksOfKindsAcrossTheWidth) {
  using K = QelTrackKind;
  // One entry per hour of the day, 23 of them as on the day the clocks go forward. At 230 points
  // wide each hour gets 10.
  QelHistoryActivityChart::Hourly hourly(23);
  // The balloon comes first here but is expected above the aircraft, so the stacking order does
  // not follow the input. The 50 gps tracks must stay out of the peak too: with them hour 0 would
  // hold 54 and hour 10 would no longer be the busiest.
  hourly[0] = {{K::balloon, 1}, {K::aircraft, 3}, {K::gps, 50}};
  hourly[5] = {{K::aircraft, 0}};
  hourly[10] = {{K::glider, 2}, {K::aircraft, 6}};
  const auto segments = QelHistoryActivityChart::segments(hourly, 230, 56);
  ASSERT_EQ(segments.size(), 4u);  // receiver positions and empty hours draw nothing
  EXPECT_EQ(segments[0].kind, K::aircraft);
  EXPECT_EQ(segments[1].kind, K::balloon);
  // A bar leaves one point free on both sides of its 10 point column: hour 0 spans 1 to 9, and
  // hour 10 starts at 101.
  EXPECT_DOUBLE_EQ(segments[0].rect.left(), 1);
  EXPECT_DOUBLE_EQ(segments[0].rect.width(), 8);
  EXPECT_DOUBLE_EQ(segments[0].rect.bottom(), 56);
  EXPECT_DOUBLE_EQ(segments[1].rect.bottom(), segments[0].rect.top());  // stacked
  // The busiest hour (eight tracks) reaches two points below the top.
  EXPECT_DOUBLE_EQ(segments[2].rect.left(), 101);
  EXPECT_EQ(segments[3].kind, K::glider);
  // The bottom is at 56 and the top at 2, so 54 points stand for the 2 gliders and 6 aircraft of
  // the peak hour.
  EXPECT_DOUBLE_EQ(segments[3].rect.top(), 2);
  // 25 hours share the same width.
  EXPECT_DOUBLE_EQ(QelHistoryActivityChart::segments(QelHistoryActivityChart::Hourly(25, {{K::drone, 1}}), 250, 56)
                       .back()
                       .rect.right(),
                   249);
  // No hours at all must give an empty list, without dividing the width by zero.
  EXPECT_TRUE(QelHistoryActivityChart::segments({}, 200, 56).empty());
}

TEST(HistoryDayView, EventCountsLargestFirstWithSingularNouns) {
  QelHistoryDayOverview overview;
  // Given out of order, so the line has to sort by count: 1200, 3, 1. The count of 1 takes the
  // singular noun, and thousands are grouped with a comma.
  overview.events = {{QelHistoryEventType::balloonLanding, 1},
                     {QelHistoryEventType::aprsStatus, 1200},
                     {QelHistoryEventType::acars, 3}};
  EXPECT_EQ(QelHistoryDayView::eventsLine(overview),
            "1,200 status reports \u00B7 3 ACARS messages \u00B7 1 landing");
}

// Records two days of history, then builds the view over the same reader. The reads call done
// before they return, so a test can check the view right after show() or a click, without waiting
// for events.
class WidgetsHistoryDayView : public ::testing::Test, public QelWidgetsTestApplication {
 protected:
  WidgetsHistoryDayView() {
    // Yesterday: one aircraft; today (kNoon's day in Berlin): three aircraft, 35 balloons and a
    // status report.
    rig.record(items(history_fixtures::aircraft("A1", kNoon - kDay, 50.0, 8.0, 5000)), kNoon - kDay + 1000);
    std::vector<QelHistoryItem> today;
    for (int i = 0; i < 3; ++i)
      today.emplace_back(history_fixtures::aircraft("B" + std::to_string(i), kNoon - kHour, 50.0, 8.0, 1000 * (i + 1)));
    // 35 balloons, more than the 20 rows a section shows, with reports one second apart.
    for (int i = 0; i < 35; ++i)
      today.emplace_back(history_fixtures::report(QelTrackKind::balloon, "sonde", "S" + std::to_string(i),
                                                  kNoon - 2 * kHour + i * 1000, 50.0, 8.0, 20000));
    // Filled in while still mutable, then handed over as a pointer to const. It is an event and
    // not a sighting, so the day counts 3 + 35 = 38 and not 39.
    auto status = std::make_shared<QelHistoryEvent>();
    status->time = QelDate::fromUnixMillis(kNoon - kHour);
    status->type = QelHistoryEventType::aprsStatus;
    status->configId = history_fixtures::radioConfig();
    status->subject = "DL1ABC";
    today.emplace_back(std::shared_ptr<const QelHistoryEvent>(status));
    rig.record(today, kNoon - kHour + 1000);

    QelHistoryDayView::Reads reads;
    // Reads the rig's clock at the time of the call rather than keeping a copy, so the view
    // follows the rig if its time moves.
    reads.clock = [this] { return rig.clockNow; };
    // 30 days kept gives a span of 30, which is also the least that trimming leaves, so the view
    // holds 30 days.
    reads.keepHistoryDays = [] { return 30; };
    reads.days = [this](int64_t from, int64_t to, std::function<void(std::vector<QelHistoryDay>)> done) {
      ++dayReads;
      done(rig.reader.days(from, to, QelHistoryTimeZone::system()));
    };
    reads.overview = [this](QelHistoryDay day, std::function<void(std::optional<QelHistoryDayOverview>)> done) {
      ++overviewReads;
      done(rig.reader.dayOverview(day));
    };
    view = std::make_unique<QelHistoryDayView>(std::move(reads));
    view->resize(360, 800);
    view->onChooseDay = [this](const QelHistoryDay& day) { chosenDays.push_back(day); };
    view->onSearch = [this](std::optional<QelTrackKind> kind, const QelHistoryDay& day) {
      searches.emplace_back(kind, day);
    };
    view->onOpen = [this](const QelHistorySighting& sighting) { opened.push_back(sighting.sender); };
  }

  // Finds the widgets of the overview shown now. Widgets given to deleteLater remain children
  // until the event is handled, so pending deletions are carried out first; otherwise rows of an
  // earlier overview could be counted. Pointers from a former call may be dead afterwards. Without
  // an overview the list is empty.
  template <class T>
  QList<T*> overviewWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* overview = view->findChild<QWidget*>(QStringLiteral("dayOverview"));
    return overview ? overview->findChildren<T*>() : QList<T*>{};
  }

  // The order of the members matters. The zone is set before the rig exists, so that days are cut
  // at midnight in Berlin, and the view is destroyed before the rig its callbacks use.
  ScopedTimeZone zone{"Europe/Berlin"};
  ReadingRig rig;
  std::unique_ptr<QelHistoryDayView> view;
  int dayReads = 0;
  int overviewReads = 0;
  std::vector<QelHistoryDay> chosenDays;
  std::vector<std::pair<std::optional<QelTrackKind>, QelHistoryDay>> searches;
  std::vector<std::string> opened;
};

TEST_F(WidgetsHistoryDayView, ShowsTheNewestDayAndItsOverviewWhenShown) {
  // Building the view reads nothing; the first read comes with show().
  EXPECT_TRUE(view->days().empty());
  view->show();
  EXPECT_EQ(dayReads, 1);
  // Only the days from the first recorded one on, but at least the last 30.
  ASSERT_EQ(view->days().size(), 30u);
  ASSERT_TRUE(view->chosen());
  // With no choice made yet, the newest day is chosen, and its overview is read in the same step.
  EXPECT_EQ(*view->chosen(), view->days().back());
  EXPECT_EQ(view->days().back().started, 38);
  // Index 29 is today, so 28 is yesterday with its one aircraft.
  EXPECT_EQ(view->days()[28].started, 1);
  ASSERT_TRUE(view->overview());
  EXPECT_EQ(view->overview()->day, *view->chosen());

  QList<QLabel*> labels = overviewWidgets<QLabel>();
  QStringList texts;
  for (QLabel* label : labels) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Today"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("1 status report")));
  EXPECT_TRUE(texts.contains(QStringLiteral("BALLOONS")));
  EXPECT_TRUE(texts.contains(QStringLiteral("HIGHEST")));
  EXPECT_TRUE(texts.contains(QStringLiteral("LONGEST PASS")));
  // A kind without sightings on the day gets no section heading.
  EXPECT_FALSE(texts.contains(QStringLiteral("DRONES")));

  const auto chips = overviewWidgets<QelHistoryCountChip>();
  QStringList chipTexts;
  for (auto* chip : chips) chipTexts << chip->text();
  EXPECT_EQ(chipTexts, (QStringList{QStringLiteral("3 aircraft"), QStringLiteral("35 balloons"),
                                    QStringLiteral("1 message")}));
  // A copy, so the comparison below does not depend on what the view has chosen after the clicks.
  const QelHistoryDay today = *view->chosen();
  // The chips follow the order checked above: 1 is balloons, 2 is messages. Messages have no track
  // kind, so that search arrives with an empty optional.
  chips[1]->click();
  chips[2]->click();
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0].first, QelTrackKind::balloon);
  EXPECT_EQ(searches[0].second, today);
  EXPECT_EQ(searches[1].first, std::nullopt);

  // 35 balloons, 20 rows; plus the highest and the longest aircraft.
  const auto rows = overviewWidgets<QelHistoryResultRow>();
  EXPECT_EQ(rows.size(), 22);
  rows[0]->click();
  EXPECT_EQ(opened, std::vector<std::string>{rows[0]->sighting().sender});
  // A click only reports the sighting through onOpen. The row is not marked until the owner calls
  // setSelectedSighting.
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto* row) { return row->isSelected(); }));
  const int64_t id = rows.back()->sighting().id;
  view->setSelectedSighting(id);
  // The rows are fetched anew in case the selection replaced them. They are compared by id because
  // one sighting may stand in more than one section, and then all its rows are marked.
  for (auto* row : overviewWidgets<QelHistoryResultRow>()) EXPECT_EQ(row->isSelected(), row->sighting().id == id);
}

TEST_F(WidgetsHistoryDayView, AClickOnADayChoosesItAndReadsItsOverview) {
  view->show();
  QelHistoryDaysStrip* strip = qelChild<QelHistoryDaysStrip>(view, "strip");
  const size_t yesterday = view->days().size() - 2;
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(yesterday).center());
  ASSERT_EQ(chosenDays.size(), 1u);
  EXPECT_EQ(chosenDays[0], view->days()[yesterday]);
  // The view moves its own choice as well as reporting it; the callback here only notes the day.
  EXPECT_EQ(*view->chosen(), view->days()[yesterday]);
  EXPECT_EQ(view->overview()->day, view->days()[yesterday]);
  QStringList texts;
  for (QLabel* label : overviewWidgets<QLabel>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Yesterday")));
  // One aircraft and no messages yesterday: a chip with a count of zero is left out.
  EXPECT_EQ(overviewWidgets<QelHistoryCountChip>().size(), 1);

  // An empty day says so and shows nothing else.
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(0).center());
  texts.clear();
  for (QLabel* label : overviewWidgets<QLabel>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Nothing was recorded on this day.")));
  EXPECT_TRUE(overviewWidgets<QelHistoryCountChip>().empty());
  EXPECT_TRUE(overviewWidgets<QelHistoryActivityChart>().empty());

  // Shown again: the days are read again, the chosen day stays.
  const QelHistoryDay chosen = *view->chosen();
  view->hide();
  view->show();
  // One read per show(): the two clicks in between read overviews but not the list of days.
  EXPECT_EQ(dayReads, 2);
  EXPECT_EQ(*view->chosen(), chosen);
  EXPECT_EQ(QelHistoryDaysStrip::weekdayText(view->days().back().start).size(), 2);
}

}  // namespace day_view_test
