#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/qt/settings.h"
#include "tests/support/qt_application.h"

namespace settings_test {

class SettingsTest : public ::testing::Test {
 protected:
  QString path(const QString& name = QStringLiteral("settings.ini")) const {
    return dir.filePath(name);
  }

  QTemporaryDir dir;
};

// Records every valueChanged of a wrapper.
struct Recorder {
  explicit Recorder(QelSettings& settings) {
    QObject::connect(&settings, &QelSettings::valueChanged,
                     [this](const QString& key) { keys.push_back(key); });
  }
  std::vector<QString> keys;
};

TEST_F(SettingsTest, RegisteringDefaultsWritesOnlyKeysThatHoldNothing) {
  QelSettings settings(path());
  settings.setBool("showRadar", false);
  settings.setString("keepHistoryDays", "7");
  Recorder changes(settings);

  settings.registerDefaults({{"showRadar", true},
                             {"showLabels", true},
                             {"keepHistoryDays", 30},
                             {"showTfrs", true}});

  EXPECT_FALSE(settings.boolValue("showRadar"));
  EXPECT_TRUE(settings.boolValue("showLabels"));
  EXPECT_EQ(settings.intValue("keepHistoryDays"), 7);
  EXPECT_EQ(changes.keys, (std::vector<QString>{"showLabels", "showTfrs"}));

  // Registered values are stored, not just remembered: another wrapper on the file sees them.
  QelSettings other(path());
  EXPECT_TRUE(other.contains("showTfrs"));
  EXPECT_TRUE(other.boolValue("showTfrs"));

  // Registering again changes nothing.
  settings.registerDefaults({{"showLabels", false}});
  EXPECT_TRUE(settings.boolValue("showLabels"));
  EXPECT_EQ(changes.keys.size(), 2u);
}

TEST_F(SettingsTest, TypedReadsOfTextStoredInTheFile) {
  // A file as an earlier run (or the user) left it: every value is text.
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[General]\n"
             "flagOn=true\nflagOff=false\ndays=30\nbig=1099511627776\nratio=0.25\n"
             "city=Z\xC3\xBCrich\nword=abc\n");
  file.close();

  QelSettings settings(path());
  EXPECT_TRUE(settings.boolValue("flagOn"));
  EXPECT_FALSE(settings.boolValue("flagOff", true));
  EXPECT_EQ(settings.intValue("days"), 30);
  EXPECT_EQ(settings.intValue("big"), int64_t(1) << 40);
  EXPECT_EQ(settings.doubleValue("ratio"), 0.25);
  EXPECT_EQ(settings.utf8String("city"), "Z\xC3\xBCrich");
  EXPECT_EQ(settings.string("days"), QStringLiteral("30"));
  // Text that is no number gives the fallback, never a made-up 0.
  EXPECT_EQ(settings.intValue("word", -1), -1);
  EXPECT_EQ(settings.doubleValue("word", -1), -1);

  // Absent keys.
  EXPECT_FALSE(settings.contains("missing"));
  EXPECT_FALSE(settings.value("missing").isValid());
  EXPECT_FALSE(settings.boolValue("missing"));
  EXPECT_TRUE(settings.boolValue("missing", true));
  EXPECT_EQ(settings.intValue("missing"), 0);
  EXPECT_EQ(settings.doubleValue("missing"), 0);
  EXPECT_EQ(settings.string("missing"), std::nullopt);
  EXPECT_EQ(settings.utf8String("missing"), std::nullopt);
  EXPECT_EQ(settings.bytes("missing"), std::nullopt);

  // Writing what the text already says is no change.
  Recorder changes(settings);
  settings.setBool("flagOn", true);
  settings.setInt("days", 30);
  settings.setDouble("ratio", 0.25);
  settings.setUtf8String("city", "Z\xC3\xBCrich");
  EXPECT_TRUE(changes.keys.empty());
  settings.setBool("flagOff", true);
  settings.setInt("days", 31);
  EXPECT_EQ(changes.keys, (std::vector<QString>{"flagOff", "days"}));
}

TEST_F(SettingsTest, ValuesSurviveAnotherWrapperAndChangesAreSignalledOnce) {
  const QByteArray blob("\x00\xFF\x01@ByteArray", 14);
  const std::string json = R"([{"name":"Küche \"A\"","port":30003}])";
  {
    QelSettings writer(path());
    Recorder changes(writer);
    writer.setBytes("blob", blob);
    writer.setUtf8String("networkConfigs", json);
    writer.setDouble("ratio", 0.1);
    writer.setInt("big", -(int64_t(1) << 50));
    writer.setInt("big", -(int64_t(1) << 50));
    writer.setString("empty", QString());
    writer.remove("absent");
    EXPECT_EQ(changes.keys,
              (std::vector<QString>{"blob", "networkConfigs", "ratio", "big", "empty"}));
  }
  QelSettings reader(path());
  EXPECT_EQ(reader.bytes("blob"), blob);
  EXPECT_EQ(reader.utf8String("networkConfigs"), json);
  EXPECT_EQ(reader.doubleValue("ratio"), 0.1);
  EXPECT_EQ(reader.intValue("big"), -(int64_t(1) << 50));
  EXPECT_TRUE(reader.contains("empty"));
  EXPECT_EQ(reader.string("empty"), QString());

  Recorder changes(reader);
  reader.remove("ratio");
  reader.remove("ratio");
  reader.setValue("big", QVariant());  // an invalid value removes too
  EXPECT_EQ(changes.keys, (std::vector<QString>{"ratio", "big"}));
  EXPECT_FALSE(reader.contains("ratio"));
  EXPECT_FALSE(QelSettings(path()).contains("big"));
}

TEST_F(SettingsTest, ThreadsMayReadAndWriteAtTheSameTime) {
  QelSettings settings(path());
  std::atomic<int> changed{0};
  QObject::connect(&settings, &QelSettings::valueChanged, [&](const QString&) { ++changed; });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&settings, t] {
      for (int i = 0; i < 10; ++i) {
        settings.setInt(QStringLiteral("pollState.%1.%2").arg(t).arg(i), i);
        settings.registerDefaults({{QStringLiteral("shared%1").arg(i), t}});
        (void)settings.intValue(QStringLiteral("pollState.0.%1").arg(i));
      }
    });
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(settings.intValue(QStringLiteral("pollState.%1.%2").arg(t).arg(i), -1), i);
  // Each shared key was registered by exactly one thread.
  EXPECT_EQ(changed, 40 + 10);
}

// The child's side of the test below: the application's own settings in the HOME and
// XDG_CONFIG_HOME the parent gave it, with the umask most users have. "write" stores keys,
// "open" only opens.
TEST(SettingsFileChild, OpensTheUsersSettings) {
  const QByteArray mode = qgetenv("QEL_SETTINGS_CHILD");
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child process of SettingsFile";
  ::umask(022);
  QelSettings settings;
  if (mode == "write") {
    settings.setUtf8String("networkConfigs", "[{\"url\":\"https://example.org/51.5/-0.1\"}]");
    settings.setInt("writes", settings.intValue("writes") + 1);
  }
  EXPECT_TRUE(settings.contains("networkConfigs"));
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(home.isValid());
  }

  // Runs the child test with `mode`; whether it passed.
  bool runChild(const char* mode) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    environment.insert(QStringLiteral("QEL_SETTINGS_CHILD"), QString::fromLatin1(mode));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SettingsFileChild.*")});
    // A guard against a hang, not a timing.
    if (!child.waitForFinished(60000)) return false;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
  }

  QString config() const { return home.filePath(QStringLiteral("config")); }
  QString file() const { return config() + QStringLiteral("/Vomri/Tolvane.conf"); }
  static unsigned mode(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
  }

  QTemporaryDir home;
};

TEST_F(SettingsFile, IsTheUsersAloneWhateverTheUmaskOrAnEarlierRunLeft) {
  // A first run makes the folders and the file.
  ASSERT_TRUE(runChild("write"));
  EXPECT_EQ(mode(file()), 0600u);
  EXPECT_EQ(mode(config() + QStringLiteral("/Vomri")), 0700u);
  EXPECT_EQ(mode(config()), 0700u);

  // A file left readable by others is tightened as soon as the settings are opened; a folder the
  // user opened stays as it is, and nothing stored is lost.
  ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(config() + QStringLiteral("/Vomri")).constData(), 0755), 0);
  ASSERT_TRUE(runChild("open"));
  EXPECT_EQ(mode(file()), 0600u);
  EXPECT_EQ(mode(config() + QStringLiteral("/Vomri")), 0755u);

  // Writes keep the mode of the file they replace.
  ASSERT_TRUE(runChild("write"));
  EXPECT_EQ(mode(file()), 0600u);
  EXPECT_EQ(QelSettings(file()).intValue("writes"), 2);
}

}  // namespace settings_test
