// Two copies of the application on one settings file: each stores the whole source list, and a
// list saved from what one copy read earlier must not drop what the other stored since.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <string>
#include <vector>

#include "common/qt/settings.h"
#include "common/uuid.h"
#include "model/source_config.h"
#include "sources/source_store.h"
#include "tests/support/qt_application.h"

namespace source_store_processes_test {

QelNetworkConfig receiver(const QelUuid& id, std::string name) {
  QelNetworkConfig config;
  config.id = id;
  config.type = QelNetworkConfigType::adsbTcp;
  config.enabled = true;
  config.name = std::move(name);
  config.host = "192.0.2.7";
  config.port = 30047;
  return config;
}

// The other copy's side: opens the settings file the parent names, makes one edit of the source
// list ("add <id>", "remove <id>" or "rename <id>") and saves it.
TEST(SourceStoreChild, EditsTheSourceList) {
  const QString file = qEnvironmentVariable("QEL_SOURCE_STORE_CHILD");
  if (file.isEmpty()) GTEST_SKIP() << "runs only as the child process of SourceStoreProcesses";
  const QStringList edit = qEnvironmentVariable("QEL_SOURCE_STORE_EDIT").split(QLatin1Char(' '));
  ASSERT_EQ(edit.size(), 2);
  const auto id = QelUuid::parse(edit[1].toStdString());
  ASSERT_TRUE(id);
  QelSettings settings(file);
  QelSourceStore store(settings);
  std::vector<QelNetworkConfig> configs = store.load();
  if (edit[0] == QLatin1String("add")) {
    configs.push_back(receiver(*id, "Child"));
  } else if (edit[0] == QLatin1String("remove")) {
    std::erase_if(configs, [&](const QelNetworkConfig& config) { return config.id == *id; });
  } else {
    for (auto& config : configs)
      if (config.id == *id) config.name = "Renamed by the child";
  }
  ASSERT_TRUE(store.save(configs));
}

class SourceStoreProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(dir.isValid());
  }

  QString file() const { return dir.filePath(QStringLiteral("Tolvane.conf")); }

  // Runs the other copy with one edit; whether it stored it.
  bool runChild(const std::string& edit) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QEL_SOURCE_STORE_CHILD"), file());
    environment.insert(QStringLiteral("QEL_SOURCE_STORE_EDIT"), QString::fromStdString(edit));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SourceStoreChild.*")});
    // A guard against a hang, not a timing.
    if (!child.waitForFinished(60000)) return false;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
  }

  QByteArray fileText() const {
    QFile in(file());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  QTemporaryDir dir;
};

TEST_F(SourceStoreProcesses, EachCopyKeepsWhatTheOtherStored) {
  const QelUuid first = QelUuid::random();
  const QelUuid theirs = QelUuid::random();
  const QelUuid mine = QelUuid::random();
  QelSettings settings(file());
  QelSourceStore store(settings);
  ASSERT_TRUE(store.save({receiver(first, "Roof")}));
  // This copy's view of the list, read before the other copy adds its receiver.
  std::vector<QelNetworkConfig> seen = store.load();
  ASSERT_EQ(seen.size(), 1u);

  ASSERT_TRUE(runChild("add " + theirs.text()));
  seen.push_back(receiver(mine, "Mine"));
  ASSERT_TRUE(store.save(seen));
  for (const QelUuid& id : {first, theirs, mine})
    EXPECT_TRUE(fileText().contains(QByteArray::fromStdString(id.text()))) << id.text() << "\n"
                                                                           << fileText().toStdString();

  // A record the other copy removed stays removed, and one it renamed keeps its new name, when
  // this copy saves a list it read before either change.
  seen = store.load();
  ASSERT_EQ(seen.size(), 3u);
  ASSERT_TRUE(runChild("remove " + first.text()));
  ASSERT_TRUE(runChild("rename " + theirs.text()));
  for (auto& config : seen)
    if (config.id == mine) config.name = "Mine, renamed";
  ASSERT_TRUE(store.save(seen));
  EXPECT_FALSE(fileText().contains(QByteArray::fromStdString(first.text()))) << fileText().toStdString();
  EXPECT_TRUE(fileText().contains("Renamed by the child")) << fileText().toStdString();
  EXPECT_TRUE(fileText().contains("Mine, renamed")) << fileText().toStdString();
}

}  // namespace source_store_processes_test
