/*
 * Drives the map controller through its setters and checks both the resulting state and the
 * signals sent on the way. The controller holds the selection, follow mode, open panel, messages
 * filter, link and camera request, and some setters change a second value: a new selection ends
 * following, and leaving the messages panel resets its filter. Camera moves are posted as numbered
 * requests, so that the same action can be asked for twice.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "map/map_controller.h"
#include "model/track.h"

namespace controller_test {

using Panel = QelMapController::Panel;
using Action = QelMapController::CameraAction;

// Counts every change signal of a controller by property name.
struct Notifications {
  // The connected lambdas hold this object's address, so it must not be moved or destroyed while
  // the controller can still signal.
  explicit Notifications(QelMapController& c) {
    const auto count = [this](const char* name) { return [this, name] { ++counts[name]; }; };
    QObject::connect(&c, &QelMapController::selectedTrackIdChanged, count("selectedTrackId"));
    QObject::connect(&c, &QelMapController::isFollowingChanged, count("isFollowing"));
    QObject::connect(&c, &QelMapController::panelChanged, count("panel"));
    QObject::connect(&c, &QelMapController::messagesFilterChanged, count("messagesFilter"));
    QObject::connect(&c, &QelMapController::isHistoryActiveChanged, count("isHistoryActive"));
    QObject::connect(&c, &QelMapController::linkToOpenChanged, count("linkToOpen"));
    QObject::connect(&c, &QelMapController::cameraRequestChanged, count("cameraRequest"));
  }
  // Compared with a single property's count, this also catches a signal from a property the test
  // did not mean to touch.
  int total() const {
    int sum = 0;
    for (const auto& [name, n] : counts) sum += n;
    return sum;
  }
  std::map<std::string, int> counts;
};

TEST(MapControllerTest, StartsEmpty) {
  QelMapController c;
  EXPECT_EQ(c.selectedTrackId(), std::nullopt);
  EXPECT_FALSE(c.isFollowing());
  EXPECT_EQ(c.panel(), std::nullopt);
  EXPECT_TRUE(c.messagesFilter().isAll());
  EXPECT_FALSE(c.isHistoryActive());
  EXPECT_EQ(c.linkToOpen(), std::nullopt);
  EXPECT_EQ(c.cameraRequest(), std::nullopt);
}

TEST(MapControllerTest, SettersNotifyOnlyOnRealChange) {
  QelMapController c;
  Notifications n(c);
  // Each value equals the one a new controller starts with, so nothing may be sent.
  c.setSelectedTrackId(std::nullopt);
  c.setFollowing(false);
  c.setPanel(std::nullopt);
  c.setMessagesFilter(QelMessagesFilter::all());
  c.setHistoryActive(false);
  c.setLinkToOpen(std::nullopt);
  c.setCameraRequest(std::nullopt);
  EXPECT_EQ(n.total(), 0);

  // The selection has to come before following. In the other order the new selection would end
  // following again, giving a second isFollowing signal and a total of 8.
  c.setSelectedTrackId("N123");
  c.setFollowing(true);
  c.setPanel(Panel::traffic);
  c.setMessagesFilter(QelMessagesFilter::aircraft("N123"));
  c.setHistoryActive(true);
  c.setLinkToOpen(QUrl("https://example.org/a"));
  c.setCameraRequest(QelMapController::CameraRequest{7, Action::zoom(2)});
  EXPECT_EQ(n.total(), 7);

  // Setting the same selection again must not count as a new one, or it would end the follow mode
  // that is checked at the end.
  c.setSelectedTrackId("N123");
  c.setFollowing(true);
  c.setPanel(Panel::traffic);
  c.setMessagesFilter(QelMessagesFilter::aircraft("N123"));
  c.setHistoryActive(true);
  c.setLinkToOpen(QUrl("https://example.org/a"));
  c.setCameraRequest(QelMapController::CameraRequest{7, Action::zoom(2)});
  EXPECT_EQ(n.total(), 7);
  EXPECT_TRUE(c.isFollowing());
}

TEST(MapControllerTest, ANewSelectionStopsFollowing) {
  QelMapController c;
  c.setSelectedTrackId("A");
  c.setFollowing(true);
  // Attached after the setup, so the counts start from zero with following already on.
  Notifications n(c);

  // A different selection, also none, ends follow mode; both values are in place when the
  // selection signal goes out.
  bool followingSeenBySlot = true;
  // The slot reads the state while the signal is being sent. The variable starts as true, so it
  // can turn false only if the slot ran and following had already ended.
  QObject::connect(&c, &QelMapController::selectedTrackIdChanged,
                   [&] { followingSeenBySlot = c.isFollowing(); });
  c.setSelectedTrackId(std::nullopt);
  EXPECT_FALSE(c.isFollowing());
  EXPECT_FALSE(followingSeenBySlot);
  EXPECT_EQ(n.counts["isFollowing"], 1);

  // Not following: a new selection says nothing about following.
  c.setSelectedTrackId("B");
  EXPECT_EQ(n.counts["isFollowing"], 1);
  EXPECT_EQ(n.counts["selectedTrackId"], 2);
}

TEST(MapControllerTest, LeavingTheMessagesPanelClearsItsFilter) {
  QelMapController c;
  Notifications n(c);
  c.setPanel(Panel::messages);
  c.setMessagesFilter(QelMessagesFilter::aircraft("DLH4AB"));
  c.setPanel(Panel::traffic);
  EXPECT_TRUE(c.messagesFilter().isAll());
  // One signal for setting the filter and one for the reset on leaving the panel.
  EXPECT_EQ(n.counts["messagesFilter"], 2);

  // Between other panels the filter is left alone, and reopening messages restores nothing.
  c.setMessagesFilter(QelMessagesFilter::aircraft("DLH4AB"));
  c.setPanel(Panel::layers);
  EXPECT_EQ(c.messagesFilter(), QelMessagesFilter::aircraft("DLH4AB"));
  // The filter is cleared by hand here, so that reopening the panel would show if the earlier
  // value had been remembered somewhere.
  c.setMessagesFilter(QelMessagesFilter::all());
  c.setPanel(Panel::messages);
  EXPECT_TRUE(c.messagesFilter().isAll());

  // Closing messages with the filter already at all resets silently.
  const int filterChanges = n.counts["messagesFilter"];
  c.setPanel(std::nullopt);
  EXPECT_EQ(n.counts["messagesFilter"], filterChanges);
}

TEST(MapControllerTest, RequestsAreNumberedFromOneAndAlwaysNotify) {
  QelMapController c;
  Notifications n(c);
  c.request(Action::centerOnMe());
  // The action is the same as before, but the new id makes the request differ, so it is sent as a
  // change.
  c.request(Action::centerOnMe());
  ASSERT_TRUE(c.cameraRequest());
  EXPECT_EQ(c.cameraRequest()->id, 2u);
  EXPECT_EQ(c.cameraRequest()->action, Action::centerOnMe());
  EXPECT_EQ(n.counts["cameraRequest"], 2);

  c.request(Action::fit(47, -123, 48, -122));
  EXPECT_EQ(c.cameraRequest()->id, 3u);

  // The numbering wraps instead of overflowing.
  c.setCameraRequest(QelMapController::CameraRequest{UINT64_MAX, Action::zoom(0.5)});
  // The id is an unsigned 64-bit number, so UINT64_MAX + 1 gives 0. Ids therefore tell requests
  // apart but do not prove which one is later.
  c.request(Action::zoom(0.5));
  EXPECT_EQ(c.cameraRequest()->id, 0u);
}

TEST(MapControllerTest, ActionsCompareByCaseAndPayload) {
  EXPECT_EQ(Action::zoom(2), Action::zoom(2));
  EXPECT_NE(Action::zoom(2), Action::zoom(0.5));
  // Both hold the same location, so the kind of action has to be part of the comparison.
  EXPECT_NE(Action::center({1, 2}), Action::show({1, 2}, 150));
  EXPECT_NE(Action::show({1, 2}, 300), Action::show({1, 2}, 1500));
  EXPECT_EQ(Action::fit(1, 2, 3, 4), Action::fit(1, 2, 3, 4));
}

TEST(MapControllerTest, FocusSelectsBySenderAndCentresOnTheLastPosition) {
  QelTrack track = QelTrack::make("DLH4AB", "adsb", std::nullopt, std::nullopt, QelDate{0});
  QelWaypoint first;
  first.location = QelLocation{50, 8};
  QelWaypoint last;
  last.location = QelLocation{51, 9};
  track.waypoints = {first, last};

  QelMapController c;
  // Start from another selection with following on, so that focus has to replace the first and
  // thereby end the second.
  c.setSelectedTrackId("other");
  c.setFollowing(true);
  c.focus(track);
  EXPECT_EQ(c.selectedTrackId(), "DLH4AB");
  EXPECT_FALSE(c.isFollowing());
  ASSERT_TRUE(c.cameraRequest());
  // The position comes from the last waypoint (51, 9), not from the first.
  EXPECT_EQ(c.cameraRequest()->action, Action::center({51, 9}));

  // Without a location on the last waypoint: selected, no camera move.
  track.sender = "N1";
  // The last waypoint is taken out as a value, stripped of its location and put back in its place.
  QelWaypoint unplaced = track.waypoints.back().waypoint();
  unplaced.location.reset();
  track.waypoints.replaceBack(unplaced);
  c.focus(track);
  EXPECT_EQ(c.selectedTrackId(), "N1");
  // The id is still 1, so no second request was made; the earlier waypoint, which has a location,
  // is not used instead.
  EXPECT_EQ(c.cameraRequest()->id, 1u);

  track.sender = "N2";
  // With no waypoints at all there is no last one to read, and the track is still selected.
  track.waypoints.clear();
  c.focus(track);
  EXPECT_EQ(c.selectedTrackId(), "N2");
  EXPECT_EQ(c.cameraRequest()->id, 1u);
}

TEST(MapControllerTest, PresentedSwitchClosesOnlyItsOwnPanel) {
  QelMapController c;
  c.setPanel(Panel::traffic);
  EXPECT_TRUE(c.isPresented(Panel::traffic));
  EXPECT_FALSE(c.isPresented(Panel::weather));
  // A panel that is not open reports that it closed; acting on that would shut the traffic panel.
  c.setPresented(Panel::weather, false);
  EXPECT_EQ(c.panel(), Panel::traffic);
  // Passing true does not open a panel; that is done through setPanel.
  c.setPresented(Panel::weather, true);
  EXPECT_EQ(c.panel(), Panel::traffic);
  c.setPresented(Panel::traffic, false);
  EXPECT_EQ(c.panel(), std::nullopt);
}

TEST(MapControllerTest, PanelsReadBackFromTheirExactRawValues) {
  // Running over the whole table checks both directions for each panel listed there, including
  // those added later.
  for (const auto& [panel, text] : QelEnumStrings<Panel>::values) {
    EXPECT_EQ(QelMapController::panelFromRawValue(text), panel);
    EXPECT_EQ(QelMapController::rawValue(panel), text);
  }
  // The match is exact: a capital letter or an empty text gives no panel instead of a default one.
  EXPECT_EQ(QelMapController::panelFromRawValue("Traffic"), std::nullopt);
  EXPECT_EQ(QelMapController::panelFromRawValue(""), std::nullopt);
}

}  // namespace controller_test
