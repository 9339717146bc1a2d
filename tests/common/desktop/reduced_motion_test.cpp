// Reduced motion: which portal settings turn the desktop's animations on and off, and a change
// that the desktop's settings portal announces on a (private) bus while the application runs
// reaching Qt's UI effects and the reader, which notifies once per change.

#include "common/qt/desktop/reduced_motion.h"

#include <gtest/gtest.h>

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QApplication>

#include "common/qt/desktop/desktop_motion_portal.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/private_session_bus.h"

namespace reduced_motion_test {

const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kFactor = QStringLiteral("AnimationDurationFactor");

TEST(ReducedMotion, PortalSettingsThatSwitchAnimations) {
  const struct {
    QString group;
    QString key;
    QVariant value;
    std::optional<bool> on;
  } cases[] = {
      {kGnome, kAnimations, true, true},
      {kGnome, kAnimations, false, false},
      {kGnome, kAnimations, QVariant::fromValue(QDBusVariant(false)), false},  // as Read wraps it
      {kGnome, kAnimations, QStringLiteral("false"), std::nullopt},
      {kGnome, QStringLiteral("cursor-blink"), false, std::nullopt},
      {kKde, kFactor, 0.0, false},
      {kKde, kFactor, 0.5, true},
      {kKde, kFactor, 1, true},
      {kKde, kFactor, true, std::nullopt},
      {kKde, kAnimations, 0.0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelDesktopMotionPortal::animationsOn(c.group, c.key, c.value), c.on)
        << c.group.toStdString() << " " << c.key.toStdString() << " " << c.value.toString().toStdString();
}

TEST(ReducedMotion, TheDesktopsPortalSwitchesAnimationsWhileTheApplicationRuns) {
  qelEnsureWidgetsTestApplication();
  auto bus = QelPrivateSessionBus::start();
  if (!bus) GTEST_SKIP() << "dbus-daemon is not available";
  QDBusConnection portal = bus->services();
  ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

  const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
  QApplication::setEffectEnabled(Qt::UI_General, true);
  QelReducedMotion reader;
  QelDesktopMotionPortal watch(bus->application(), reader);
  // One call there and back: the bus has taken the watch's subscription before anything is sent.
  ASSERT_TRUE(bus->application().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")));
  std::vector<bool> notices;
  QObject::connect(&reader, &QelReducedMotion::changed, [&](bool on) { notices.push_back(on); });
  EXPECT_FALSE(reader.isOn());

  auto announce = [&](const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    ASSERT_TRUE(portal.send(signal));
  };
  announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("cursor-size"), 48);
  announce(kGnome, kAnimations, false);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return reader.isOn(); }));
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_General));
  EXPECT_EQ(notices, std::vector<bool>{true});

  announce(kKde, kFactor, 1.0);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !reader.isOn(); }));
  EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_General));
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));

  QApplication::setEffectEnabled(Qt::UI_General, effects);
}

}  // namespace reduced_motion_test
