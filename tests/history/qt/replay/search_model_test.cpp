// The search model: debounced and immediate searches, stale answers, range bounds in a time zone.

#include "history/qt/replay/history_search_model.h"

#include <gtest/gtest.h>

#include "tests/history/qt/replay/fake_history_access.h"

namespace search_model_test {

// 2024-04-01 12:00 UTC, the day after the clocks went forward in London.
constexpr int64_t kNow = 1711972800000;

QTimeZone london() { return QTimeZone("Europe/London"); }

// The model holds on to the access it is given, so access is declared first: it is then built
// before the model and destroyed after it. Time moves only when a test advances the fake, in
// seconds.
struct SearchModelTest : ::testing::Test {
  FakeHistoryAccess access{kNow};
  QelHistorySearchModel model{access, london()};

  // The id marks which answer reached the model, so tests can tell a fresh result from a stale
  // one.
  QelHistorySearchResult resultWith(int64_t sightingId) {
    QelHistorySearchResult result;
    result.sightings.push_back(QelHistorySighting{});
    result.sightings.back().id = sightingId;
    return result;
  }
};

// Each keystroke restarts a 150 ms delay. The last one comes at 0.2 s, so nothing may be sent at
// 0.349 s and one search must go out at 0.35 s. Without the restart, the first keystroke would
// have sent a search at 0.15 s.
TEST_F(SearchModelTest, TypingIsDebouncedIntoOneSearchOfTheWholeText) {
  int searchingChanges = 0;
  QObject::connect(&model, &QelHistorySearchModel::isSearchingChanged, [&] { ++searchingChanges; });
  model.setText("K");
  access.advance(0.1);
  model.setText("KL");
  access.advance(0.1);
  model.setText("KLM ");
  EXPECT_TRUE(model.isSearching());
  access.advance(0.149);
  EXPECT_TRUE(access.searches.empty());
  access.advance(0.001);
  ASSERT_EQ(access.searches.size(), 1u);
  // The trailing space typed above is trimmed from the request.
  EXPECT_EQ(access.searches.front().request.text, "KLM");
  EXPECT_EQ(access.searches.front().request.limit, 200);
  EXPECT_TRUE(model.isSearching());
  FakeHistoryAccess::take(access.searches).done(resultWith(1));
  EXPECT_FALSE(model.isSearching());
  // The signal fires once when typing starts and once when the answer arrives; later keystrokes
  // and the sending itself do not repeat it, because the model already counts as searching during
  // the delay.
  EXPECT_EQ(searchingChanges, 2);
  ASSERT_TRUE(model.result());
  EXPECT_EQ(model.result()->sightings.front().id, 1);
}

// These values equal the model's defaults, so the setters must notice that nothing changed. A
// generation still at 0 shows that no search was even scheduled, which an empty request list alone
// would not prove.
TEST_F(SearchModelTest, EqualAssignmentsScheduleNothing) {
  model.setText("");
  model.setRange(QelHistorySearchModel::Range::today);
  model.setKind(QelHistorySearchModel::Kind::all);
  model.setInView(false);
  model.setSourceId(std::nullopt);
  EXPECT_EQ(model.generation(), 0u);
  EXPECT_FALSE(model.isSearching());
  // Custom dates and the tab never search.
  model.setCustomFrom(kNow - 5);
  model.setTab(QelHistorySearchModel::Tab::messages);
  EXPECT_EQ(model.generation(), 0u);
  EXPECT_FALSE(model.hasFilters());
}

TEST_F(SearchModelTest, TextOfSpacesSearchesFiltersAlone) {
  // Spaces differ from the initial empty text, so this does count as a change and searches,
  // although the trimmed request text is empty.
  model.setText("  \t\n ");
  access.advance(0.15);
  ASSERT_EQ(access.searches.size(), 1u);
  EXPECT_EQ(access.searches.front().request.text, "");
}

TEST_F(SearchModelTest, PanningSearchesOnlyInViewAndIsDebounced) {
  const QelHistoryArea a{50, 51, 0, 1}, b{50, 51, 0.5, 1.5}, c{50, 51, 1, 2};
  // With the view filter off, the area is only remembered. It is used as soon as the filter is
  // turned on below, without another pan.
  model.setVisibleArea(a);
  access.advance(1);
  EXPECT_EQ(model.generation(), 0u);

  model.setInView(true);
  // Runs what is due without advancing the clock, so switching the filter must search with no
  // delay, unlike typing or panning.
  access.runDue();
  ASSERT_EQ(access.searches.size(), 1u);
  EXPECT_EQ(access.searches.front().request.filter.area, a);
  access.searches.clear();

  model.setVisibleArea(b);
  access.advance(0.3);
  model.setVisibleArea(c);
  // Panning to c restarted a 400 ms delay: 0.3 s after b plus 0.399 s is well past b's own
  // deadline, yet nothing may be sent until c has rested for the full 0.4 s.
  access.advance(0.399);
  EXPECT_TRUE(access.searches.empty());
  access.advance(0.001);
  ASSERT_EQ(access.searches.size(), 1u);
  EXPECT_EQ(access.searches.front().request.filter.area, c);
}

TEST_F(SearchModelTest, OvertakenAnswersAreDroppedAndFailuresKeepTheLastResult) {
  model.scheduleSearch();
  access.runDue();
  // Taking the request off the list holds its answer back, so it can be delivered after a newer
  // search has begun.
  auto first = FakeHistoryAccess::take(access.searches);
  model.setKind(QelHistorySearchModel::Kind::ships);  // a newer search, not yet answered
  first.done(resultWith(1));
  EXPECT_FALSE(model.result());
  // The stale answer must not end the searching state either, since the ships search is still
  // waiting.
  EXPECT_TRUE(model.isSearching());

  access.runDue();
  EXPECT_EQ(access.searches.front().request.filter.kinds, std::set{QelTrackKind::vessel});
  FakeHistoryAccess::take(access.searches).done(resultWith(2));
  ASSERT_TRUE(model.result());

  model.scheduleSearch();
  access.runDue();
  // An empty optional stands for a failed search: it ends the searching state but leaves result 2
  // in place.
  FakeHistoryAccess::take(access.searches).done(std::nullopt);
  EXPECT_EQ(model.result()->sightings.front().id, 2);
  EXPECT_FALSE(model.isSearching());
}

// The request outlives the model because the fake still holds its callback. There is nothing to
// assert afterwards; the test passes if delivering the answer does no harm.
TEST_F(SearchModelTest, ADestroyedModelIgnoresItsAnswer) {
  auto* owned = new QelHistorySearchModel(access, london());
  owned->scheduleSearch();
  access.runDue();
  delete owned;
  FakeHistoryAccess::take(access.searches).done(resultWith(1));  // must not touch the model
}

TEST_F(SearchModelTest, SearchVehicleRunsOneSearchOverAllTime) {
  // Sets filters and a tab that searchVehicle has to undo; the searches they cause are cleared so
  // that only its own is counted.
  model.setInView(true);
  model.setSourceId(4);
  model.setTab(QelHistorySearchModel::Tab::messages);
  access.runDue();
  access.searches.clear();

  model.searchVehicle("N123AB", QelTrackKind::gps);
  // One second is longer than both the typing and the panning delay, so a second search left
  // pending by the resets would show up in the count.
  access.advance(1);
  ASSERT_EQ(access.searches.size(), 1u);
  const auto& request = access.searches.front().request;
  EXPECT_EQ(request.text, "N123AB");
  // A track of kind gps is searched for among aircraft, so the requested kind is mapped and not
  // passed through.
  EXPECT_EQ(request.filter.kinds, std::set{QelTrackKind::aircraft});
  EXPECT_FALSE(request.filter.from);
  EXPECT_FALSE(request.filter.to);
  EXPECT_FALSE(request.filter.area);
  EXPECT_FALSE(request.filter.sourceId);
  EXPECT_EQ(model.tab(), QelHistorySearchModel::Tab::sightings);
  EXPECT_TRUE(model.hasFilters());  // the range is All
}

TEST(SearchModelBounds, RangesInTheModelsTimeZone) {
  using Range = QelHistorySearchModel::Range;
  const int64_t todayStart = 1711926000000;      // 2024-04-01 00:00 BST
  const int64_t yesterdayStart = 1711843200000;  // 2024-03-31 00:00 GMT, a 23-hour day
  struct Case {
    Range range;
    // An empty optional leaves that side of the range open.
    std::optional<int64_t> from, to;
  } cases[] = {
      {Range::lastHour, kNow - 3600000, std::nullopt},
      {Range::today, todayStart, std::nullopt},
      {Range::yesterday, yesterdayStart, todayStart},
      {Range::week, kNow - 604800000, std::nullopt},
      {Range::month, kNow - 2592000000, std::nullopt},
      {Range::all, std::nullopt, std::nullopt},
      // Custom dates in the wrong order are swapped, and kept to the millisecond.
      {Range::custom, kNow - 7, kNow + 5},
  };
  for (const auto& c : cases) {
    // The custom dates are passed as from kNow + 5 and to kNow - 7, the wrong way round. Week and
    // month are fixed spans of 7 and 30 times 24 hours, while today and yesterday follow local
    // midnights and so depend on the zone.
    const auto [from, to] = QelHistorySearchModel::bounds(c.range, kNow, kNow + 5, kNow - 7, london());
    EXPECT_EQ(from, c.from) << qelToString(c.range);
    EXPECT_EQ(to, c.to) << qelToString(c.range);
  }
  EXPECT_EQ(todayStart - yesterdayStart, 23 * 3600000);
  // In autumn the day after the change spans 25 hours.
  const int64_t autumn = 1730203200000;  // 2024-10-29 12:00 UTC
  // Yesterday is 28 October here, an ordinary day. The zeros are the custom dates, which this
  // range does not use.
  const auto [from, to] = QelHistorySearchModel::bounds(Range::yesterday, autumn, 0, 0, london());
  EXPECT_EQ(*to - *from, 24 * 3600000);
  // One day earlier, yesterday becomes 27 October, when London's clocks go back, so its two
  // midnights lie 25 hours apart.
  const auto [from2, to2] = QelHistorySearchModel::bounds(Range::yesterday, autumn - 86400000, 0, 0, london());
  EXPECT_EQ(*to2 - *from2, 25 * 3600000);
}

TEST(SearchModelKinds, RawValuesAndTrackKinds) {
  EXPECT_EQ(qelFromString<QelHistorySearchModel::Range>("7 Days"), QelHistorySearchModel::Range::week);
  EXPECT_EQ(qelFromString<QelHistorySearchModel::Kind>("APRS"), QelHistorySearchModel::Kind::aprs);
  // Parsing goes by the raw value and is exact, so the enumerator's own spelling is not accepted
  // for the tab.
  EXPECT_FALSE(qelFromString<QelHistorySearchModel::Tab>("sightings"));
  // For all kinds the set is empty and does not list every kind.
  EXPECT_TRUE(QelHistorySearchModel::trackKinds(QelHistorySearchModel::Kind::all).empty());
  EXPECT_EQ(QelHistorySearchModel::trackKinds(QelHistorySearchModel::Kind::balloons),
            std::set{QelTrackKind::balloon});
}

}  // namespace search_model_test
