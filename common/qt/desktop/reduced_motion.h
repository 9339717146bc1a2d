#pragma once
// Whether the desktop asks for less motion: its animation effects turned off, as the application
// holds them (Qt reads them from the platform theme into QApplication's UI effects). Everything
// that moves by itself asks this one reader: the camera of every map jumps instead of gliding, and
// a loading pulse stands still.
//
// The setting can change while the application runs. The reader reads it again whenever the
// desktop tells the application that its settings changed: a theme change, which reaches the
// application's windows, or the desktop's settings portal (desktop_motion_portal.h), which the
// shared reader watches on the session bus. It notifies only when the answer differs.
//
// Main thread only; needs a QApplication.

#include <QtCore/QObject>

class QelReducedMotion : public QObject {
  Q_OBJECT

 public:
  // The application's reader; made on first use and gone with the application.
  static QelReducedMotion& shared();

  explicit QelReducedMotion(QObject* parent = nullptr);
  ~QelReducedMotion() override;

  bool isOn() const { return on_; }
  // Reads the setting again; notifies when it changed.
  void refresh();

 Q_SIGNALS:
  void changed(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool read();

  bool on_;
};
