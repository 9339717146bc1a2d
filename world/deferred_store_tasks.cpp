/*
 * Binds three deferred jobs to one delay queue: two publications that sleep a second and a save
 * that sleeps thirty. When a job wakes it calls back into the environment, so it hands on the
 * state of that moment and not the state at the request. Saving and loading the learned
 * registrations are static and mirror each other, so a change to the stored form has to be made in
 * both.
 */
#include "world/deferred_store_tasks.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

// The jobs read `environment_`, not the moved-from parameter, which works because it is declared
// before them. The queue must outlive this object, since each job's destructor may still cancel
// there.
QelDeferredStoreTasks::QelDeferredStoreTasks(Environment environment)
    : environment_(std::move(environment)),
      fisb_(*environment_.delays, kPublishDelay, environment_.isTerminating, true,
            [this] {
              if (environment_.publishFisb) environment_.publishFisb();
            }),
      datalink_(*environment_.delays, kPublishDelay, environment_.isTerminating, true,
                [this] {
                  if (environment_.publishDatalink) environment_.publishDatalink();
                }),
      save_(*environment_.delays, kSaveDelay, environment_.isTerminating, false, [this] { save(); }) {}

void QelDeferredStoreTasks::cancelAll() {
  fisb_.cancel();
  datalink_.cancel();
  save_.cancel();
}

void QelDeferredStoreTasks::save() {
  if (!environment_.settings || !environment_.learnedRegistrations) return;
  saveLearnedRegistrations(*environment_.settings, environment_.learnedRegistrations());
}

void QelDeferredStoreTasks::saveLearnedRegistrations(QelSettings& settings,
                                                     const QelLearnedRegistrations& registrations) {
  if (registrations.empty()) return;
  QVariantMap stored;
  for (const auto& [registration, entry] : registrations)
    stored.insert(QString::fromStdString(registration),
                  QVariantList{QString::fromStdString(entry.first), entry.second});
  settings.setValue(QString::fromLatin1(kLearnedRegistrationsKey), stored);
}

QelLearnedRegistrations QelDeferredStoreTasks::loadLearnedRegistrations(const QelSettings& settings) {
  QelLearnedRegistrations registrations;
  const QVariant stored = settings.value(QString::fromLatin1(kLearnedRegistrationsKey));
  // A key never written gives an invalid variant, which also ends here with an empty result.
  if (stored.typeId() != QMetaType::QVariantMap) return registrations;
  const QVariantMap map = stored.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariantList entry = it.value().toList();
    if (entry.size() != 2) continue;
    bool isNumber = false;
    // Text that is no number clears the flag, so an entry such as ["ABC123", "x"] is skipped while
    // its neighbours still load.
    const double seen = entry[1].toDouble(&isNumber);
    if (!isNumber || !entry[0].canConvert<QString>()) continue;
    registrations.emplace(it.key().toStdString(), std::make_pair(entry[0].toString().toStdString(), seen));
  }
  return registrations;
}
