// The account stores: the keyring store's JSON item (missing, undecodable, failing keyring) and the
// in-memory store.

#include <gtest/gtest.h>

#include "nembrel/account_store.h"
#include "tests/nembrel/nembrel_fixtures.h"

namespace {

using nembrel_fixtures::LogCapture;

// In order: identifier, token, Apple user ID, email and name, as the JSON below shows.
const StoredAccount kAccount{"ACCOUNT-1", "token", "apple-user", "a@example.org", "Ada"};

TEST(KeychainAccountStore, KeepsTheAccountAsOneJsonItem) {
  auto keyring = std::make_shared<InMemoryKeyringStore>();
  KeychainAccountStore store(QStringLiteral("com.vomri.tolvane.account"), QStringLiteral("Account"), keyring);
  // The item is found by the service name together with the fixed account name "session", so a
  // service holds one account at most.
  EXPECT_EQ(store.item().account(), "session");
  EXPECT_EQ(store.load(), std::nullopt);
  store.save(std::nullopt);  // nothing to delete: no failure

  store.save(kAccount);
  const QByteArray stored = keyring->items.at({"com.vomri.tolvane.account", "session"});
  // Compared byte for byte, because this text is what later launches have to read: a changed field
  // name would make stored accounts undecodable.
  EXPECT_EQ(stored,
            R"({"accountID":"ACCOUNT-1","token":"token","appleUserID":"apple-user","email":"a@example.org","name":"Ada"})");
  EXPECT_EQ(store.load(), kAccount);
  store.save(std::nullopt);
  // Saving no account removes the item rather than writing an empty one.
  EXPECT_TRUE(keyring->items.empty());
}

TEST(KeychainAccountStore, AnUndecodableItemIsIgnoredWithAWarningAndLeftInPlace) {
  LogCapture log;
  auto keyring = std::make_shared<InMemoryKeyringStore>();
  KeychainAccountStore store(QStringLiteral("service"), QStringLiteral("Account"), keyring);
  // The first item is valid JSON but lacks the token; the second is not JSON at all. Both count as
  // no account, without an exception.
  for (const char* data : {R"({"accountID":"A","appleUserID":"u","email":"e","name":"n"})", "garbage"}) {
    SCOPED_TRACE(data);
    // The captured lines are shared, so they are emptied for each item; otherwise the second round
    // would count the first warning too.
    LogCapture::lines().clear();
    keyring->items[{"service", "session"}] = data;
    EXPECT_EQ(store.load(), std::nullopt);
    std::vector<nembrel_fixtures::LogLine> accountLines;
    for (const auto& line : LogCapture::lines())
      if (line.category.find("nembrel.account") != std::string::npos) accountLines.push_back(line);
    ASSERT_EQ(accountLines.size(), 1u);
    EXPECT_EQ(accountLines[0].type, QtWarningMsg);
    EXPECT_EQ(accountLines[0].message, "The stored account could not be decoded and is ignored");
    EXPECT_EQ(keyring->items.size(), 1u);
  }
}

// Unlike an undecodable item, a keyring that refuses an operation throws, so that the caller can
// tell a failure from an empty store. Loading reads, saving an account writes, and saving none
// removes, so each path is made to fail separately.
TEST(KeychainAccountStore, KeyringFailuresReachTheCaller) {
  auto keyring = std::make_shared<InMemoryKeyringStore>();
  KeychainAccountStore store(QStringLiteral("service"), QStringLiteral("Account"), keyring);
  keyring->failReads = 7;
  EXPECT_THROW(store.load(), KeychainFailure);
  keyring->failWrites = 8;
  EXPECT_THROW(store.save(kAccount), KeychainFailure);
  keyring->failRemoves = 9;
  EXPECT_THROW(store.save(std::nullopt), KeychainFailure);
}

TEST(InMemoryAccountStore, HoldsWhatItWasGivenForItsOwnLife) {
  InMemoryAccountStore empty;
  EXPECT_EQ(empty.load(), std::nullopt);
  empty.save(kAccount);
  EXPECT_EQ(empty.load(), kAccount);
  empty.save(std::nullopt);
  EXPECT_EQ(empty.load(), std::nullopt);
  // A store can also be made with an account already in it, which load returns without a save.
  EXPECT_EQ(InMemoryAccountStore(kAccount).load(), kAccount);
  EXPECT_EQ(InMemoryAccountStore().load(), std::nullopt) << "a new store starts as it was made";
}

}  // namespace
