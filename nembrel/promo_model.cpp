#include "nembrel/promo_model.h"

void PromoModel::setApps(std::vector<App> apps) {
  if (apps == apps_) return;
  apps_ = std::move(apps);
  Q_EMIT appsChanged();
}
