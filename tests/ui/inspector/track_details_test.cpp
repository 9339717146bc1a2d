// The details block: folded until its key says otherwise, one fold state per kind of track shared
// by every block bound to it (in any window, across launches), folding on the spring, the row
// total, texts shown as they are, a scroll area of at most 240 points, and rows reused when a
// report changes a value.

#include <gtest/gtest.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollArea>

#include "common/qt/settings.h"
#include "tests/support/find_child.h"
#include "ui/controls/spring.h"
#include "ui/controls/ink_labels.h"
#include "ui/controls/track_details.h"
#include "tests/ui/inspector/inspector_test_fixtures.h"

namespace {

class WidgetsTrackDetails : public ::testing::Test, public QelInspectorFixture {
 protected:
  static std::vector<QelDetailSection> sections(std::vector<int> rowCounts) {
    std::vector<QelDetailSection> out;
    for (size_t s = 0; s < rowCounts.size(); ++s) {
      QelDetailSection section{"Section " + std::to_string(s), {}};
      for (int r = 0; r < rowCounts[s]; ++r)
        section.rows.push_back({"Label " + std::to_string(r), "Value " + std::to_string(r)});
      out.push_back(section);
    }
    return out;
  }

  // The plain texts of the built sections' labels, in order.
  static std::vector<QString> shownTexts(const QelTrackDetails& details) {
    std::vector<QString> out;
    for (QLabel* label : qelChild<QWidget>(details, "sectionContainer")->findChildren<QLabel*>())
      if (label->isVisibleTo(qelChild<QWidget>(details, "sectionContainer"))) out.push_back(label->text());
    return out;
  }
};

TEST_F(WidgetsTrackDetails, FoldedUntilTappedAndTheTapIsStoredAtOnce) {
  QelTrackDetails details(*settings);
  details.setContent(sections({4, 0, 7}), QStringLiteral("vesselDetailsExpanded"));
  details.show();
  EXPECT_FALSE(details.isExpanded());
  EXPECT_EQ(details.rowTotal(), 11);
  EXPECT_FALSE(details.scrollArea()->isVisibleTo(&details));
  // A folded block builds no rows.
  EXPECT_TRUE(shownTexts(details).empty());
  // For assistive technology the header is one button, "Details", whose value is its state.
  QAccessibleInterface* header = QAccessible::queryAccessibleInterface(details.headerButton());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->role(), QAccessible::Button);
  EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Details"));
  EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Collapsed"));

  qelClick(details.headerButton());
  EXPECT_TRUE(settings->boolValue(QStringLiteral("vesselDetailsExpanded")));
  EXPECT_TRUE(details.isExpanded());
  EXPECT_TRUE(details.scrollArea()->isVisibleTo(&details));
  EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Expanded"));
  // The empty section keeps its title; titles are shown in capitals but kept as given.
  const auto texts = shownTexts(details);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Section 1")), 1);
  EXPECT_EQ(texts.size(), 3u + 2u * 11u);
  EXPECT_EQ(qelChild<QWidget>(details, "sectionContainer")->findChildren<QLabel*>().front()->font().capitalization(),
            QFont::AllUppercase);
  // Pressed by assistive technology, it folds as a tap does.
  ASSERT_NE(header->actionInterface(), nullptr);
  header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(details.isExpanded());
  EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
}

TEST_F(WidgetsTrackDetails, FoldingAndUnfoldingFollowTheSpring) {
  QelTrackDetails details(*settings);
  details.resize(300, 400);
  details.setContent(sections({6}), QStringLiteral("gliderDetailsExpanded"));
  details.show();
  QVariantAnimation* fold = details.foldAnimation();
  // Folded, nothing in the block wraps: its height is its size hint's.
  const auto height = [&details] {
    const int forWidth = details.heightForWidth(300);
    return forWidth >= 0 ? forWidth : details.sizeHint().height();
  };
  const int folded = height();

  qelClick(details.headerButton());
  ASSERT_EQ(fold->state(), QAbstractAnimation::Running);
  EXPECT_TRUE(details.scrollArea()->isVisibleTo(&details));  // shown from the start, fading in
  fold->setCurrentTime(fold->duration());
  EXPECT_EQ(fold->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(details.unfolded(), 1);
  EXPECT_EQ(details.scrollArea()->graphicsEffect(), nullptr);
  const int unfolded = height();
  EXPECT_GT(unfolded, folded + 6 * 10);

  // Folding again: a quarter of the way in, the block is as far folded as the spring has come,
  // its scroll area as faint; a new report meanwhile leaves the spring running.
  qelClick(details.headerButton());
  fold->setCurrentTime(fold->duration() / 4);
  const double way = kQelFoldSpring.at(0.25);
  EXPECT_NEAR(details.unfolded(), 1 - way, 1e-9);
  EXPECT_NEAR(height(), unfolded - (unfolded - folded) * way, 2);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(details.scrollArea()->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_NEAR(fade->opacity(), 1 - way, 1e-6);
  details.setContent(sections({6, 1}), QStringLiteral("gliderDetailsExpanded"));
  EXPECT_EQ(fold->state(), QAbstractAnimation::Running);
  EXPECT_EQ(fold->currentTime(), fold->duration() / 4);
  fold->setCurrentTime(fold->duration());
  EXPECT_EQ(details.unfolded(), 0);
  EXPECT_FALSE(details.scrollArea()->isVisibleTo(&details));
  EXPECT_EQ(height(), folded);

  // A block out of sight, or one given another key, takes its state at once.
  details.hide();
  details.toggle();
  EXPECT_NE(fold->state(), QAbstractAnimation::Running);
  EXPECT_EQ(details.unfolded(), 1);
}

TEST_F(WidgetsTrackDetails, BlocksOfOneKindFoldTogetherInEveryWindowAndAcrossLaunches) {
  QelTrackInspector first(qelMakeTrackRef(aircraft("3C6444")), *world, *controller, {});
  QelMapController otherWindow;
  QelTrackInspector second(qelMakeTrackRef(aircraft("3C6445")), *world, otherWindow, {});
  QelTrackInspector vessel(qelMakeTrackRef(ship()), *world, otherWindow, {});
  for (QWidget* widget : std::initializer_list<QWidget*>{&first, &second, &vessel}) widget->show();

  qelClick(first.details()->headerButton());
  EXPECT_TRUE(first.details()->isExpanded());
  EXPECT_TRUE(second.details()->isExpanded());
  EXPECT_TRUE(second.details()->scrollArea()->isVisibleTo(&second));
  EXPECT_FALSE(vessel.details()->isExpanded());
  // Another track of the same kind keeps the fold state.
  first.setTrack(qelMakeTrackRef(aircraft("3C6446")));
  EXPECT_TRUE(first.details()->isExpanded());

  // The next launch reads the same file.
  QelSettings relaunched(folder.filePath(QStringLiteral("Tolvane.conf")));
  QelTrackDetails later(relaunched);
  later.setContent(sections({1}), QStringLiteral("aircraftDetailsExpanded"));
  EXPECT_TRUE(later.isExpanded());
  later.setContent(sections({1}), QStringLiteral("vesselDetailsExpanded"));
  EXPECT_FALSE(later.isExpanded());
}

TEST_F(WidgetsTrackDetails, TextsAreShownAsGivenTallContentScrollsAndRowsAreReused) {
  settings->setBool(QStringLiteral("sondeDetailsExpanded"), true);
  QelTrackDetails details(*settings);
  details.resize(300, 400);
  std::vector<QelDetailSection> content = sections({30});
  content[0].rows[0] = {"100% <b>", "%1 %lld &amp; <i>x</i>"};
  details.setContent(content, QStringLiteral("sondeDetailsExpanded"));
  details.show();
  QCoreApplication::processEvents();
  const auto texts = shownTexts(details);
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("100% <b>")), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("%1 %lld &amp; <i>x</i>")), texts.end());
  for (QLabel* label : details.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_LE(details.scrollArea()->height(), QelTrackDetails::kMaximumScrollHeight);
  EXPECT_EQ(details.scrollArea()->heightForWidth(300), QelTrackDetails::kMaximumScrollHeight);

  // A new value reuses the labels: no label is made for a row that was there.
  const auto before = qelChild<QWidget>(details, "sectionContainer")->findChildren<QLabel*>();
  content[0].rows[5].value = "changed";
  details.setContent(content, QStringLiteral("sondeDetailsExpanded"));
  EXPECT_EQ(qelChild<QWidget>(details, "sectionContainer")->findChildren<QLabel*>(), before);
  const auto after = shownTexts(details);
  EXPECT_NE(std::find(after.begin(), after.end(), QStringLiteral("changed")), after.end());
  // Values can be selected (once the pointer is over them); labels cannot.
  int selectable = 0;
  QelInkLabel* value = nullptr;
  for (QLabel* label : before)
    if (auto* ink = qobject_cast<QelInkLabel*>(label); ink && ink->isSelectable()) {
      ++selectable;
      value = ink;
    }
  EXPECT_EQ(selectable, 30);
  ASSERT_NE(value, nullptr);
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), value->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(value, &enter);
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(value, &leave);
  EXPECT_FALSE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
