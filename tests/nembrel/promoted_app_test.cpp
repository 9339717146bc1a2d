// The promoted app record's decoding rules: required texts and platforms, optional fields that are
// absent or null, a wrong type or an unparsable URL failing the record, a list failing whole, the
// round trip, and the artwork addresses that are dropped unless https.

#include <gtest/gtest.h>

#include <string>

#include "nembrel/promoted_app.h"
#include "tests/nembrel/nembrel_fixtures.h"

namespace promoted_app_test {

using nembrel_fixtures::json;

const std::string kRequired =
    R"("id":"a1","project":"p","name":"Other","shortDescription":"Does things","platforms":["ios","watchos","ios"])";

std::optional<PromotedApp> decoded(const std::string& extra) {
  return PromotedApp::fromJson(json(("{" + kRequired + extra + "}").c_str()));
}

TEST(PromotedApp, RequiredFieldsAndTheirTypes) {
  const auto bare = decoded("");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->platforms, (QStringList{"ios", "watchos", "ios"}));  // order and duplicates kept
  EXPECT_FALSE(bare->iconURL || bare->headerURL || bare->bundleID || bare->firstLink());
  for (const auto destination : {OurAppDestination::appStore, OurAppDestination::testFlight, OurAppDestination::website})
    EXPECT_FALSE(bare->link(destination));
  EXPECT_TRUE(PromotedApp::fromJson(
      json(R"({"id":"","project":"","name":" x ","shortDescription":"","platforms":[],"other":1})")));
  EXPECT_EQ(PromotedApp::fromJson(json(R"({"id":"a","project":"p","name":" x ","shortDescription":"d","platforms":[]})"))
                ->name,
            " x ");

  for (const char* record : {
           R"({"id":"a","project":"p","name":"n","platforms":[]})",                          // no shortDescription
           R"({"id":"a","project":"p","name":"n","shortDescription":"d","platforms":null})",  // null platforms
           R"({"id":"a","project":"p","name":"n","shortDescription":"d","platforms":[1]})",   // a code not text
           R"({"id":7,"project":"p","name":"n","shortDescription":"d","platforms":[]})",
           R"({"id":"a","project":null,"name":"n","shortDescription":"d","platforms":[]})",
           R"(["not an object"])",
       }) {
    EXPECT_FALSE(PromotedApp::fromJson(json(record))) << record;
  }
}

TEST(PromotedApp, OptionalFieldsNullsWrongTypesAndUnparsableURLs) {
  const auto nulls = decoded(R"(,"bundleID":null,"websiteURL":null)");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->bundleID || nulls->websiteURL || nulls->iconURL);
  const std::string written = nulls->toJson().jsonText();
  EXPECT_EQ(written.find("bundleID"), std::string::npos);
  EXPECT_EQ(written.find("iconURL"), std::string::npos);
  EXPECT_EQ(written.find("null"), std::string::npos);

  EXPECT_FALSE(decoded(R"(,"bundleID":42)"));
  EXPECT_FALSE(decoded(R"(,"websiteURL":true)"));
  EXPECT_FALSE(decoded(R"(,"appStoreClickURL":"http://[bad")"));

  const auto website = decoded(R"(,"websiteURL":"https://example.test/other","bundleID":"")");
  ASSERT_TRUE(website);
  EXPECT_EQ(website->firstLink(), QUrl("https://example.test/other"));
  EXPECT_EQ(website->link(OurAppDestination::website), QUrl("https://example.test/other"));
  EXPECT_FALSE(website->link(OurAppDestination::appStore) || website->link(OurAppDestination::testFlight));
  EXPECT_FALSE(website->matchesBundleID(QString()));
  EXPECT_FALSE(website->matchesBundleID(std::nullopt));
  EXPECT_FALSE(decoded("")->matchesBundleID(QString("com.example.other")));
  EXPECT_TRUE(decoded(R"(,"bundleID":"com.example.other")")->matchesBundleID(QString("com.example.other")));
}

TEST(PromotedApp, ARecordComesBackEqualExceptArtworkThatIsNotHttps) {
  const auto full = decoded(
      R"(,"iconURL":"https://cdn.test/icon.png","headerURL":"https://cdn.test/h.png",)"
      R"("appStoreURL":"https://apps.test/app/id1","testflightURL":"https://tf.test/join/x",)"
      R"("websiteURL":"/relative/site","bundleID":"com.example.other","appStoreClickURL":"https://s.test/c/1",)"
      R"("testflightClickURL":"https://s.test/c/2","websiteClickURL":"http://s.test/c/3")");
  ASSERT_TRUE(full);
  EXPECT_EQ(PromotedApp::fromJson(full->toJson()), full);
  // Links keep any scheme (a relative one too): only opening them is limited.
  EXPECT_EQ(full->websiteURL, QUrl("/relative/site"));
  EXPECT_EQ(full->websiteClickURL, QUrl("http://s.test/c/3"));

  // Artwork is fetched by the app itself: an address that is not https reads as none, so a record
  // that had one does not come back equal.
  for (const char* address : {"http://cdn.test/icon.png", "file:///etc/passwd", "data:image/png;base64,AAAA", "/icon.png"}) {
    const auto app = decoded(std::string(R"(,"iconURL":")") + address + R"(","headerURL":")" + address + "\"");
    ASSERT_TRUE(app) << address;
    EXPECT_FALSE(app->iconURL || app->headerURL) << address;
  }
  EXPECT_EQ(decoded(R"(,"iconURL":"HTTPS://cdn.test/i.png")")->iconURL, QUrl("HTTPS://cdn.test/i.png"));
}

TEST(PromotedApp, AListFailsWholeAndKeepsItsOrderAndDuplicates) {
  const std::string good = "{" + kRequired + "}";
  const auto list = PromotedApp::listFromJson(json(("[" + good + "," + good + "]").c_str()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(PromotedApp::listFromJson(PromotedApp::listToJson(*list)), list);
  EXPECT_FALSE(PromotedApp::listFromJson(json(("[" + good + R"(,{"id":"b"}])").c_str())));
  EXPECT_FALSE(PromotedApp::listFromJson(json(good.c_str())));

  PromotedApp reordered = list->front();
  reordered.platforms = QStringList{"watchos", "ios", "ios"};
  EXPECT_NE(reordered, list->front());
}

}  // namespace promoted_app_test
