// The navigator between the live map and the history browsers: numbering, unescaping, notifying
// only on a change, and one taker per request.

#include "history/qt/history_navigator.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryNavigator, NumbersRequestsAndNotifiesOnlyOnAChange) {
  QelHistoryNavigator navigator;
  int changes = 0;
  QObject::connect(&navigator, &QelHistoryNavigator::requestChanged, [&] { ++changes; });

  navigator.setRequest(std::nullopt);  // clearing an empty navigator
  EXPECT_EQ(changes, 0);

  QelTrack track;
  track.sender = "N1%40X%2540@net";
  track.source = "aprs";
  navigator.post(track);
  ASSERT_TRUE(navigator.request());
  EXPECT_EQ(navigator.request()->id, 1u);
  EXPECT_EQ(navigator.request()->identifier, "N1@X%40");  // "%40" decoded before "%25"
  EXPECT_EQ(navigator.request()->kind, qelTrackKindFromSource("aprs"));
  EXPECT_EQ(changes, 1);

  navigator.setRequest(navigator.request());  // the same request again
  EXPECT_EQ(changes, 1);
  navigator.post(track);  // asking twice still wakes the observers
  EXPECT_EQ(navigator.request()->id, 2u);
  EXPECT_EQ(changes, 2);

  track.sender = "ABC%40D";  // plain senders stay as they are
  navigator.post(track);
  EXPECT_EQ(navigator.request()->identifier, "ABC%40D");

  // The first taker gets it; a second finds nothing, and the next request starts again at 1.
  const auto taken = navigator.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, 3u);
  EXPECT_FALSE(navigator.take());
  navigator.post("X", QelTrackKind::vessel);
  EXPECT_EQ(navigator.request()->id, 1u);
}

}  // namespace
