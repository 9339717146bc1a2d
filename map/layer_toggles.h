#pragma once
// The five map-layer switches that the layers panel binds to and the map reads: operators, radar,
// lightning, TFRs and advisories. The settings are the only store; nothing is cached here, so two
// toggles objects over the same settings always agree. The world registers true for radar,
// lightning and TFRs at start-up; an absent key reads false.
//
// Unlike the map controller's properties, a toggle always writes and always notifies, also when
// set to the value it already has.

#include <QtCore/QObject>
#include <QtCore/QString>

class QelSettings;

class QelLayerToggles : public QObject {
  Q_OBJECT

 public:
  static inline const QString showOperatorsKey = QStringLiteral("showOperators");
  static inline const QString showRadarKey = QStringLiteral("showRadar");
  static inline const QString showLightningKey = QStringLiteral("showLightning");
  static inline const QString showTfrsKey = QStringLiteral("showTfrs");
  static inline const QString showAdvisoriesKey = QStringLiteral("showAdvisories");

  // Over the application's shared settings, or the given ones (which must outlive this object).
  explicit QelLayerToggles(QObject* parent = nullptr);
  explicit QelLayerToggles(QelSettings& settings, QObject* parent = nullptr);

  bool showOperators() const;
  bool showRadar() const;
  bool showLightning() const;
  bool showTfrs() const;
  bool showAdvisories() const;

  void setShowOperators(bool show);
  void setShowRadar(bool show);
  void setShowLightning(bool show);
  void setShowTfrs(bool show);
  void setShowAdvisories(bool show);

 Q_SIGNALS:
  void showOperatorsChanged();
  void showRadarChanged();
  void showLightningChanged();
  void showTfrsChanged();
  void showAdvisoriesChanged();

 private:
  QelSettings& settings;
};
