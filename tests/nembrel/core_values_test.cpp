// The client's plain values: configuration and identity, error texts and log-safe summaries, the
// logger's categories and duration text, and the random tokens and digests.

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <chrono>
#include <system_error>

#include "nembrel/configuration.h"
#include "nembrel/nembrel_error.h"
#include "nembrel/nembrel_logger.h"
#include "nembrel/nembrel_token.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;

using nembrel_fixtures::json;

// Checks that a slash at the end of the base address does not become a double one: "/base/" plus
// project and version gives "/base/tolvane/v1", and a base with no path at all gets the same two
// parts.
TEST(NembrelConfiguration, ApiRootAppendsProjectAndVersionWithoutTrailingSlash) {
  const NembrelConfiguration plain{"tolvane", QUrl("https://example.test"), "com.vomri.tolvane"};
  EXPECT_EQ(plain.apiRoot().toString(), "https://example.test/tolvane/v1");
  const NembrelConfiguration withPath{"tolvane", QUrl("https://example.test/base/"), ""};
  EXPECT_EQ(withPath.apiRoot().path(), "/base/tolvane/v1");
}

// Reading an identity does not fail on a bad info dictionary. A value of the wrong type, a missing
// key and a missing dictionary each end as an empty text.
TEST(NembrelConfiguration, IdentityFromInfoKeepsTextsAndReadsNonStringsAsEmpty) {
  const ClientIdentity identity = ClientIdentity::fromInfo(
      "com.vomri.tolvane", json(R"({"CFBundleShortVersionString":"2.1","CFBundleVersion":7})"));
  EXPECT_EQ(identity.version, "2.1");
  EXPECT_EQ(identity.build, "");  // a number is not a build text
  EXPECT_EQ(identity.channel.rawValue(), "");
  EXPECT_FALSE(identity.channel.isDirect());
  EXPECT_EQ(toString(identity.platform), "macos");  // the service knows no Linux platform
  EXPECT_EQ(ClientIdentity::fromInfo("x", std::nullopt).version, "");

  // The comparison with "direct" is exact, so a capital letter or a leading space is enough to
  // make the channel not direct. The raw text is kept as it came in either case, without trimming
  // or lower-casing.
  for (const auto& [raw, direct] : std::vector<std::pair<QString, bool>>{
           {"direct", true}, {"Direct", false}, {" direct", false}, {"app-store", false}}) {
    const auto id = ClientIdentity::fromInfo("x", QelJsonValue::object({{"NembrelDistributionChannel",
                                                                          QelJsonValue::string(raw.toStdString())}}));
    EXPECT_EQ(id.channel.rawValue(), raw);
    EXPECT_EQ(id.channel.isDirect(), direct) << raw.toStdString();
  }
}

// A channel is written as a plain JSON string, not wrapped in an object, and an object is refused
// on reading. Platform names are matched by case: "macos" is found while "macOS" gives nothing.
TEST(NembrelConfiguration, ChannelIsABareStringAndPlatformsMatchExactly) {
  const auto channel = DistributionChannel::fromJson(json(R"("app-store")"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->toJson().jsonText(), R"("app-store")");
  EXPECT_FALSE(DistributionChannel::fromJson(json("{}")));
  EXPECT_EQ(clientPlatformFromString("macos"), ClientPlatform::macos);
  EXPECT_EQ(clientPlatformFromString("visionos"), ClientPlatform::visionos);
  EXPECT_FALSE(clientPlatformFromString("linux"));
  EXPECT_FALSE(clientPlatformFromString("macOS"));
}

TEST(NembrelErrors, UserAndSafeTexts) {
  struct Case {
    NembrelError error;
    QString user;
    QString safe;
  };
  // The statuses with a text of their own come first; 404 and 0 show the general text that carries
  // the number. The transport text is chosen by an exact match on the detail: "upload timed out"
  // gets the advice about a slow connection, while "Upload timed out" falls back to the offline
  // text. The safe text leaves the transport detail out in each case.
  const std::vector<Case> cases{
      {NembrelError::status(401), "Your sign-in expired. Sign in with Apple again.", "NembrelError.status(401)"},
      {NembrelError::status(403), "This is not available for this version of the app.", "NembrelError.status(403)"},
      {NembrelError::status(413), "The log archive is too large to send. Choose a shorter timeframe and try again.",
       "NembrelError.status(413)"},
      {NembrelError::status(429), "Too many requests. Wait a little and try again.", "NembrelError.status(429)"},
      {NembrelError::status(503), "The service is not available right now. Try again later.", "NembrelError.status(503)"},
      {NembrelError::status(404), "The service could not complete the request (HTTP 404).", "NembrelError.status(404)"},
      {NembrelError::status(0), "The service could not complete the request (HTTP 0).", "NembrelError.status(0)"},
      {NembrelError::transport("upload timed out"),
       "The log archive took too long to send. Try again on a faster connection, or choose a shorter timeframe.",
       "NembrelError.transport"},
      {NembrelError::transport("Upload timed out"), "The service cannot be reached. You can continue offline.",
       "NembrelError.transport"},
      {NembrelError::transport("offline"), "The service cannot be reached. You can continue offline.",
       "NembrelError.transport"},
      {NembrelError::invalidResponse(), "The service gave an answer this version does not understand.",
       "NembrelError.invalidResponse"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.errorDescription(), c.user);
    EXPECT_EQ(c.error.safeDescription(), c.safe);
    EXPECT_EQ(errorSummary(c.error), c.safe);
  }
  // The detail still counts when errors are compared, although the safe text does not show it.
  EXPECT_NE(NembrelError::transport("a"), NembrelError::transport("b"));
  EXPECT_EQ(errorSummary(DiagnosticsInputError::archiveTooLarge), "DiagnosticsInputError.archiveTooLarge");
  // An archive refused here and one refused by the service with 413 must read the same to the
  // user.
  EXPECT_EQ(errorDescription(DiagnosticsInputError::archiveTooLarge), NembrelError::status(413).errorDescription());
  EXPECT_EQ(errorDescription(DiagnosticsInputError::emptyArchive),
            "The log archive is empty or could not be read. Try again.");
  EXPECT_EQ(errorDescription(DiagnosticsInputError::descriptionTooLong),
            "The description is too long. Shorten it and try again.");
}

// An error's description can hold paths, addresses or links, so the summary is built from the type
// and the numeric code alone.
TEST(NembrelErrors, SummaryOfOtherErrorsNamesTypeAndCodeButNeverTheDescription) {
  // The second argument becomes part of what(), so a summary that used what() would carry the
  // path. On Linux this error code is 2 in the generic category, hence "generic 2".
  const std::system_error posix(std::make_error_code(std::errc::no_such_file_or_directory), "/home/someone/secret.txt");
  EXPECT_EQ(errorSummary(posix), "std::system_error (generic 2)");

  struct OwnCategory : std::error_category {
    const char* name() const noexcept override { return "own"; }
    std::string message(int) const override { return "https://example.test/private"; }
  };
  // An error_code keeps only a pointer to its category, so the category has to outlive each error
  // made from it; static storage sees to that.
  static const OwnCategory own;
  // For a category that is not the generic one, the summary says "code" and does not repeat the
  // category's own name or message.
  EXPECT_EQ(errorSummary(std::system_error(std::error_code(7, own), "https://example.test")),
            "std::system_error (code 7)");
  EXPECT_EQ(errorSummary(std::runtime_error("user@example.test")), "std::runtime_error");
}

// The logger puts "nembrel." before the short name, and the Qt category puts the subsystem before
// that: "device" becomes "nembrel.device" and then "com.vomri.test.nembrel.device".
TEST(NembrelLogger, CategoryLevelsAndDurationText) {
  qelEnsureTestApplication();
  const NembrelLogger logger("device", "com.vomri.test");
  EXPECT_EQ(logger.category(), "nembrel.device");
  EXPECT_STREQ(logger.qtCategory().categoryName(), "com.vomri.test.nembrel.device");

  // The capture has to exist before the first message, since the four checks below count on every
  // line from here on.
  nembrel_fixtures::LogCapture capture;
  logger.notice("hello");
  logger.warning("careful");
  logger.error("failed", errorSummary(NembrelError::status(500)));
  logger.error("bare");
  const auto& lines = nembrel_fixtures::LogCapture::lines();
  ASSERT_EQ(lines.size(), 4u);
  // A notice arrives as Qt's info type, a warning as its warning type and an error as its critical
  // type.
  EXPECT_EQ(lines[0].type, QtInfoMsg);
  EXPECT_EQ(lines[1].type, QtWarningMsg);
  EXPECT_EQ(lines[2].type, QtCriticalMsg);
  // The message and the error summary are joined by one space. That space is added even when there
  // is no summary, which is why the last line ends in a blank.
  EXPECT_EQ(lines[2].message, "failed NembrelError.status(500)");
  EXPECT_EQ(lines[3].message, "bare ");

  // Durations are cut down to whole seconds, not rounded: 2900 ms gives "2s" and 400 ms gives
  // "0s". Longer ones are not turned into minutes.
  EXPECT_EQ(durationText(2900ms), "2s");
  EXPECT_EQ(durationText(90s), "90s");
  EXPECT_EQ(durationText(400ms), "0s");
}

TEST(NembrelToken, TokensAreUrlSafeAndDistinct) {
  // Base64 carries 6 bits per character, so 32 bytes, or 256 bits, take 43 characters without
  // padding. The class allows "-" and "_" but neither "+", "/" nor "=".
  const QRegularExpression urlSafe("^[A-Za-z0-9_-]{43}$");
  const QString a = NembrelToken::random();
  const QString b = NembrelToken::random();
  EXPECT_TRUE(urlSafe.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_EQ(NembrelToken::base64URL({}), "");
  // One byte needs two characters and two bytes need three. Padding would bring both to four, so
  // the sizes show that it is left off.
  EXPECT_EQ(NembrelToken::base64URL(QByteArray(1, '\xfb')).size(), 2);
  EXPECT_EQ(NembrelToken::base64URL(QByteArray(2, '\xfb')).size(), 3);
  // The 24 bits split into the values 62, 63, 63 and 62, the two places where the URL alphabet
  // differs from plain Base64: "-" for 62 and "_" for 63. The length is passed explicitly.
  EXPECT_EQ(NembrelToken::base64URL(QByteArray("\xfb\xff\xfe", 3)), "-__-");
}

TEST(NembrelToken, DigestsOverUtf8Bytes) {
  // Both lines expect the same SHA-256 digest of no bytes, once as 64 hex digits and once as 43
  // Base64 characters: the bytes e3 b0 c4 at the front become "47DE".
  EXPECT_EQ(NembrelToken::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(NembrelToken::sha256Base64URL(""), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  // Precomposed and decomposed "é" are different bytes, so different digests.
  EXPECT_NE(NembrelToken::sha256Hex(QString::fromUtf8("\xc3\xa9")), NembrelToken::sha256Hex(QString::fromUtf8("e\xcc\x81")));
}

}  // namespace
