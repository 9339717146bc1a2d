/*
 * Maps each layer switch onto one boolean in the settings object, under the key constant of the
 * same name. Getters read the store on every call, and setters write it and then emit the matching
 * signal.
 */
#include "map/layer_toggles.h"

#include "common/qt/settings.h"

QelLayerToggles::QelLayerToggles(QObject* parent)
    : QelLayerToggles(QelSettings::shared(), parent) {}

QelLayerToggles::QelLayerToggles(QelSettings& settings, QObject* parent)
    : QObject(parent), settings(settings) {}

bool QelLayerToggles::showOperators() const { return settings.boolValue(showOperatorsKey); }
bool QelLayerToggles::showRadar() const { return settings.boolValue(showRadarKey); }
bool QelLayerToggles::showLightning() const { return settings.boolValue(showLightningKey); }
bool QelLayerToggles::showTfrs() const { return settings.boolValue(showTfrsKey); }
bool QelLayerToggles::showAdvisories() const { return settings.boolValue(showAdvisoriesKey); }

// The write comes before the signal, so a directly connected slot that calls showOperators() reads
// the store after the change. The other four setters keep this order too.
void QelLayerToggles::setShowOperators(bool show) {
  settings.setBool(showOperatorsKey, show);
  Q_EMIT showOperatorsChanged();
}

void QelLayerToggles::setShowRadar(bool show) {
  settings.setBool(showRadarKey, show);
  Q_EMIT showRadarChanged();
}

void QelLayerToggles::setShowLightning(bool show) {
  settings.setBool(showLightningKey, show);
  Q_EMIT showLightningChanged();
}

void QelLayerToggles::setShowTfrs(bool show) {
  settings.setBool(showTfrsKey, show);
  Q_EMIT showTfrsChanged();
}

void QelLayerToggles::setShowAdvisories(bool show) {
  settings.setBool(showAdvisoriesKey, show);
  Q_EMIT showAdvisoriesChanged();
}
