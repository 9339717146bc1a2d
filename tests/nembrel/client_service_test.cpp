// The account model's check-in through the real client against a loopback server: the status it
// yields, the snapshot the next launch restores (provisional for another version), the
// suppress-restore flag, answers dropped after an account change, and the schedule after good and
// failed check-ins.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>

#include "common/qt/network_path.h"
#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/client_service.h"
#include "nembrel/network_transport.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::waitFor;

// Each call of service() stands for a launch: it builds a fresh service over the same settings
// file, so what an earlier one stored is there for the next. The clock is manual, while the
// network traffic is real.
class ClientServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt's networking needs an application object with an event loop, so it must exist before the
    // first request is made.
    qelEnsureTestApplication();
    settings = std::make_unique<QelSettings>(dir.filePath("settings.ini"));
  }

  NembrelClient client(const QString& version = "1.2") const {
    NembrelClient c;
    c.configuration = {"tolvane", QUrl(QString::fromStdString(server.url(""))), "com.vomri.tolvane"};
    c.identity = {"com.vomri.tolvane", version, "1", DistributionChannel("direct"), ClientPlatform::linuxOS};
    c.transport = std::make_shared<NetworkTransport>();
    c.clock = clock;
    return c;
  }

  std::unique_ptr<QelNembrelClientService> service(const QString& version = "1.2") {
    return std::make_unique<QelNembrelClientService>(
        client(version), [] { return DeviceDescription{"installation-id", "Desktop", "Linux 6.1", "en_GB"}; },
        *settings, QelNembrelClientService::Storage::forProduct("Tolvane"));
  }

  // Sends a check-in and waits for it. The outer optional says whether the callback ran at all,
  // the inner one whether it brought a status. A timeout therefore returns an empty outer
  // optional, which callers check first.
  std::optional<std::optional<QelNembrelStatus>> checkIn(QelNembrelClientService& s) {
    std::optional<std::optional<QelNembrelStatus>> result;
    s.checkIn([&](std::optional<QelNembrelStatus> status) { result = status; });
    EXPECT_TRUE(waitFor(result));
    return result;
  }

  // Declared before the settings, so the settings object is destroyed while its directory still
  // exists.
  QTemporaryDir dir;
  std::unique_ptr<QelSettings> settings;
  QelHttpTestServer server;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
};

TEST_F(ClientServiceTest, CheckInGivesTheStatusAndTheNextLaunchRestoresIt) {
  server.enqueue({.status = 200,
                  .body = R"({"session":"none","isPrerelease":false,"productionVersion":"1.2","minimumVersion":"1.0"})"});
  auto first = service();
  EXPECT_FALSE(first->restoredStatus());
  const auto status = checkIn(*first);
  // Checks both levels: the callback ran, and it carried a status.
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->isPrerelease, false);
  EXPECT_NE(server.requests().at(0).body.find("\"deviceID\":\"installation-id\""), std::string::npos);

  const auto same = service()->restoredStatus();
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->provisional);
  // The stored status names 1.2 as the production version, so for 1.3 prerelease turns from false
  // to true and the result is provisional.
  const auto newer = service("1.3")->restoredStatus();
  ASSERT_TRUE(newer);
  EXPECT_TRUE(newer->provisional);
  EXPECT_EQ(newer->status.isPrerelease, true);

  // A sign-out asked for the last session: the next launch starts without the stored status.
  settings->setBool("Tolvane.suppressAccountRestore", true);
  EXPECT_FALSE(service()->restoredStatus());
  // The flag is used up by the launch that obeys it; left in place, it would suppress the next one
  // too.
  EXPECT_FALSE(settings->contains("Tolvane.suppressAccountRestore"));
}

TEST_F(ClientServiceTest, FailuresAndAnswersAfterAnAccountChangeGiveNoStatus) {
  auto s = service();
  server.enqueue({.status = 503, .body = "{}"});
  const auto failed = checkIn(*s);
  ASSERT_TRUE(failed);
  // A refusal still calls back, with no status, so a caller is never left waiting for it.
  EXPECT_FALSE(*failed);
  server.enqueue({.status = 200, .body = R"({"session":"valid","isPrerelease":false})"});
  std::optional<std::optional<QelNembrelStatus>> result;
  s->checkIn([&](std::optional<QelNembrelStatus> status) { result = status; });
  // Called before events are processed again, so the answer cannot have been handled yet. It
  // arrives as a good one with status 200, but belongs to the earlier account.
  s->accountChanged();
  ASSERT_TRUE(waitFor(result));
  EXPECT_FALSE(*result);
  EXPECT_FALSE(settings->contains("Tolvane.serviceSnapshot"));
}

TEST_F(ClientServiceTest, TheModelsLoopFollowsTheSchedule) {
  // The model is given the same clock as the service, so the due times below can be compared
  // exactly.
  AccountModel model(service(), nullptr, clock);
  // Stands in for the first report of a path monitor; the loop does not check in while offline.
  model.applyPathUpdate({QelNetworkPathUpdate::Status::satisfied});
  server.enqueue({.status = 500, .body = "{}"});
  model.loopPass();  // nothing yet: due at once
  EXPECT_TRUE(model.isCheckingIn());
  // Real time bounds the waiting to ten seconds, since the manual clock stands still while the
  // request runs.
  QElapsedTimer t;
  t.start();
  while (model.isCheckingIn() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(model.failuresInARow(), 1);
  EXPECT_EQ(model.nextCheckInDue(), clock->monotonicNow() + CheckInSchedule::retryDelay(1));

  // The first retry is due after 5 minutes: a pass at 4 minutes sends nothing, and one minute
  // later the pass sends.
  clock->advance(4min);
  model.loopPass();
  EXPECT_EQ(server.requestCount(), 1u);  // not due yet
  clock->advance(1min);
  server.enqueue({.status = 200, .body = R"({"session":"none","isPrerelease":false})"});
  model.loopPass();
  t.restart();
  // Also waits until the server has seen the second request, so the checks cannot run on the state
  // left by the first.
  while ((model.isCheckingIn() || server.requestCount() < 2) && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(model.failuresInARow(), 0);
  EXPECT_TRUE(model.isReleasedVersion());
  EXPECT_EQ(model.nextCheckInDue(), clock->monotonicNow() + CheckInSchedule::interval);
}

}  // namespace
