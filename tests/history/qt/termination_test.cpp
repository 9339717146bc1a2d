// SIGTERM and SIGINT reach the main thread as a Qt signal, and a process recording with the real
// facade that is terminated that way leaves its last batch in the file.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "history/qt/termination_signals.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/qt_application.h"

// Checks termination inside this process, by raising both signals at a bridge, and on a process of
// its own. For the second, the parameterised test starts this same executable again with a filter
// for the child test, and tells it through environment variables which folder to record in and
// which pipe to report on. The child writes one byte once its reports are handed over; the parent
// then sends the signal, waits for the end and reads the database the child left.
extern char** environ;

namespace termination_test {

using namespace history_fixtures;

constexpr const char* kChildFolder = "QEL_TERMINATION_CHILD_FOLDER";
constexpr const char* kChildReadyFd = "QEL_TERMINATION_CHILD_READY_FD";
constexpr int kAircraft = 5;

TEST(TerminationSignals, EachSignalIsReportedOnTheMainThread) {
  qelEnsureTestApplication();
  QelTerminationSignals bridge;
  EXPECT_THROW(QelTerminationSignals second, std::logic_error);
  std::vector<int> received;
  // Connected without a context object, so the lambda runs on whichever thread emits; that makes
  // the thread check below mean something.
  QObject::connect(&bridge, &QelTerminationSignals::terminationRequested, [&](int signal) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    received.push_back(signal);
  });
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  for (int round = 0; round < 1000 && received.size() < 2; ++round)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

// Run only inside the child process that the next test starts: records with the real facade until
// SIGTERM or SIGINT, which finishes the history and quits, as the application does.
TEST(TerminationChild, RecordsUntilTerminated) {
  const char* folder = std::getenv(kChildFolder);
  const char* readyFd = std::getenv(kChildReadyFd);
  if (!folder || !readyFd) GTEST_SKIP() << "runs only as the child of the termination test";
  qelEnsureTestApplication();
  QelSettings settings(QString::fromUtf8(folder) + QStringLiteral("/settings.ini"));
  QelHistory::Environment environment;
  environment.directory = std::filesystem::path(folder) / "History";
  environment.settings = &settings;
  environment.conditions = std::make_shared<QelInternetConditions>();
  QelHistory history(std::move(environment));
  QelTerminationSignals bridge;
  QObject::connect(&bridge, &QelTerminationSignals::terminationRequested, [&] {
    // Quitting is the completion of finish(), so the event loop keeps running until the history is
    // done.
    history.finish([] { QCoreApplication::quit(); });
  });

  QelNetworkConfig roof;
  roof.id = radioConfig();
  roof.type = QelNetworkConfigType::adsbTcp;
  roof.enabled = true;
  roof.name = "Roof";
  history.open({roof}, true);
  for (int round = 0; round < 100000 && history.status() == QelHistoryStatus::closed(); ++round)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_EQ(history.status(), QelHistoryStatus::recording());
  const int64_t now = history.clockMillis();
  // Each i gives an address of its own, 4CA7B0 to 4CA7B4, with one position; the parent's counts
  // of five rest on that.
  for (int i = 0; i < kAircraft; ++i)
    history.addReport(aircraft("4CA7B" + std::to_string(i), now, 53.0 + 0.1 * i, -6.0, 3000));

  const char ready = 'R';
  ASSERT_EQ(::write(std::atoi(readyFd), &ready, 1), 1);
  QCoreApplication::exec();
  // A failed check here gives the child a non-zero exit status, which is how the parent learns of
  // it.
  EXPECT_TRUE(history.isFinished());
  EXPECT_EQ(history.status(), QelHistoryStatus::closed());
}

class Termination : public ::testing::TestWithParam<int> {};

TEST_P(Termination, TheLastBatchIsInTheFileAfterTheProcessEnds) {
  TempFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);

  // Everything the child needs is made before fork: after it only exec is safe.
  char self[4096];
  // readlink adds no terminator, hence the byte kept back and the zero written after it.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  std::vector<std::string> arguments = {self, "--gtest_filter=TerminationChild.*"};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(kChildFolder) + "=" + folder.path().string());
  // pipe() sets no close-on-exec flag, so the descriptor keeps its number and stays open across
  // execve.
  environment.push_back(std::string(kChildReadyFd) + "=" + std::to_string(ready[1]));
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  // These hold pointers into the strings above, which must not change or be resized from here on.
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte = 0;
  // With the parent's write end closed, a child that dies early ends this read with 0 instead of
  // blocking it for good.
  const ssize_t got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  EXPECT_EQ(got, 1) << "the child did not get ready";
  ASSERT_EQ(::kill(child, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Without a handler the signal itself would end the child, and WIFEXITED would be false.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM vehicle"), kAircraft);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), kAircraft);
  // One position per aircraft, so the chunks hold five points in total, and none may be left in
  // position_tail.
  EXPECT_EQ(count(*check, "SELECT sum(n) FROM track_chunk"), kAircraft) << "sealed by the last batch";
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  std::error_code error;
  // A missing log sets error, which is as good as an empty one.
  const uintmax_t log = std::filesystem::file_size(folder.history() / "History.sqlite-wal", error);
  EXPECT_TRUE(error || log == 0) << "the log was checkpointed and truncated";
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT");
                         });

}  // namespace termination_test
