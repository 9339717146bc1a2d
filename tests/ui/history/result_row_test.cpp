// The rows of the result lists: the shown name of a sighting (internet escaping undone in the right
// order, only for "@net" senders), the internet and emergency looks, the kind word when there are
// no facts, and a message row's title and meta text with the type vocabulary.

#include "ui/history/result_row.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>
#include <QtGui/QTextDocument>

namespace result_row_test {

TEST(HistoryResultRow, NamesSightingsByNameOrUnescapedSender) {
  const struct {
    std::optional<std::string> name;
    std::string sender;
    int64_t flags;
    const char* title;
    bool internet;
  } cases[] = {
      {"Speedbird 12", "400A1B", 0, "Speedbird 12", false},
      {"", "N1%40X@net", 0, "N1@X", true},            // empty name: the sender
      {std::nullopt, "A%2540B@net", 0, "A%40B", true},  // "%40" before "%25": decoded once
      {std::nullopt, "A%40B", 0, "A%40B", false},       // no "@net": unchanged
      {std::nullopt, "400A1B", 64, "400A1B", true},     // heard through the internet by flag
  };
  for (const auto& c : cases) {
    QelHistorySighting sighting;
    sighting.name = c.name;
    sighting.sender = c.sender;
    sighting.flags = c.flags;
    QelHistoryResultRow row(sighting, std::nullopt, false);
    EXPECT_EQ(row.titleText(), QString::fromUtf8(c.title)) << c.sender;
    EXPECT_EQ(row.isInternet(), c.internet) << c.sender;
  }
}

TEST(HistoryResultRow, ShowsEmergenciesTimesAndTheKindWordWithoutFacts) {
  QelHistorySighting balloon;
  balloon.kind = QelTrackKind::balloon;
  balloon.sender = "S1234567";
  balloon.flags = 1 | 128;
  const int64_t t = QDateTime(QDate(2025, 6, 3), QTime(14, 5), QTimeZone::systemTimeZone()).toMSecsSinceEpoch();
  balloon.tFirst = t;
  balloon.tLast = t + 30000;  // the same minute: one time
  balloon.detail = "RS41";
  QelHistoryResultRow row(balloon, std::nullopt, true);
  EXPECT_TRUE(row.isEmergency());
  EXPECT_TRUE(row.isSelected());
  EXPECT_EQ(row.timeText(), QStringLiteral("14:05"));
  EXPECT_EQ(row.detailText(), QStringLiteral("RS41"));
  EXPECT_EQ(row.factsText(), QStringLiteral("Radiosonde"));
  balloon.tLast = t + 3600000;
  EXPECT_EQ(QelHistoryResultRow(balloon, std::nullopt, false).timeText(), QString::fromUtf8("14:05–15:05"));
  row.resize(420, 50);
  EXPECT_FALSE(row.grab().isNull());  // paints with every part present

  EXPECT_EQ(historyKindWord(QelTrackKind::transit), "Transit Vehicle");
  EXPECT_EQ(historyKindWord(QelTrackKind::station), "APRS Station");
  EXPECT_EQ(historyKindWord(QelTrackKind::glider), "OGN");
}

TEST(HistoryMessageRow, TitlesAndMetaTextFromSubjectTypeAndPeer) {
  using E = QelHistoryEventType;
  const struct {
    std::optional<E> type;
    std::optional<std::string> subject;
    std::optional<std::string> peer;
    const char* title;
    const char* meta;
  } cases[] = {
      {std::nullopt, std::nullopt, "N0CALL", "Message", "to N0CALL"},
      {E::acars, std::nullopt, std::nullopt, "ACARS", "ACARS"},  // the name is title and meta
      {E::aprsMessage, "", "W1AW", "", "Message \u00B7 to W1AW"},  // an empty subject stays empty
      {E::balloonLanding, "Landed", std::nullopt, "Landed", "Landing"},
      {std::nullopt, std::nullopt, std::nullopt, "Message", ""},
  };
  for (const auto& c : cases) {
    QelHistoryMessage message;
    message.type = c.type;
    message.subject = c.subject;
    message.peer = c.peer;
    QelHistoryMessageRow row(message, false);
    EXPECT_EQ(row.titleText(), QString::fromUtf8(c.title)) << c.title;
    EXPECT_EQ(row.metaText(), QString::fromUtf8(c.meta)) << c.title;
  }
  EXPECT_EQ(historyEventTypeSymbol(std::nullopt), "text.bubble");
  EXPECT_EQ(historyEventTypeTint(std::nullopt).light, QelTheme::neutralTint.light);
  EXPECT_EQ(historyEventTypeTint(E::emergency).light, 0xD93636u);
  EXPECT_EQ(historyEventTypeTint(E::fisbProduct).light, QelTheme::gpsTint.light);
  EXPECT_EQ(historyEventTypeName(E::aisSafety), "Safety message");
  EXPECT_EQ(historyEventTypeSymbol(E::droneOperator), "person.wave.2");

  QelHistoryMessage summarised;
  std::string words;
  for (int i = 0; i < 80; ++i) words += "word ";
  summarised.summary = words;
  QelHistoryMessageRow tall(summarised, false);
  QelHistoryMessageRow plain(QelHistoryMessage{}, false);
  EXPECT_GT(tall.heightForWidth(300), plain.heightForWidth(300));  // at most two more lines

  // The row shows two lines; the whole text, as it came, is its tooltip and accessible description.
  QelHistoryMessage raw;
  raw.type = E::acars;
  raw.summary = "H1 \u00B7 <b>" + std::string(400, 'Z');
  QelHistoryMessageRow long_(raw, false);
  QTextDocument tip;
  tip.setHtml(long_.toolTip());
  EXPECT_EQ(tip.toPlainText(), QString::fromStdString(*raw.summary));
  EXPECT_TRUE(long_.accessibleDescription().endsWith(QString::fromStdString(*raw.summary)));
  EXPECT_TRUE(plain.toolTip().isEmpty());
}

}  // namespace result_row_test
