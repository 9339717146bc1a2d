#pragma once
// Keeps a receiver's administration connection in use while a page is on screen. The connection
// counts its users: it opens on the first and closes a few seconds after the last one has gone,
// so pages that come and go quickly share one connection.
//
// holdingReceiverAdmin(view, admin) begins one use when `view` comes on screen and ends it when
// the view leaves the screen or is destroyed; handing the hold another admin moves the use over.
// Every beginUse() is matched by exactly one endUse().

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

// What the hold needs of the receiver administration. Used on the GUI thread.
class QelReceiverAdminUse {
 public:
  virtual ~QelReceiverAdminUse() = default;
  // Adds a user; opens the connection when it has none and cancels a pending close.
  virtual void beginUse() = 0;
  // Removes a user; the connection closes after a delay once no user is left.
  virtual void endUse() = 0;
};

class QelReceiverAdminHold : public QObject {
  Q_OBJECT

 public:
  // The admin must outlive the hold or be replaced (setAdmin(nullptr)) before it goes.
  QelReceiverAdminHold(QWidget* view, QelReceiverAdminUse* admin);
  ~QelReceiverAdminHold() override;

  QelReceiverAdminUse* admin() const { return admin_; }
  // Moves the hold to another admin (or none); a use of the old one ends first.
  void setAdmin(QelReceiverAdminUse* admin);
  bool isHolding() const { return holding_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void begin();
  void end();

  QPointer<QWidget> view_;
  QelReceiverAdminUse* admin_;
  bool holding_ = false;
};

// Attaches a hold to `view` (owned by it) and returns it; replaces an earlier hold attached the
// same way. A null admin holds nothing.
QelReceiverAdminHold* holdingReceiverAdmin(QWidget* view, QelReceiverAdminUse* admin);
