#pragma once
// One configured source in the layers panel: its badge, its type's short title over its name,
// and a switch for whether its tracks are shown. A source that does not run (switched off, or an
// internet source while internet sources are off) cannot be switched and is drawn faded.

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "common/uuid.h"
#include "model/source_config.h"

class QLabel;

// A switch-style toggle: a capsule track, amber when on, with a round knob.
class QelLayersSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QelLayersSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(38, 22); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class QelLayersSourceRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kInactiveOpacity = 0.5;
  static constexpr int kDividerInset = 44;

  // `isOn` is the flag shown; `isActive` whether it may be changed; `divider` draws the line under.
  QelLayersSourceRow(const QelNetworkConfig& config, bool isOn, bool isActive, bool divider,
                     QWidget* parent = nullptr);

  const QelUuid& sourceId() const { return id_; }
  bool hasDivider() const { return divider_ != nullptr; }
  // 0.5 while the source cannot be switched, else 1.
  double contentOpacity() const { return opacity_; }

 Q_SIGNALS:
  void switched(const QelUuid& id, bool visible);

 private:
  QelUuid id_;
  QelLayersSwitch* switch_;
  QWidget* divider_ = nullptr;
  double opacity_;
};
