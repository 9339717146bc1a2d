// Text from outside reaches the screen character for character: call signs, comments, status
// texts, messages, drone self-descriptions and detail values that look like markup are never read
// as markup, and tooltips that carry them are escaped.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "tests/support/find_child.h"
#include "ui/controls/track_details.h"
#include "tests/ui/inspector/inspector_test_fixtures.h"

namespace {

// Puts markup into the texts of tracks and messages, shows them in an inspector and checks the
// labels in two ways. A label's text() returns the string it was given however it is drawn, so
// equal text alone proves nothing; the format has to be plain text as well. Tooltips have no such
// format, so there the escaping itself is checked.
class WidgetsInspectorPlainText : public ::testing::Test, public QelInspectorFixture {};

TEST_F(WidgetsInspectorPlainText, HostileTextsAreShownAsTheyAre) {
  const std::string callsign = "<b>N0CALL</b>";
  const std::string comment = "<a href=\"https://example.com\">click</a> <img src=x onerror=1>";
  // Holds an entity that is already escaped and a placeholder, so decoding the text or filling it
  // in as a format string would change it and fail the exact match.
  const std::string status = "&lt;status&gt; <i>now</i> & %1";
  const std::string message = "<script>alert(1)</script>";
  QelTrack station = weatherStation("PA3EVL");
  // Only the call sign changes; the sender stays PA3EVL, which the message below is addressed to.
  station.callsign = callsign;
  QelStation record = *station.station;
  record.comment = comment;
  record.status = status;
  station.station = record;
  world->reports().addAprsMessage(aprsMessage("PD0ABC", "PA3EVL", message, 10));
  settings->setBool(QStringLiteral("stationDetailsExpanded"), true);
  QelTrackInspector& shown = inspect(station);

  std::vector<QString> labelTexts;
  for (QLabel* label : shown.findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    labelTexts.push_back(label->text());
  }
  // Compares whole strings, so each text must fill a label on its own, without a prefix or a cut.
  const auto showsExactly = [&](const std::string& text) {
    return std::find(labelTexts.begin(), labelTexts.end(), QString::fromStdString(text)) != labelTexts.end();
  };
  EXPECT_TRUE(showsExactly(callsign));
  EXPECT_TRUE(showsExactly(comment));
  EXPECT_TRUE(showsExactly(status));
  // The message was received 10 seconds before the manual clock's time, which stands still, so the
  // age is exactly 10s.
  EXPECT_TRUE(showsExactly("from PD0ABC: " + message + " · 10s"));

  // Tooltips that carry outside text are escaped: markup in them is never rendered.
  const QString nameTip = qelChild<QelInkLabel>(shown.header(), "nameLabel")->toolTip();
  EXPECT_FALSE(nameTip.contains(QStringLiteral("<b>")));
  EXPECT_TRUE(nameTip.contains(QStringLiteral("&lt;b&gt;N0CALL&lt;/b&gt;")));
  EXPECT_FALSE(shown.header()->toolTip().contains(QStringLiteral("<b>N0CALL")));
  // The ampersand is escaped too, and the outer qt element makes Qt read the tip as rich text,
  // which turns the entities back into the original characters.
  EXPECT_EQ(qelPlainToolTip(QStringLiteral("<i>x</i> & y")), QStringLiteral("<qt>&lt;i&gt;x&lt;/i&gt; &amp; y</qt>"));
}

TEST_F(WidgetsInspectorPlainText, DroneAndShipTextsToo) {
  QelTrack drone = track("DRONE-1", "rid", receiver);
  QelDrone record;
  record.selfDescription = "<h1>big</h1>";
  record.operatorLocation = QelLocation{52.301, 4.761};
  drone.drone = record;
  QelTrackInspector& shown = inspect(drone);
  for (QLabel* label : shown.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  const auto lines = texts(*qelChild<QelInspectorLines>(shown, "droneLines"));
  // Must stop the test on a mismatch, since the next line indexes the second entry.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "<h1>big</h1>");

  QelTrack vessel = ship();
  vessel.callsign = "<u>SHIP</u>";
  // This destroys the drone's inspector, so shown must not be used from here on.
  QelTrackInspector& shipShown = inspect(vessel);
  EXPECT_EQ(qelChild<QelInkLabel>(shipShown.header(), "nameLabel")->text(), QStringLiteral("<u>SHIP</u>"));
  EXPECT_EQ(qelChild<QelInkLabel>(shipShown.header(), "nameLabel")->textFormat(), Qt::PlainText);
}

}  // namespace
