// The account model's diagnostics upload against a loopback server: what it logs, which session it
// sends, and the limits of the archive and the description at their exact edges.

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "nembrel/network_transport.h"
#include "tests/nembrel/account_fixtures.h"
#include "tests/support/http_test_server.h"

namespace {

using namespace account_fixtures;
using nembrel_fixtures::LogCapture;
using nembrel_fixtures::waitFor;

// An upload takes two requests: the first is answered with this ticket, the second, which carries
// the archive, with the receipt below.
const std::string kDiagnosticTicket = R"({"id":"d1","reference":"R-1","uploadToken":"up"})";
const std::string kDiagnosticReceipt = R"({"id":"d1","reference":"R-1","receivedAt":"now"})";

class AccountDiagnostics : public AccountModelFixture {
 protected:
  AccountDiagnostics() {
    archive = dir.filePath("archive.zip");
    writeArchive(100);
  }
  // Changes the address and transport in its own copy of the client before the model is built, so
  // requests really travel over HTTP to `server`. `makeModel` still gives a model on the manual
  // transport, which the last test uses.
  std::unique_ptr<AccountModel> loopbackModel() {
    NembrelClient c = client();
    c.configuration.baseURL = QUrl(QString::fromStdString(server.url("")));
    c.transport = std::make_shared<NetworkTransport>();
    return std::make_unique<AccountModel>(c, store, *settings, storage, options());
  }
  void writeArchive(qint64 size) {
    QFile file(archive);
    // Truncate empties the file before `resize` sets its length, so the same call can grow or
    // shrink it. No archive content is written: these tests depend on the size alone.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
  }
  NembrelDiagnostics::Result send(AccountModel& model, const QString& description = QStringLiteral("It froze"),
                                  const QString& email = QString()) {
    // The callback writes into this local by reference, so the wait below must not give up early:
    // a late answer would write to a variable that is gone.
    std::optional<NembrelDiagnostics::Result> result;
    model.sendDiagnostics(archive, description, email, QStringLiteral("crash"),
                          [&](NembrelDiagnostics::Result r) { result = std::move(r); });
    // An archive of up to 50 MiB over loopback: 2 s as a rule, past 10 s now and then under load.
    EXPECT_TRUE(waitFor(result, kQelNoTimeout));
    return result ? *result : NembrelDiagnostics::Result(NembrelCancelled{});
  }
  // Queued in the order the two requests use them. Call it only before an upload that should go
  // out: a refused one takes no answers, and the pair would be left for the next.
  void scriptOneUpload() {
    server.enqueue({.status = 200, .body = kDiagnosticTicket});
    server.enqueue({.status = 200, .body = kDiagnosticReceipt});
  }
  static std::vector<QString> noticeLines() {
    std::vector<QString> out;
    for (const auto& line : LogCapture::lines())
      if (line.category.find("nembrel.account") != std::string::npos && line.type == QtInfoMsg) out.push_back(line.message);
    return out;
  }

  QelHttpTestServer server;
  QString archive;
};

TEST_F(AccountDiagnostics, SendsTheSessionOnlyWhenSignedInAndLogsWithoutPrivateData) {
  const DiagnosticReceipt receipt{"d1", "R-1", "now"};
  struct Case {
    const char* name;
    std::optional<StoredAccount> account;
    QString email;
    std::optional<std::string> bearer;
    QString line;
  };
  // An expired session is an account with an empty token. It must count as signed out, with no
  // Authorization header at all.
  StoredAccount expired = account();
  expired.token.clear();
  const Case cases[] = {
      {"signed out", std::nullopt, "", std::nullopt,
       "Sending a diagnostic archive: device DEVICE-1, signed in = false, reply address given = false"},
      {"expired session", expired, "", std::nullopt,
       "Sending a diagnostic archive: device DEVICE-1, signed in = false, reply address given = false"},
      {"signed in", account(), "me@example.org", "Bearer " + kToken.toStdString(),
       "Sending a diagnostic archive: device DEVICE-1, signed in = true, reply address given = true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is filled first, so the model built next finds the account there. The log capture
    // starts after the model is built, which keeps earlier lines out of the comparison.
    store->held = c.account;
    auto model = loopbackModel();
    LogCapture log;
    scriptOneUpload();
    // The server lives through all the cases, so the index is taken afresh: at two requests per
    // upload, the tickets sit at 0, 2 and 4.
    const auto before = server.requestCount();
    EXPECT_EQ(send(*model, QStringLiteral("It froze"), c.email), NembrelDiagnostics::Result(receipt));
    const auto ticket = server.requests().at(before);
    EXPECT_EQ(ticket.target, "/tolvane/v1/diagnostics");
    EXPECT_EQ(ticket.header("Authorization"), c.bearer);
    const auto body = *QelJsonValue::parse(ticket.body);
    EXPECT_EQ(body.find("email")->text(), c.email.toStdString());
    EXPECT_EQ(body.find("category")->text(), "crash");
    EXPECT_EQ(noticeLines(),
              (std::vector<QString>{c.line, "Diagnostic archive received by the service: reference R-1"}));
  }
}

TEST_F(AccountDiagnostics, TheLimitsHoldAtTheirExactEdges) {
  auto model = loopbackModel();
  using Result = NembrelDiagnostics::Result;
  const Result receipt(DiagnosticReceipt{"d1", "R-1", "now"});

  // Each limit is tried just outside and then exactly on it: 21 and 22 bytes, 4001 and 4000
  // characters, one byte over the maximum and the maximum. Answers are queued only for the
  // accepted half.
  writeArchive(21);
  EXPECT_EQ(send(*model), Result(DiagnosticsInputError::emptyArchive));
  writeArchive(22);
  scriptOneUpload();
  EXPECT_EQ(send(*model), receipt);

  EXPECT_EQ(send(*model, QString(4001, 'x')), Result(DiagnosticsInputError::descriptionTooLong));
  scriptOneUpload();
  EXPECT_EQ(send(*model, QString(4000, 'x')), receipt);

  writeArchive(NembrelDiagnostics::maximumArchiveBytes + 1);
  EXPECT_EQ(send(*model), Result(DiagnosticsInputError::archiveTooLarge));
  writeArchive(NembrelDiagnostics::maximumArchiveBytes);
  scriptOneUpload();
  EXPECT_EQ(send(*model), receipt);
  // The archive is the raw body of the last request, so the lengths match exactly. Three accepted
  // uploads at two requests each make the 6 below.
  EXPECT_EQ(server.requests().back().body.size(), std::size_t(NembrelDiagnostics::maximumArchiveBytes));
  EXPECT_EQ(server.requestCount(), 6u) << "refused inputs send nothing";
}

TEST_F(AccountDiagnostics, AvailabilityFollowsTheLastStatusButDoesNotGateTheUpload) {
  auto model = makeModel();
  EXPECT_TRUE(model->diagnosticsAvailable()) << "no status known";
  model->checkInIfDue(std::chrono::seconds(0));
  transport->answer(200, R"({"session":"none","diagnosticsEnabled":false})");
  EXPECT_FALSE(model->diagnosticsAvailable());
  model->sendDiagnostics(archive, QStringLiteral("It froze"), QString(), std::nullopt, {});
  // The check-in has been answered, so the one open exchange is the upload, sent although the
  // status said disabled.
  ASSERT_EQ(transport->open(), 1u);
  EXPECT_EQ(transport->next()->path(), "/tolvane/v1/diagnostics");
}

}  // namespace
