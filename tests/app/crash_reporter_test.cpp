// Crash reporting: the start-up gate on the reporting address, the filter that strips the user and
// the request, a crashing process that leaves its report, and the next start that delivers it.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/crash_report.h"
#include "app/crash_reporter.h"
#include "app/crash_reporter_signals.h"
#include "common/json_value.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/http_test_server.h"

namespace crash_reporter_test {

// Follows a crash from the signal to the delivered report. The handler writes a short text file,
// the parser turns that text into an event and cuts its paths, the filter drops the private
// members, and the reporter posts the event as JSON to a loopback server. The cases first check
// the address gate, the filter and the parser alone, with no network. The last two run the
// reporter on files in a CrashReports folder under a temporary cache folder, where the answer from
// the server decides whether a file stays.
class CrashReporterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qelEnsureWidgetsTestApplication(); }

  // `cache` is the parent of the CrashReports folder, not that folder itself. Each test that sends
  // chooses by `allowsLoopbackHttp` whether the plain-http test server may be reached.
  static QelCrashReporter::Environment testEnvironment(const QString& cache, bool allowsLoopbackHttp) {
    QelCrashReporter::Environment environment;
    environment.cacheFolder = cache;
    environment.version = QStringLiteral("9.8.8");
    // The reporter runs inside the test process here, so it must leave that process's signal
    // handling alone; the one test that needs the handlers installs them itself, in a child.
    environment.installsSignalHandlers = false;
    environment.allowsLoopbackHttp = allowsLoopbackHttp;
    // Short, so that an answer that never completes ends the wait within the test.
    environment.transferTimeoutMs = 300;
    return environment;
  }

  static QelCrashReporter::Options filteredOptions(const std::string& address) {
    QelCrashReporter::Options options;
    options.reportingAddress = QString::fromStdString(address);
    options.eventFilter = qelCrashEventFilter;
    return options;
  }

  // Returns void because ASSERT_TRUE needs it. A failed open ends only this helper, not the
  // calling test. The file is flushed and closed when `file` goes out of scope, so the bytes are
  // on disk for the reporter on return.
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(CrashReporterTest, StartsOnlyForAnHttpsAddressWithAHost) {
  const struct {
    std::optional<QelJsonValue> value;
    bool starts;
  } cases[] = {
      {std::nullopt, false},
      {QelJsonValue::integer(443), false},
      {QelJsonValue::boolean(true), false},
      {QelJsonValue::string(""), false},
      {QelJsonValue::string("not a url at all"), false},
      {QelJsonValue::string("https://[::1"), false},
      {QelJsonValue::string("http://reports.example.org/api/7"), false},
      {QelJsonValue::string("ftp://reports.example.org/"), false},
      {QelJsonValue::string("https:///api/7"), false},
      {QelJsonValue::string("https:reports"), false},
      {QelJsonValue::string("https://reports.example.org/api/7"), true},
      {QelJsonValue::string("HTTPS://reports.example.org/"), false},
      {QelJsonValue::string("Https://reports.example.org/"), false},
      {QelJsonValue::string("https://key@reports.example.org:8443/api/7?x=a%20b"), true},
  };
  for (const auto& c : cases) {
    const auto address = qelCrashReportingAddress(c.value);
    const std::string shown = c.value ? c.value->jsonText() : "(none)";
    EXPECT_EQ(address.has_value(), c.starts) << shown;
    // The address goes on as it was written, not re-serialised.
    if (address) {
      // The last row tells most here: its user part, port, query and %20 are what parsing and
      // writing the address again could change.
      EXPECT_EQ(address->toStdString(), std::string(c.value->text())) << shown;
    }
  }
}

TEST_F(CrashReporterTest, FilterRemovesUserAndRequestOnly) {
  QelCrashEvent event;
  event.message = "SIGABRT";
  event.signal = SIGABRT;
  event.release = "1.2.3";
  // Does not fit in 32 bits, and the final 123 would be lost by rounding to whole seconds.
  event.timestampMillis = 1765939200123;
  event.backtrace = {"frame 0", "frame 1"};
  event.user = QelJsonValue::object({{"email", QelJsonValue::string("pilot@example.org")}});
  event.request = QelJsonValue::object({{"url", QelJsonValue::string("https://example.org/?token=x")}});

  const auto filtered = qelCrashEventFilter(event);
  ASSERT_TRUE(filtered);
  EXPECT_FALSE(filtered->user);
  EXPECT_FALSE(filtered->request);
  EXPECT_EQ(filtered->message, event.message);
  EXPECT_EQ(filtered->signal, event.signal);
  EXPECT_EQ(filtered->release, event.release);
  EXPECT_EQ(filtered->timestampMillis, event.timestampMillis);
  EXPECT_EQ(filtered->backtrace, event.backtrace);
  // The JSON is searched as well as the fields, because the JSON is what leaves the machine.
  const std::string json = filtered->json().jsonText();
  EXPECT_EQ(json.find("pilot@example.org"), std::string::npos);
  EXPECT_EQ(json.find("token"), std::string::npos);
}

TEST_F(CrashReporterTest, StartUpSwitchesEveryCollectionOffAndInstallsTheFilter) {
  QelCrashReporter::Options options;  // start from everything on, so that each switch is seen
  options.sendsPersonalInformation = options.tracesPerformance = options.tracksNetworkRequests = true;
  options.capturesFailedRequests = options.tracksRuns = options.detectsHangs = true;
  qelConfigureCrashReporter(options, QStringLiteral("https://reports.example.org/api"));
  EXPECT_EQ(options.reportingAddress, QStringLiteral("https://reports.example.org/api"));
  EXPECT_FALSE(options.sendsPersonalInformation);
  EXPECT_FALSE(options.tracesPerformance);
  EXPECT_FALSE(options.tracksNetworkRequests);
  EXPECT_FALSE(options.capturesFailedRequests);
  EXPECT_FALSE(options.tracksRuns);
  EXPECT_FALSE(options.detectsHangs);
  EXPECT_EQ(options.maximumBreadcrumbs, 0);
  ASSERT_TRUE(options.eventFilter);
  // A std::function cannot be compared with the filter it should hold, so the installed one is run
  // on an event with a user and judged by its result.
  QelCrashEvent event;
  event.message = "SIGSEGV";
  event.user = QelJsonValue::object({{"id", QelJsonValue::string("u1")}});
  const auto filtered = options.eventFilter(event);
  ASSERT_TRUE(filtered);
  EXPECT_FALSE(filtered->user);
  EXPECT_EQ(filtered->message, "SIGSEGV");
}

TEST_F(CrashReporterTest, ReadsReportFilesAndRejectsWhatIsNotOne) {
  const auto full = QelCrashEvent::fromReportText(
      "Tolvane crash report\nsignal 11 SIGSEGV\nversion 0.1.0\ntime 1765939200123\nbacktrace\n"
      "tolvane(+0x1234)[0x5555]\nlibc.so.6(+0x42)[0x7f00]\n");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->signal, 11);
  EXPECT_EQ(full->message, "SIGSEGV");
  EXPECT_EQ(full->release, "0.1.0");
  EXPECT_EQ(full->timestampMillis, 1765939200123);
  EXPECT_EQ(full->backtrace.size(), 2u);

  // Cut off while the handler wrote: what is there is still sent.
  const auto cut = QelCrashEvent::fromReportText("Tolvane crash report\nsignal 6 SIGABRT\nvers");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->signal, 6);
  EXPECT_TRUE(cut->backtrace.empty());

  // A report needs a signal line with a usable number before the backtrace. The heading alone is
  // not enough, x is no number, 0 is no signal, and the twenty digits overflow. In the last text
  // the signal line comes after the backtrace line, so it does not count as the signal.
  for (const char* broken : {"", "\n\n", "Tolvane crash report\n", "signal x SIGSEGV\n", "signal 0\n",
                             "signal 99999999999999999999 X\n", "backtrace\nsignal 11 SIGSEGV\n"})
    EXPECT_FALSE(QelCrashEvent::fromReportText(broken)) << broken;

  // Goes over both limits at once, with 1000 frames of 3000 bytes. Too much text is cut to the
  // limits, not rejected. The heading is left out, which the parser accepts.
  std::string many = "signal 11 SIGSEGV\nbacktrace\n";
  for (int i = 0; i < 1000; ++i) {
    many.append(3000, 'f');
    many.push_back('\n');
  }
  const auto capped = QelCrashEvent::fromReportText(many);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->backtrace.size(), QelCrashEvent::kMaxFrames);
  EXPECT_EQ(capped->backtrace.front().size(), QelCrashEvent::kMaxLineBytes);
}

TEST_F(CrashReporterTest, PathsInAReportAreCutToFileNames) {
  // Paths stand in the signal name, the version and the frames. Each is cut up to its last slash,
  // also in the middle of a line: 1.0 (/home/pilot/src) becomes 1.0 (src). Relative and ~ paths
  // are cut alike, and a bare address stays as it is.
  const auto event = QelCrashEvent::fromReportText(
      "Tolvane crash report\nsignal 6 /home/pilot/SIGABRT\nversion 1.0 (/home/pilot/src)\ntime 1\n"
      "backtrace\n"
      "/home/pilot/tolvane/build/main/bin/tolvane(+0x1234)[0x5555]\n"
      "/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f00]\n"
      "./relative/libqel.so(_ZN3Qel4stepEv+0x1)[0x2]\n"
      "[0x7fff0000]\n"
      "~/bin/tolvane\n");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message, "SIGABRT");
  EXPECT_EQ(event->release, "1.0 (src)");
  const std::vector<std::string> frames = {"tolvane(+0x1234)[0x5555]",
                                           "libc.so.6(__libc_start_main+0x85) [0x7f00]",
                                           "libqel.so(_ZN3Qel4stepEv+0x1)[0x2]", "[0x7fff0000]",
                                           "tolvane"};
  EXPECT_EQ(event->backtrace, frames);
  const std::string json = event->json().jsonText();
  EXPECT_EQ(json.find("pilot"), std::string::npos) << json;
  EXPECT_EQ(json.find('/'), std::string::npos) << json;
}

// A process that crashes leaves its report; the next start posts it, stripped, and removes it.
TEST_F(CrashReporterTest, ACrashIsReportedAtTheNextStart) {
  // The crashing child re-runs this test from the start; it finds the folder through the
  // environment the parent set.
  const char* inherited = std::getenv("QEL_CRASH_TEST_FOLDER");
  std::optional<QTemporaryDir> temporary;
  QString cache;
  if (inherited) {
    cache = QString::fromLocal8Bit(inherited);
  } else {
    // Only the parent owns the folder and removes it at the end of the test. The child dies by a
    // signal, so its destructors do not run and a folder of its own would be left behind.
    temporary.emplace();
    ASSERT_TRUE(temporary->isValid());
    cache = temporary->path();
    ::setenv("QEL_CRASH_TEST_FOLDER", cache.toLocal8Bit().constData(), 1);
  }
  const QString folder = QDir(cache).filePath(QStringLiteral("CrashReports"));
  QDir().mkpath(folder);
  const QString crashed = QDir(folder).filePath(QStringLiteral("1-100.crash"));

  // The threadsafe style starts the program anew instead of only forking a process that may
  // already have threads. Exit code 3 in the child means the handlers were not installed, which
  // KilledBySignal reports as a failure.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!QelCrashReporterSignals::install(QFile::encodeName(crashed).toStdString(), "9.8.7")) std::_Exit(3);
        int* volatile nowhere = nullptr;
        *nowhere = 42;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  ::unsetenv("QEL_CRASH_TEST_FOLDER");

  QFile written(crashed);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray report = written.readAll();
  written.close();
  EXPECT_TRUE(report.contains("signal 11 SIGSEGV\n")) << report.toStdString();
  EXPECT_TRUE(report.contains("version 9.8.7\n"));
  // Reads the handler's real output with the parser, so that the writer and the reader of the
  // format are held together.
  const auto parsed = QelCrashEvent::fromReportText(report.toStdString());
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->backtrace.empty());

  // A run that ended normally left an empty file; a live run holds its lock.
  const QString ended = QDir(folder).filePath(QStringLiteral("2-200.crash"));
  writeFile(ended, {});
  const QString alive = QDir(folder).filePath(QStringLiteral("3-300.crash"));
  writeFile(alive, "signal 6 SIGABRT\n");
  QFile aliveHolder(alive);
  ASSERT_TRUE(aliveHolder.open(QIODevice::ReadOnly));
  // The lock belongs to this open file, so `aliveHolder` must stay open until the reporter is
  // done. It conflicts with another open of the same file even within one process. LOCK_NB makes a
  // failure show at once instead of blocking.
  ASSERT_EQ(::flock(aliveHolder.handle(), LOCK_EX | LOCK_NB), 0);

  QelHttpTestServer server;
  ASSERT_NE(server.port(), 0);
  server.enqueue({.status = 200});
  QelCrashReporter::Options options;
  options.reportingAddress = QString::fromStdString(server.url("/api/crash"));
  // The report file holds no user, so one is added before the real filter runs; otherwise its
  // absence from the body would prove nothing.
  options.eventFilter = [](QelCrashEvent event) {
    event.user = QelJsonValue::object({{"id", QelJsonValue::string("someone")}});
    return qelCrashEventFilter(std::move(event));
  };
  QelCrashReporter reporter(options, testEnvironment(cache, true));
  bool handled = false;
  // Connected before sending starts, so that the signal cannot be missed.
  QObject::connect(&reporter, &QelCrashReporter::pendingReportsHandled, [&handled] { handled = true; });
  reporter.sendPendingReports();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return handled; }));

  // Three files lie in the folder but one request arrives: neither the empty file nor the locked
  // one is posted.
  ASSERT_EQ(server.requestCount(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path(), "/api/crash");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  const auto body = QelJsonValue::parse(request.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("signal")->intValue(), 11);
  // The version of the run that crashed, not the 9.8.8 of the reporter that delivers it.
  EXPECT_EQ(body->find("release")->text(), "9.8.7");
  EXPECT_EQ(body->find("user"), nullptr);
  EXPECT_EQ(body->find("request"), nullptr);
  // The modules are named by their files, not by the folders they were loaded from.
  EXPECT_EQ(request.body.find('/'), std::string::npos) << request.body;

  EXPECT_FALSE(QFile::exists(crashed));
  EXPECT_FALSE(QFile::exists(ended));
  EXPECT_TRUE(QFile::exists(alive));
}

TEST_F(CrashReporterTest, KeepsAReportUntilItIsDeliveredOrRefusedForGood) {
  QTemporaryDir cache;
  const QString folder = QDir(cache.path()).filePath(QStringLiteral("CrashReports"));
  QDir().mkpath(folder);
  const QString report = QDir(folder).filePath(QStringLiteral("1-1.crash"));
  writeFile(report, "signal 8 SIGFPE\nversion 1\n");

  QelHttpTestServer server;
  // All the rows use the same report file, so each answer that keeps it sets up the next, and the
  // 400, which removes it, has to come last.
  const struct {
    QelHttpTestServer::Response response;
    bool kept;
  } answers[] = {
      {{.status = 500}, true},
      {{.status = 429}, true},
      // An answer trickled a byte every 20 ms times out (300 ms here) like a silent one.
      {{.status = 200, .streamBytes = QelHttpTestServer::kEndless, .trickleEvery = std::chrono::milliseconds(20)}, true},
      {{.status = 400}, false},
  };
  for (const auto& answer : answers) {
    server.enqueue(answer.response);
    // A new reporter for each answer stands for a new start of the program that finds the file
    // again.
    QelCrashReporter reporter(filteredOptions(server.url("/r")), testEnvironment(cache.path(), true));
    bool handled = false;
    QObject::connect(&reporter, &QelCrashReporter::pendingReportsHandled, [&handled] { handled = true; });
    reporter.sendPendingReports();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return handled; }));
    EXPECT_EQ(QFile::exists(report), answer.kept) << answer.response.status;
  }

  // Nothing goes to a plain-http address outside the tests' loopback allowance.
  writeFile(report, "signal 8 SIGFPE\n");
  const size_t before = server.requestCount();
  QelCrashReporter refused(filteredOptions(server.url("/r")), testEnvironment(cache.path(), false));
  refused.sendPendingReports();
  // Checked straight after the call: a request under way might not have reached the server yet, so
  // the server's count alone could pass too early.
  EXPECT_EQ(refused.reportsInFlight(), 0);
  EXPECT_EQ(server.requestCount(), before);
  EXPECT_TRUE(QFile::exists(report));
}

}  // namespace crash_reporter_test
