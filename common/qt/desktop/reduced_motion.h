#pragma once
// Whether the desktop asks for less motion. Everything that moves by itself asks this one reader:
// the camera of every map jumps instead of gliding, and a loading pulse stands still.
//
// Motion is on unless the desktop says otherwise. On Linux the desktop says so through its settings
// portal (desktop_motion_portal.h), which the shared reader watches on the session bus: its first
// answer and every later change. Qt's UI effect flags are no such word: its GNOME, KDE and generic
// Unix themes never state the general effect, so reading them would stop every animation there.
// Without a session bus, a portal or an answer, things move. It notifies only when the answer
// differs.
//
// Main thread only.

#include <QtCore/QObject>

class QelReducedMotion : public QObject {
  Q_OBJECT

 public:
  // The application's reader; made on first use and gone with the application.
  static QelReducedMotion& shared();

  explicit QelReducedMotion(QObject* parent = nullptr);
  ~QelReducedMotion() override;

  bool isOn() const { return on_; }
  // What the desktop says of its animations now; notifies when that changes the answer.
  void setDesktopAnimates(bool animates);

 Q_SIGNALS:
  void changed(bool on);

 private:
  bool on_ = false;
};
