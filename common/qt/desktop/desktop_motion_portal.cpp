/*
 * Turns two D-Bus settings, one of GNOME's and one of KDE's, into a single on-or-off answer.
 * Broadcast changes come in through settingChanged() and first answers through the watchers of
 * askOnce(); both end in apply(), which lets animationsOn() judge the value and passes a usable
 * verdict to the QApplication and the reader. What cannot be judged is dropped there, so the
 * previous state stands.
 */
#include "common/qt/desktop/desktop_motion_portal.h"

#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QApplication>

#include <charconv>
#include <cmath>

#include "common/qt/desktop/reduced_motion.h"

namespace desktop_motion_portal_detail {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");
const QString kKdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeKey = QStringLiteral("AnimationDurationFactor");

// A portal value may come wrapped in one or two D-Bus variants.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

// KDE's speed factor: 0 stops animations, more slows or speeds them. Its text is read as written
// on the wire, whatever the user's locale; a negative or non-finite factor means nothing.
std::optional<bool> kdeFactorOn(const QVariant& value) {
  double factor = 0;
  if (value.typeId() == QMetaType::QString) {
    // The whole text must be one number: "0.5" gives 0.5, while "0.5x" stops before the end and ""
    // has nothing to read, so both yield no verdict.
    const QByteArray text = value.toString().toUtf8();
    const char* end = text.constData() + text.size();
    const auto [stop, error] = std::from_chars(text.constData(), end, factor);
    if (text.isEmpty() || error != std::errc() || stop != end) return std::nullopt;
  } else {
    switch (value.typeId()) {
      case QMetaType::Double:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong: factor = value.toDouble(); break;
      default: return std::nullopt;
    }
  }
  // from_chars also accepts "inf" and "nan", so the check is needed for text as well as for
  // numbers.
  if (!std::isfinite(factor) || factor < 0) return std::nullopt;
  // Any positive factor counts as animations on: 0.25 and 4 both give true, and only 0 gives
  // false.
  return factor > 0;
}

}  // namespace desktop_motion_portal_detail

using namespace desktop_motion_portal_detail;

QelDesktopMotionPortal::QelDesktopMotionPortal(const QDBusConnection& bus, QelReducedMotion& reader, QObject* parent)
    : QObject(parent), bus_(bus), reader_(reader) {
  // Without a connection nothing is subscribed or asked, so isAsking() stays false and the reader
  // keeps its state.
  if (!bus_.isConnected()) return;
  // Subscribing comes before asking, so a change made while the first questions are under way is
  // still heard. The result is kept because the destructor disconnects only what was connected.
  subscribed_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(settingChanged(QDBusMessage)));
  // Both questions go out whatever the desktop is. If both bring a usable answer, the one applied
  // last decides, because apply() does not remember which key spoke.
  askOnce(kGnomeGroup, kGnomeKey);
  askOnce(kKdeGroup, kKdeKey);
}

QelDesktopMotionPortal::~QelDesktopMotionPortal() {
  if (subscribed_)
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QDBusMessage)));
}

std::optional<bool> QelDesktopMotionPortal::animationsOn(const QString& group, const QString& key,
                                                         const QVariant& value) {
  const QVariant plain = unwrapped(value);
  // GNOME's switch must be a real bool; a number or text under the same key falls through to no
  // verdict.
  if (group == kGnomeGroup && key == kGnomeKey && plain.typeId() == QMetaType::Bool) return plain.toBool();
  if (group == kKdeGroup && key == kKdeKey) return kdeFactorOn(plain);
  return std::nullopt;
}

void QelDesktopMotionPortal::settingChanged(const QDBusMessage& change) {
  const QList<QVariant> arguments = change.arguments();
  // The argument count is checked before indexing; a signal of another shape is ignored.
  if (arguments.size() == 3) apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void QelDesktopMotionPortal::apply(const QString& group, const QString& key, const QVariant& value) {
  const auto on = animationsOn(group, key, value);
  if (!on) return;
  // UI_General is Qt's master switch for its widget effects; the reader serves the application's
  // own animations, so both are set together.
  QApplication::setEffectEnabled(Qt::UI_General, *on);
  reader_.setDesktopAnimates(*on);
}

void QelDesktopMotionPortal::askOnce(const QString& group, const QString& key) {
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << group << key;
  // The call returns at once and the watcher, a child of this object, reports the answer from the
  // event loop.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
  ++asking_;
  // With this object as context the callback cannot run after it is destroyed.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
    // The watcher is still emitting its signal here, so it is deleted later rather than directly.
    watcher->deleteLater();
    // Counted down before the reply is examined, so an error also ends the question for
    // isAsking().
    --asking_;
    const QDBusPendingReply<QVariant> reply = *watcher;
    // A desktop that does not know the key answers with an error: nothing to follow there.
    if (!reply.isError()) apply(group, key, reply.value());
  });
}
