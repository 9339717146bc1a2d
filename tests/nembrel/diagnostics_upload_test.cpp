// Sending a diagnostic archive against a loopback server: the input checks, the ticket request,
// the upload with the ticket's token and its single retry, and the description's truncation.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>

#include "nembrel/diagnostics_upload.h"
#include "nembrel/network_transport.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace {

using nembrel_fixtures::waitFor;

// Runs the real transport against a loopback server, with a fresh server, folder and client for
// each test. The client is declared after the server, so it is destroyed first.
class DiagnosticsUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    client.configuration = {"tolvane", QUrl(QString::fromStdString(server.url(""))), "com.vomri.tolvane"};
    client.identity = {"com.vomri.tolvane", "2.1", "41", DistributionChannel("direct"), ClientPlatform::macos};
    client.transport = std::make_shared<NetworkTransport>();
    archive = dir.filePath("archive.zip");
    // 100 bytes pass the size checks; the same number is expected again in the ticket request and
    // in the upload's Content-Length.
    writeArchive(100);
  }
  // Sets the size without writing any content, which is enough because the tests look at the
  // length alone and also need a file above the maximum. It returns void because ASSERT macros
  // need that.
  void writeArchive(qint64 size) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
  }
  // Turns the callback into a return value by waiting until it has filled the local result. If
  // nothing arrives, the wait is reported as a failure and a cancelled result is returned, so the
  // optional is not read while empty.
  NembrelDiagnostics::Result send(const QString& description = "It froze", std::optional<QString> token = {}) {
    std::optional<NembrelDiagnostics::Result> result;
    NembrelDiagnostics::sendDiagnostics(client, archive, description, "", device, token, std::nullopt, {},
                                        [&](NembrelDiagnostics::Result r) { result = std::move(r); });
    EXPECT_TRUE(waitFor(result));
    return result ? *result : NembrelDiagnostics::Result(NembrelCancelled{});
  }

  QTemporaryDir dir;
  QString archive;
  QelHttpTestServer server;
  NembrelClient client;
  const DeviceDescription device{"dev-id", "Desktop", "Linux 6.1", "en_GB"};
};

const char kTicket[] = R"({"id":"d1","reference":"R-1","uploadToken":"up"})";
const char kReceipt[] = R"({"id":"d1","reference":"R-1","receivedAt":"now"})";

TEST_F(DiagnosticsUploadTest, TicketThenUploadWithTheTicketsToken) {
  // Answers are given in the order they are queued, so the ticket has to come before the receipt.
  server.enqueue({.status = 200, .body = kTicket});
  server.enqueue({.status = 200, .body = kReceipt});
  const auto result = send("It froze", QString("account-token"));
  ASSERT_TRUE(std::holds_alternative<DiagnosticReceipt>(result));
  EXPECT_EQ(std::get<DiagnosticReceipt>(result).reference, "R-1");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/tolvane/v1/diagnostics");
  // The account token goes with the ticket request only; the upload carries the ticket's own "up"
  // instead.
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer account-token");
  // Compared as text, so the order of the fields counts as well as their values.
  EXPECT_EQ(requests[0].body,
            R"({"deviceID":"dev-id","model":"Desktop","osVersion":"Linux 6.1","description":"It froze","email":"","bytes":100})");
  EXPECT_EQ(requests[1].method, "PUT");
  // The path is built from the id in the ticket, "d1".
  EXPECT_EQ(requests[1].target, "/tolvane/v1/diagnostics/d1/archive");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer up");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/zip");
  EXPECT_EQ(requests[1].header("Content-Length"), "100");
  EXPECT_EQ(requests[1].body.size(), 100u);
}

TEST_F(DiagnosticsUploadTest, OneRetryOnlyForTransportFailuresAndGatewayAnswers) {
  struct Case {
    int firstStatus;
    int secondStatus;
    size_t requests;
    bool received;
  };
  // The case without a retry comes last: its unused second answer stays in the script.
  for (const Case& c : {Case{503, 200, 3, true}, Case{502, 504, 3, false}, Case{413, 200, 2, false}}) {
    nembrel_fixtures::LogCapture capture;
    // The server is shared by the three cases, so each one counts its requests from here.
    const size_t before = server.requestCount();
    server.enqueue({.status = 200, .body = kTicket});
    server.enqueue({.status = c.firstStatus, .body = "{}"});
    // The body is a valid receipt even with status 504, so that case shows that the status decides
    // and not the body.
    server.enqueue({.status = c.secondStatus, .body = kReceipt});
    const auto result = send();
    EXPECT_EQ(server.requestCount() - before, c.requests) << c.firstStatus;
    EXPECT_EQ(std::holds_alternative<DiagnosticReceipt>(result), c.received) << c.firstStatus;
    const bool retried = c.requests == 3;
    bool logged = false;
    for (const auto& line : nembrel_fixtures::LogCapture::lines())
      logged |= line.message == "Diagnostic archive R-1 upload failed; trying once more";
    EXPECT_EQ(logged, retried);
  }
}

TEST_F(DiagnosticsUploadTest, InputsAreCheckedBeforeAnythingIsSent) {
  // One character more than the 4000 that a description may have.
  EXPECT_EQ(send(QString(4001, 'x')), NembrelDiagnostics::Result(DiagnosticsInputError::descriptionTooLong));
  // Judged by size alone: no ZIP archive is shorter than 22 bytes, so 21 bytes are reported as
  // empty.
  writeArchive(21);
  EXPECT_EQ(send(), NembrelDiagnostics::Result(DiagnosticsInputError::emptyArchive));
  writeArchive(NembrelDiagnostics::maximumArchiveBytes + 1);
  EXPECT_EQ(send(), NembrelDiagnostics::Result(DiagnosticsInputError::archiveTooLarge));
  // A file that cannot be found gives the same error as an empty one.
  archive = dir.filePath("missing.zip");
  EXPECT_EQ(send(), NembrelDiagnostics::Result(DiagnosticsInputError::emptyArchive));
  // Not even a ticket was asked for in the four attempts.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(DiagnosticDescription, TruncatesAtWholeCharacters) {
  EXPECT_EQ(DiagnosticDescription::truncated(""), "");
  // Exactly at the limit, nothing is cut.
  EXPECT_EQ(DiagnosticDescription::truncated(QString(4000, 'a')).size(), 4000);
  // A surrogate pair straddling the limit is dropped whole.
  const QString text = QString(3999, 'a') + QString::fromUtf8("\xf0\x9f\x98\x80");
  // Sizes count UTF-16 units: 3999 letters and the emoji's two units make 4001. A cut at 4000
  // would leave half of the pair, so the result is 3999 long.
  EXPECT_EQ(DiagnosticDescription::truncated(text), QString(3999, 'a'));
}

}  // namespace
