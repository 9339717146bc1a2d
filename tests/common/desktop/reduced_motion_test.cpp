// Reduced motion: which portal settings turn the desktop's animations on and off in every form the
// portals send them; that motion stays on with no bus, no portal or no answer, whatever Qt's own
// effect flags say; the first answers of a settings portal played on a private bus; and a change
// that portal announces while the application runs, reaching Qt's UI effects and the reader, which
// notifies once per change.

#include "common/qt/desktop/reduced_motion.h"

#include <gtest/gtest.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPair>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>
#include <QtWidgets/QApplication>

#include <memory>
#include <optional>
#include <vector>

#include "common/qt/desktop/desktop_motion_portal.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/private_session_bus.h"

namespace reduced_motion_test {

const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kFactor = QStringLiteral("AnimationDurationFactor");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

QVariant wrapped(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

TEST(ReducedMotion, PortalSettingsThatSwitchAnimations) {
  const struct {
    QString group;
    QString key;
    QVariant value;
    std::optional<bool> on;
  } cases[] = {
      {kGnome, kAnimations, true, true},
      {kGnome, kAnimations, false, false},
      {kGnome, kAnimations, wrapped(false), false},           // as SettingChanged and ReadOne wrap it
      {kGnome, kAnimations, wrapped(wrapped(false)), false},  // as Read wraps it
      {kGnome, kAnimations, QStringLiteral("false"), std::nullopt},
      {kGnome, QStringLiteral("cursor-blink"), false, std::nullopt},
      {kKde, kFactor, 0.0, false},
      {kKde, kFactor, 0.5, true},
      {kKde, kFactor, 1, true},
      {kKde, kFactor, QStringLiteral("0"), false},  // KDE's portal sends the factor as text
      {kKde, kFactor, wrapped(wrapped(QStringLiteral("0"))), false},
      {kKde, kFactor, QStringLiteral("0.0"), false},
      {kKde, kFactor, QStringLiteral("1"), true},
      {kKde, kFactor, QStringLiteral("0.5"), true},
      {kKde, kFactor, QStringLiteral("0,5"), std::nullopt},  // never the user's decimal comma
      {kKde, kFactor, QStringLiteral(""), std::nullopt},
      {kKde, kFactor, QStringLiteral("slow"), std::nullopt},
      {kKde, kFactor, QStringLiteral("nan"), std::nullopt},
      {kKde, kFactor, QStringLiteral("-1"), std::nullopt},
      {kKde, kFactor, -1.0, std::nullopt},
      {kKde, kFactor, true, std::nullopt},
      {kKde, kAnimations, 0.0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelDesktopMotionPortal::animationsOn(c.group, c.key, c.value), c.on)
        << c.group.toStdString() << " " << c.key.toStdString() << " " << c.value.toString().toStdString();
}

// The settings portal's Read: the settings it holds, wrapped twice as xdg-desktop-portal does, and
// "not found" for the rest. Answered on the bus's own thread, so it takes a lock.
class FakeSettingsPortal : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kSettings || message.member() != QLatin1String("Read")) return false;
    const QList<QVariant> arguments = message.arguments();
    QVariant value;
    {
      QMutexLocker lock(&mutex_);
      value = settings_.value({arguments.value(0).toString(), arguments.value(1).toString()});
    }
    if (value.isValid())
      connection.send(message.createReply(wrapped(wrapped(value))));
    else
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("Requested setting not found")));
    return true;
  }

  void hold(const QString& group, const QString& key, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    settings_.clear();
    settings_.insert({group, key}, value);
  }

 private:
  QMutex mutex_;
  QMap<QPair<QString, QString>, QVariant> settings_;
};

// Qt's themes on KDE, Xfce and bare X11 sessions state no general UI effect; the offscreen
// platform none at all. The test's desktop does the same, then puts things back.
class ReducedMotionOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureWidgetsTestApplication();
    effects_ = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, false);
  }
  void TearDown() override { QApplication::setEffectEnabled(Qt::UI_General, effects_); }

 private:
  bool effects_ = false;
};

TEST_F(ReducedMotionOnDesktop, MotionStaysOnWithoutABusAPortalOrAnAnswer) {
  QelReducedMotion reader;
  EXPECT_FALSE(reader.isOn());

  const QDBusConnection missing = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/tolvane-test-bus"), QStringLiteral("tolvane-missing-bus"));
  {
    QelDesktopMotionPortal watch(missing, reader);
    EXPECT_FALSE(watch.isAsking());
    EXPECT_FALSE(reader.isOn());
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("tolvane-missing-bus"));

  auto bus = QelPrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "dbus-daemon is not available";
  {  // nobody owns the portal's name: the bus answers both questions with an error
    QelDesktopMotionPortal watch(bus->application(), reader);
    ASSERT_TRUE(qelProcessEventsUntil([&] { return !watch.isAsking(); }));
    EXPECT_FALSE(reader.isOn());
  }
  FakeSettingsPortal portal;
  QDBusConnection services = bus->services();
  ASSERT_TRUE(services.registerVirtualObject(kPortalPath, &portal));
  ASSERT_TRUE(services.registerService(kPortal));
  portal.hold(kGnome, QStringLiteral("cursor-size"), 48);  // a portal that knows neither key
  QelDesktopMotionPortal watch(bus->application(), reader);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !watch.isAsking(); }));
  EXPECT_FALSE(reader.isOn());
  services.unregisterObject(kPortalPath);
}

TEST_F(ReducedMotionOnDesktop, TheFirstAnswerOfTheSettingsPortalDecides) {
  auto bus = QelPrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "dbus-daemon is not available";
  FakeSettingsPortal portal;
  QDBusConnection services = bus->services();
  ASSERT_TRUE(services.registerVirtualObject(kPortalPath, &portal));
  ASSERT_TRUE(services.registerService(kPortal));

  const struct {
    const char* desktop;
    QString group;
    QString key;
    QVariant value;
    bool reduced;
  } cases[] = {
      {"GNOME, animations off", kGnome, kAnimations, false, true},
      {"GNOME, animations on", kGnome, kAnimations, true, false},
      {"KDE, instant animations", kKde, kFactor, QStringLiteral("0"), true},
      {"KDE, normal speed", kKde, kFactor, QStringLiteral("1"), false},
      {"KDE, twice as fast", kKde, kFactor, QStringLiteral("0.5"), false},
      {"a portal sending KDE's factor as a number", kKde, kFactor, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    portal.hold(c.group, c.key, c.value);
    QelReducedMotion reader;
    QelDesktopMotionPortal watch(bus->application(), reader);
    EXPECT_TRUE(watch.isAsking());
    ASSERT_TRUE(qelProcessEventsUntil([&] { return !watch.isAsking(); }));
    EXPECT_EQ(reader.isOn(), c.reduced);
    EXPECT_EQ(QApplication::isEffectEnabled(Qt::UI_General), !c.reduced);
  }
  services.unregisterObject(kPortalPath);
}

TEST_F(ReducedMotionOnDesktop, TheDesktopsPortalSwitchesAnimationsWhileTheApplicationRuns) {
  auto bus = QelPrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "dbus-daemon is not available";
  QDBusConnection portal = bus->services();
  ASSERT_TRUE(portal.registerService(kPortal));

  QelReducedMotion reader;
  QelDesktopMotionPortal watch(bus->application(), reader);
  // One call there and back: the bus has taken the watch's subscription before anything is sent.
  ASSERT_TRUE(bus->application().interface()->isServiceRegistered(kPortal));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !watch.isAsking(); }));  // the portal knows no setting
  std::vector<bool> notices;
  QObject::connect(&reader, &QelReducedMotion::changed, [&](bool on) { notices.push_back(on); });
  EXPECT_FALSE(reader.isOn());

  auto announce = [&](const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
    signal << group << key << wrapped(value);
    ASSERT_TRUE(portal.send(signal));
  };
  announce(kGnome, QStringLiteral("cursor-size"), 48);
  announce(kGnome, kAnimations, false);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return reader.isOn(); }));
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_General));
  EXPECT_EQ(notices, std::vector<bool>{true});

  announce(kKde, kFactor, QStringLiteral("1"));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !reader.isOn(); }));
  EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_General));
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));

  announce(kKde, kFactor, 1.0);  // the same answer again says nothing
  announce(kKde, kFactor, QStringLiteral("0"));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return reader.isOn(); }));
  EXPECT_EQ(notices, (std::vector<bool>{true, false, true}));
}

}  // namespace reduced_motion_test
