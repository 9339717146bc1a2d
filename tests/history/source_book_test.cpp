// The source rows alone: the row of a configuration heard for the first time, the rows brought in
// line with the configured sources, and what a commit settles.

#include <gtest/gtest.h>

#include "tests/support/history_fixtures.h"

namespace source_book_test {

using namespace history_fixtures;

const std::string kStranger = "ABCDEF01-0000-0000-0000-000000000000";

TEST(HistorySourceBook, AConfigurationHeardGetsOneRowQueuedOnceAndACommitSettlesWhatItWrote) {
  QelHistorySourceBook book;
  book.setKnownSources(defaultSources());
  const std::string radio = radioConfig().text();
  EXPECT_EQ(book.sourceIdFor(radio), 1);
  EXPECT_EQ(book.sourceIdFor(kStranger), 2);
  EXPECT_EQ(book.sourceIdFor(radio), 1);
  EXPECT_EQ(book.sources().at(radio), (QelHistorySourceBook::SourceRow{1, "Roof", "192.0.2.1", {}, false}));
  EXPECT_EQ(book.sources().at(kStranger),
            (QelHistorySourceBook::SourceRow{2, "Unknown source", {}, {}, false}));
  EXPECT_EQ(book.sourceWrites(), (std::vector<std::string>{radio, kStranger}));

  book.sourcesCommitted({radio});
  EXPECT_TRUE(book.sources().at(radio).isWritten);
  EXPECT_FALSE(book.sources().at(kStranger).isWritten);
  EXPECT_EQ(book.sourceWrites(), (std::vector<std::string>{kStranger}));
}

TEST(HistorySourceBook, AResolvedSourceFollowsTheConfiguredSourcesAndTheStoredRows) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(), QelHistoryStatus::recording());
  QelHistorySourceBook book;
  book.setKnownSources(defaultSources());
  const auto resolved = [&book](const QelUuid& id) {
    const QelHistorySourceBook::Resolved& r = book.resolve(id);
    return std::tuple(*r.configId, r.sourceId, r.known ? r.known->name : "none");
  };
  EXPECT_EQ(resolved(radioConfig()), std::tuple(radioConfig().text(), 1, "Roof"));
  EXPECT_EQ(resolved(*QelUuid::parse(kStranger)), std::tuple(kStranger, 2, "none"));
  EXPECT_EQ(resolved(radioConfig()), std::tuple(radioConfig().text(), 1, "Roof"));

  std::vector<QelHistorySource> renamed = defaultSources();
  for (QelHistorySource& source : renamed)
    if (source.configId == radioConfig().text()) source.name = "Attic";
  book.setKnownSources(renamed);
  EXPECT_EQ(resolved(radioConfig()), std::tuple(radioConfig().text(), 1, "Attic"));
  book.applySources({}, kNoon);
  EXPECT_EQ(resolved(radioConfig()), std::tuple(radioConfig().text(), 1, "none"));

  // The file's rows replace those made here.
  rig.recorder.database()->exec("INSERT INTO source(id, config_id, type, name, host, internet, added) "
                                "VALUES(5, '" + radioConfig().text() + "', 'adsbTcp', 'Roof', NULL, 0, 0)");
  book.loadSources(*rig.recorder.database());
  EXPECT_EQ(resolved(radioConfig()), std::tuple(radioConfig().text(), 5, "none"));
}

TEST(HistorySourceBook, StoredRowsFollowTheConfiguredSources) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(), QelHistoryStatus::recording());
  QelHistoryDatabase& db = *rig.recorder.database();
  const std::string radio = radioConfig().text();
  const std::string quiet = quietConfig().text();
  const std::string gone = "FFFFFFFF-0000-0000-0000-000000000001";
  const std::string goneLongAgo = "FFFFFFFF-0000-0000-0000-000000000002";
  struct Stored {
    int64_t id;
    std::string configId;
    std::string name;
    std::optional<std::string> host;
    std::optional<int64_t> removed;
    // After applying the configured sources:
    QelHistorySourceBook::SourceRow expected;
  } rows[] = {
      // Configured again: its name and host come back and it is no longer removed.
      {3, radio, "Old roof", "192.0.2.9", 5, {3, "Roof", "192.0.2.1", {}, true}},
      {4, quiet, "Not recorded", "192.0.2.1", {}, {4, "Not recorded", "192.0.2.1", {}, true}},
      // The previous version's data is no configured source and is never marked removed.
      {7, "imported", "Imported", {}, {}, {7, "Imported", {}, {}, true}},
      {8, gone, "Attic", {}, {}, {8, "Attic", {}, kNoon, true}},
      {9, goneLongAgo, "Cellar", {}, 100, {9, "Cellar", {}, 100, true}},
  };
  auto insert = db.prepareUncached(
      "INSERT INTO source(id, config_id, type, name, host, internet, added, removed) "
      "VALUES(?1, ?2, 'adsbTcp', ?3, ?4, 0, 0, ?5)");
  for (const Stored& row : rows) insert->bind(row.id, row.configId, row.name, row.host, row.removed).run();

  QelHistorySourceBook book;
  book.loadSources(db);
  book.applySources(defaultSources(), kNoon);
  for (const Stored& row : rows) EXPECT_EQ(book.sources().at(row.configId), row.expected) << row.configId;
  // Only the rows that changed wait for the batch, in configuration id order.
  EXPECT_EQ(book.sourceWrites(), (std::vector<std::string>{radio, gone}));
  book.applySources(defaultSources(), kNoon + 1000);
  EXPECT_EQ(book.sourceWrites(), (std::vector<std::string>{radio, gone})) << "queued once";
  EXPECT_EQ(book.sources().at(gone).removed, kNoon) << "removed when first missed";
  // New rows take ids after the largest stored one.
  EXPECT_EQ(book.sourceIdFor(kStranger), 10);
}

}  // namespace source_book_test
