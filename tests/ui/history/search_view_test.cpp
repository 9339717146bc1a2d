// The search panel and its filters over a real search model and a fake store: day groups and their
// order, notes, the empty states, the field's rules for the mode, the day browser's searches, the
// chips, the custom range's one delayed search, the source menu and the tab counts.

#include "ui/history/search_view.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "tests/history/qt/replay/fake_history_access.h"
#include "tests/support/find_child.h"
#include "ui/controls/segmented_picker.h"
#include "ui/history/result_row.h"
#include "ui/history/search_filters.h"

namespace search_view_test {

using Mode = QelHistorySearchView::Mode;
// Shared by the helper below and the model, so that times and day borders agree whatever zone the
// machine is set to.
const QTimeZone kZone = QTimeZone::systemTimeZone();

int64_t at(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), kZone).toMSecsSinceEpoch();
}

// Must stay below kZone: globals of one file are initialised from top to bottom, and at() uses the
// zone. The date is a Friday, and noon leaves room for sightings earlier the same day.
const int64_t kNow = at(2025, 6, 20, 12, 0);

// The sender follows from the id, 7 giving "S7"; the fields not set here keep their defaults.
QelHistorySighting sighting(int64_t id, int64_t tFirst, int64_t tLast) {
  QelHistorySighting s;
  s.id = id;
  s.sender = "S" + std::to_string(id);
  s.tFirst = tFirst;
  s.tLast = tLast;
  return s;
}

// Plays the owner of the view: it keeps the mode, notes the opened sightings and answers searches
// by hand. The access comes before the model built on it, and the view last, so that it is
// destroyed first. The callbacks capture this, so a panel has to stay where it was made.
struct Panel {
  FakeHistoryAccess access{kNow};
  QelHistorySearchModel model{access, kZone};
  Mode mode = Mode::search;
  std::vector<int64_t> opened;
  std::unique_ptr<QelHistorySearchView> view;

  Panel() {
    QelHistorySearchView::Inputs inputs;
    inputs.clock = [] { return kNow; };
    inputs.days.clock = [] { return kNow; };
    inputs.days.keepHistoryDays = [] { return 30; };
    // The day browser gets an empty list and no overview, both at once, as these tests look only
    // at how it works with the search.
    inputs.days.days = [](int64_t, int64_t, std::function<void(std::vector<QelHistoryDay>)> done) { done({}); };
    inputs.days.overview = [](QelHistoryDay, std::function<void(std::optional<QelHistoryDayOverview>)> done) {
      done(std::nullopt);
    };
    // Answers at once with one source in use and one whose removed field is set, which the source
    // menu has to mark.
    inputs.sources = [](std::function<void(std::vector<QelHistorySourceRow>)> done) {
      QelHistorySourceRow roof, old;
      roof.id = 1;
      roof.name = "Roof";
      old.id = 2;
      old.name = "Old box";
      old.removed = 5;
      done({roof, old});
    };
    // The view asks for a mode and the owner sets it back on the view, so both sides agree. The
    // pointer is assigned only after the view's constructor returns, so this must not be called
    // while the view is being built.
    inputs.onModeChange = [this](Mode m) {
      mode = m;
      view->setMode(m);
    };
    inputs.onOpenSighting = [this](const QelHistorySighting& s) { opened.push_back(s.id); };
    view = std::make_unique<QelHistorySearchView>(model, std::move(inputs));
    view->resize(320, 700);
  }
  // The owner moves the mode (as the session does).
  void setMode(Mode m) {
    mode = m;
    view->setMode(m);
  }
  // Answers the waiting searches, the last with `result`.
  void answer(QelHistorySearchResult result) {
    // Moves the fake clock by a second so that delayed searches are handed to the store. The
    // assertion below leaves only this function if it fails; the calling test goes on.
    access.advance(1);
    ASSERT_FALSE(access.searches.empty());
    while (access.searches.size() > 1) FakeHistoryAccess::take(access.searches);
    // The older searches were taken out without calling their done, so the model gets one result,
    // for the newest search.
    FakeHistoryAccess::take(access.searches).done(std::move(result));
  }
};

TEST(HistorySearchView, GroupsByDayNewestFirstUnderTheDayTheyBegan) {
  // The input is not in the order expected. Only tFirst decides the day: the second sighting ends
  // after midnight but stays under the 19th, and the last one has no usable end time at all.
  const auto groups = QelHistorySearchView::dayGroups(
      {sighting(1, at(2025, 6, 17, 9, 0), at(2025, 6, 17, 9, 30)),
       sighting(2, at(2025, 6, 19, 23, 50), at(2025, 6, 20, 0, 10)),  // under Yesterday
       sighting(3, at(2025, 6, 20, 8, 0), at(2025, 6, 20, 9, 0)), sighting(4, at(2024, 12, 31, 8, 0), 0)},
      kNow, kZone);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].title, "Today");
  EXPECT_EQ(groups[1].title, "Yesterday");
  EXPECT_EQ(groups[1].items.front().id, 2);
  // Days before yesterday are named by weekday and date. The year is added when it differs from
  // that of the current time, as for December 2024 below.
  EXPECT_EQ(groups[2].title, "Tuesday 17 June");
  EXPECT_EQ(groups[3].title, "Tuesday 31 December 2024");

  QelHistorySearchResult result;
  // Both reasons for a note hold here, and the one about the newest 200 wins. The note on the
  // limited scan appears once moreMessages is off.
  result.moreMessages = true;
  result.messagesScanLimited = true;
  result.moreSightings = false;
  EXPECT_FALSE(QelHistorySearchView::sightingsNote(result));
  EXPECT_EQ(QelHistorySearchView::messagesNote(result),
            QStringLiteral("Showing the newest 200. Narrow the search to see older ones."));
  result.moreMessages = false;
  EXPECT_EQ(QelHistorySearchView::messagesNote(result),
            QStringLiteral("Looked through the newest messages for ones in view. Narrow the time to look further "
                           "back."));

  // The text is trimmed before it is judged: three spaces count as no text, so the filters are
  // blamed, and "  N123 " is quoted without its spaces.
  const struct {
    const char* text;
    bool filters;
    const char* title;
    const char* description;
  } empties[] = {
      {"", false, "Nothing Recorded",
       "Nothing has been recorded today yet. History records what your sources hear while Tolvane is open."},
      {"   ", true, "Nothing Recorded", "Nothing matches these filters. Try a longer time, or every kind."},
      {"  N123 ", false, "No Results for \u201CN123\u201D", "Check the spelling or try a new search."},
  };
  for (const auto& e : empties) {
    const auto [title, description] = QelHistorySearchView::emptyState(e.text, e.filters);
    EXPECT_EQ(title, QString::fromUtf8(e.title)) << e.text;
    EXPECT_EQ(description, QString::fromUtf8(e.description)) << e.text;
  }
}

TEST(HistorySearchView, ListsTheResultSelectsRowsAndShowsEmptyStates) {
  Panel panel;
  panel.view->show();
  EXPECT_EQ(panel.view->showing(), QelHistorySearchView::Showing::loading);  // no result yet
  // Even a delay of 0 waits for the fake clock, which answer() moves forward.
  panel.model.scheduleSearch(0);
  QelHistorySearchResult result;
  result.sightings = {sighting(7, at(2025, 6, 20, 8, 0), at(2025, 6, 20, 9, 0)),
                      sighting(8, at(2025, 6, 19, 8, 0), at(2025, 6, 19, 9, 0))};
  // Sets two things checked below: the note in the list and the plus sign in "Sightings (2+)".
  result.moreSightings = true;
  panel.answer(result);
  ASSERT_EQ(panel.view->showing(), QelHistorySearchView::Showing::list);
  EXPECT_EQ(panel.view->listHeadings(), (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday")}));
  ASSERT_NE(panel.view->note(), nullptr);
  auto rows = panel.view->listRows();
  ASSERT_EQ(rows.size(), 2u);
  // The cast relies on the Sightings tab being shown, where the rows are of this type.
  for (auto* row : rows) EXPECT_FALSE(static_cast<QelHistoryResultRow*>(row)->isSelected());
  panel.view->setSelectedSighting(8);
  // The row pointers were taken before the selection changed, so the selection has to be updated
  // on the existing rows and not by building new ones.
  EXPECT_FALSE(static_cast<QelHistoryResultRow*>(rows[0])->isSelected());
  EXPECT_TRUE(static_cast<QelHistoryResultRow*>(rows[1])->isSelected());
  rows[0]->click();
  EXPECT_EQ(panel.opened, std::vector<int64_t>{7});

  // Messages tab with no messages: the empty state, never an empty list; the tabs carry counts.
  panel.model.setTab(QelHistorySearchModel::Tab::messages);
  // Nothing is answered in between: the empty state comes from the same result, which holds two
  // sightings and no messages.
  EXPECT_EQ(panel.view->showing(), QelHistorySearchView::Showing::empty);
  EXPECT_EQ(qelChild<QLabel>(panel.view, "emptyTitle")->text(), QStringLiteral("Nothing Recorded"));
  // With a result in, a tab without hits shows its 0.
  EXPECT_EQ(qelChild<QelSegmentedPicker>(panel.view->filters(), "resultTabs")->labels(),
            QStringList({QStringLiteral("Sightings (2+)"), QStringLiteral("Messages (0)")}));
}

TEST(HistorySearchView, TheFieldAndTheDayBrowserMoveTheMode) {
  Panel panel;
  panel.view->show();
  panel.setMode(Mode::days);
  // isVisible is true only if all parents are shown as well, so the checks in this test need the
  // show() above.
  EXPECT_FALSE(panel.view->filters()->isVisible());
  EXPECT_FALSE(qelChild<QAbstractButton>(panel.view, "clearButton")->isVisible());
  QTest::keyClick(qelChild<QLineEdit>(panel.view, "searchField"), Qt::Key_Return);  // empty field, Return: Search
  EXPECT_EQ(panel.mode, Mode::search);
  panel.setMode(Mode::days);
  // One typed character is enough to leave Days, and it reaches the model's text without Return.
  QTest::keyClicks(qelChild<QLineEdit>(panel.view, "searchField"), QStringLiteral("N"));
  EXPECT_EQ(panel.mode, Mode::search);
  EXPECT_EQ(panel.model.text(), "N");
  EXPECT_TRUE(qelChild<QAbstractButton>(panel.view, "clearButton")->isVisible());
  panel.setMode(Mode::days);
  QTest::keyClick(qelChild<QLineEdit>(panel.view, "searchField"), Qt::Key_Backspace);  // emptying keeps Days
  EXPECT_EQ(panel.mode, Mode::days);
  // Typing leads back to Search, so the clear button is there to be clicked. It empties the
  // model's text and then hides itself.
  QTest::keyClicks(qelChild<QLineEdit>(panel.view, "searchField"), QStringLiteral("X"));
  qelChild<QAbstractButton>(panel.view, "clearButton")->click();
  EXPECT_EQ(panel.model.text(), "");
  EXPECT_FALSE(qelChild<QAbstractButton>(panel.view, "clearButton")->isVisible());

  // The day browser asks for a day's messages, then its gps tracks.
  panel.model.setInView(true);
  panel.model.setSourceId(3);
  panel.setMode(Mode::days);
  const QelHistoryDay day{at(2025, 6, 18, 0, 0), at(2025, 6, 19, 0, 0), 4};
  // Drops the searches left by the typing above, so that the count below starts from zero.
  panel.access.searches.clear();
  panel.view->searchDay(std::nullopt, day);
  EXPECT_EQ(panel.model.kind(), QelHistorySearchModel::Kind::all);
  EXPECT_EQ(panel.model.range(), QelHistorySearchModel::Range::custom);
  EXPECT_EQ(panel.model.customFrom(), day.start);
  EXPECT_EQ(panel.model.customTo(), day.end);
  EXPECT_EQ(panel.model.tab(), QelHistorySearchModel::Tab::messages);
  EXPECT_EQ(panel.mode, Mode::search);
  EXPECT_TRUE(panel.model.inView());
  EXPECT_EQ(panel.model.sourceId(), 3);
  // Runs what is due without moving the clock, so a search that still had a delay to wait for
  // would be missing from the count.
  panel.access.runDue();
  EXPECT_EQ(panel.access.searches.size(), 1u);  // one search, at once
  // The search kinds have no entry of their own for gps, so it falls back to aircraft, while a
  // glider maps to its own kind. A given kind also moves the tab back to Sightings.
  panel.view->searchDay(QelTrackKind::gps, day);
  EXPECT_EQ(panel.model.kind(), QelHistorySearchModel::Kind::aircraft);
  EXPECT_EQ(panel.model.tab(), QelHistorySearchModel::Tab::sightings);
  panel.view->searchDay(QelTrackKind::glider, day);
  EXPECT_EQ(panel.model.kind(), QelHistorySearchModel::Kind::gliders);
}

TEST(HistorySearchFilters, ChipsCustomRangeAndSources) {
  Panel panel;
  panel.view->show();
  QelHistorySearchFilters* filters = panel.view->filters();
  // A chip counts as active only when its filter differs from the default, so none is at the
  // start.
  for (QToolButton* chip : {qelChild<QToolButton>(filters, "timeChip"), qelChild<QToolButton>(filters, "kindChip"), qelChild<QToolButton>(filters, "sourceChip"), qelChild<QToolButton>(filters, "inViewChip")})
    EXPECT_FALSE(QelHistorySearchFilters::isActive(chip));
  EXPECT_EQ(qelChild<QToolButton>(filters, "timeChip")->text(), QStringLiteral("Today"));
  EXPECT_EQ(qelChild<QToolButton>(filters, "kindChip")->text(), QStringLiteral("All Kinds"));
  EXPECT_EQ(filters->customRow(), nullptr);

  // Sources were loaded when the panel was shown; a removed one is marked and can be chosen.
  QStringList sources;
  for (QAction* action : qelChild<QToolButton>(filters, "sourceChip")->menu()->actions()) sources << action->text();
  EXPECT_EQ(sources, (QStringList{QStringLiteral("All Sources"), QStringLiteral("Roof"),
                                  QStringLiteral("Old box (removed)")}));
  // Entry 0 is All Sources, so entry 2 is the removed source. The chip then shows the bare name;
  // the "(removed)" mark belongs to the menu.
  qelChild<QToolButton>(filters, "sourceChip")->menu()->actions().at(2)->trigger();
  EXPECT_EQ(panel.model.sourceId(), 2);
  EXPECT_EQ(qelChild<QToolButton>(filters, "sourceChip")->text(), QStringLiteral("Old box"));
  EXPECT_TRUE(QelHistorySearchFilters::isActive(qelChild<QToolButton>(filters, "sourceChip")));
  // An id that is not in the list, such as that of a source not loaded, falls back to the title
  // for all sources.
  EXPECT_EQ(QelHistorySearchFilters::sourceTitle(9, {}), QStringLiteral("All Sources"));
  EXPECT_EQ(QelHistorySearchFilters::sourceMenuTitles({}), QStringList{QStringLiteral("All Sources")});

  // Entries are picked by position here and below, so a new menu entry placed before them shifts
  // these numbers.
  qelChild<QToolButton>(filters, "kindChip")->menu()->actions().at(4)->trigger();
  EXPECT_EQ(panel.model.kind(), QelHistorySearchModel::Kind::drones);
  EXPECT_TRUE(QelHistorySearchFilters::isActive(qelChild<QToolButton>(filters, "kindChip")));

  qelChild<QToolButton>(filters, "inViewChip")->click();
  EXPECT_TRUE(panel.model.inView());
  // The icon is the sign that the filter is on; the second click has to take it away again.
  EXPECT_FALSE(qelChild<QToolButton>(filters, "inViewChip")->icon().isNull());
  qelChild<QToolButton>(filters, "inViewChip")->click();
  EXPECT_TRUE(qelChild<QToolButton>(filters, "inViewChip")->icon().isNull());
  EXPECT_EQ(qelChild<QToolButton>(filters, "inViewChip")->toolTip(), QStringLiteral("Only what was in the map's view"));

  qelChild<QToolButton>(filters, "timeChip")->menu()->actions().at(6)->trigger();  // Custom
  ASSERT_NE(filters->customRow(), nullptr);
  EXPECT_TRUE(filters->customRow()->isVisible());
  EXPECT_EQ(qelChild<QToolButton>(filters, "timeChip")->text(), QStringLiteral("Custom"));
  // Three quick changes to From: one search, 0.3 s after the last; From after To is accepted.
  panel.access.advance(1);
  // The second that just passed let the searches caused by choosing Custom run; they are dropped
  // so that only the changes of From count.
  panel.access.searches.clear();
  for (int i = 1; i <= 3; ++i) {
    // The changes come at 0, 0.1 and 0.2 s, and the loop ends at 0.3 s. If the first change's
    // delay were not restarted, its search would be due by then. The next step reaches 0.55 s,
    // past the 0.5 s at which the last one falls due.
    qelChild<QDateTimeEdit>(filters, "fromPicker")->setDateTime(QDateTime::fromMSecsSinceEpoch(panel.model.customTo() + i * 3600000));
    panel.access.advance(0.1);
  }
  EXPECT_TRUE(panel.access.searches.empty());
  panel.access.advance(0.25);
  EXPECT_EQ(panel.access.searches.size(), 1u);
  // From ended three hours after To, and the model keeps it so, neither swapped nor clamped.
  EXPECT_GT(panel.model.customFrom(), panel.model.customTo());
  // Any range but Custom removes the row with the two pickers, so customRow() is null again.
  qelChild<QToolButton>(filters, "timeChip")->menu()->actions().at(0)->trigger();
  EXPECT_EQ(filters->customRow(), nullptr);
  EXPECT_EQ(QelHistorySearchFilters::tabLabel(QelHistorySearchModel::Tab::sightings, 12, true, false),
            QStringLiteral("Sightings (12)"));
  // With the third argument false the label carries no number, so a 0 is not shown as if it were a
  // count.
  EXPECT_EQ(QelHistorySearchFilters::tabLabel(QelHistorySearchModel::Tab::messages, 0, false, false),
            QStringLiteral("Messages"));
}

}  // namespace search_view_test
