/*
 * Holds one list of promoted apps and keeps it in step with the service. The constructor fills it
 * from the settings; refresh then asks for a newer one, and its callback applies the answer
 * through the setters, stores a new list and ends in finishRefresh. Loading stays true until the
 * whole answer is applied, so listeners can tell a half-applied answer from a settled one. One
 * flag and one queue of callbacks let overlapping refreshes share a request.
 */
#include "nembrel/promo_model.h"

#include <QtCore/QPointer>

#include <cmath>
#include <string_view>
#include <utility>

#include "common/qt/settings.h"
#include "nembrel/json_fields.h"
#include "nembrel/nembrel_logger.h"
#include "nembrel/service_api.h"

namespace {

const NembrelLogger& logger() {
  static const NembrelLogger instance(QStringLiteral("promo"));
  return instance;
}

}  // namespace

std::optional<PromoModel::Cache> PromoModel::Cache::fromJson(const QelJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  Cache cache;
  if (!nembrel_json::optionalString(json, "etag", cache.etag)) return std::nullopt;
  const QelJsonValue* apps = json.find("apps");
  const QelJsonValue* loadedAt = json.find("loadedAt");
  // The list and its time are required, the ETag is not: an empty "apps" array with "loadedAt" 0
  // reads as an empty list loaded at the start of 2001 (UTC).
  if (!apps || !loadedAt || !loadedAt->isNumber()) return std::nullopt;
  const auto seconds = loadedAt->doubleValue();
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  auto list = PromotedApp::listFromJson(*apps);
  if (!list) return std::nullopt;
  cache.apps = std::move(*list);
  cache.loadedAt = QelDate::fromReferenceSeconds(*seconds);
  return cache;
}

QelJsonValue PromoModel::Cache::toJson() const {
  std::vector<QelJsonValue::Member> members;
  if (etag) members.push_back({"etag", nembrel_json::string(*etag)});
  members.push_back({"apps", PromotedApp::listToJson(apps)});
  members.push_back({"loadedAt", QelJsonValue::number(loadedAt.sinceReference)});
  return QelJsonValue::object(std::move(members));
}

PromoModel::PromoModel(NembrelClient client, QelSettings& defaults, QString cacheKey, bool hidesThisProject,
                       QObject* parent)
    : QObject(parent),
      client_(std::move(client)),
      defaults_(defaults),
      cacheKey_(std::move(cacheKey)),
      hidesThisProject_(hidesThisProject) {
  const auto data = defaults_.bytes(cacheKey_);
  if (!data) return;
  const auto json = QelJsonValue::parse(std::string_view(data->constData(), size_t(data->size())));
  // A cache this version cannot read is left for the next list to overwrite.
  const auto cache = json ? Cache::fromJson(*json) : std::nullopt;
  if (!cache) return;
  // Taken together or not at all: an ETag without its list would let the service answer that
  // nothing changed while the model holds no apps.
  etag_ = cache->etag;
  apps_ = cache->apps;
  loadedAt_ = cache->loadedAt;
}

PromoModel::~PromoModel() {
  if (running_) running_->cancel();
}

std::vector<PromotedApp> PromoModel::visibleApps() const {
  if (!hidesThisProject_) return apps_;
  std::vector<PromotedApp> visible;
  for (const PromotedApp& app : apps_)
    if (app.project != client_.configuration.projectID) visible.push_back(app);
  return visible;
}

void PromoModel::refresh(std::function<void()> done) {
  if (done) waiting_.push_back(std::move(done));
  if (refreshing_) return;
  // Set before the loading signal goes out, so a slot that calls refresh() in turn joins this load
  // instead of starting another.
  refreshing_ = true;
  setLoading(true);
  running_ = NembrelCancellation::make();
  QPointer<PromoModel> self(this);
  NembrelEndpoints::apps(client_, etag_, running_, [self](NembrelResult<NembrelEndpoints::AppsAnswer> result) {
    // While the destructor's body runs the QPointer is not yet null, so a cancelled answer
    // delivered from within cancel() is stopped by the second test.
    if (!self || std::holds_alternative<NembrelCancelled>(result)) return;
    PromoModel& model = *self;
    const QelDate now = model.client_.clock->now();
    if (auto* answer = std::get_if<NembrelEndpoints::AppsAnswer>(&result); answer && !answer->unchanged) {
      model.etag_ = answer->etag;
      model.setApps(answer->apps);
      model.setLoadedAt(now);
      model.setLoadFailed(false);
      const Cache cache{answer->etag, answer->apps, now};
      model.defaults_.setBytes(model.cacheKey_, QByteArray::fromStdString(cache.toJson().jsonText()));
      logger().info(QStringLiteral("Our Apps loaded: %1").arg(answer->apps.size()));
    } else if (answer) {
      // The stored cache keeps the time of the list it holds.
      model.setLoadedAt(now);
      model.setLoadFailed(false);
      logger().debug(QStringLiteral("Our Apps unchanged"));
    } else {
      // The list, its ETag and its time stay as they are, so a view with apps goes on showing them
      // and the next refresh can still be answered as unchanged.
      model.setLoadFailed(true);
      logger().debug(QStringLiteral("Our Apps unavailable; the cached list stands"));
    }
    model.finishRefresh();
  });
}

void PromoModel::finishRefresh() {
  setLoading(false);
  refreshing_ = false;
  running_.reset();
  // The queue is emptied before the callbacks run and refreshing_ is already false, so a callback
  // that calls refresh() starts a new load with a fresh queue rather than growing the one being
  // walked.
  for (auto& done : std::exchange(waiting_, {})) done();
}

void PromoModel::recordTap(const PromotedApp& app, OurAppDestination destination) const {
  // The request holds its own copy of the client and touches nothing of the model.
  NembrelEndpoints::recordTap(client_, app.id, destination, nullptr, [](NembrelResult<NembrelClient::Empty> result) {
    if (const auto* error = std::get_if<NembrelError>(&result))
      logger().debug(QStringLiteral("Our Apps tap not recorded: ") + errorSummary(*error));
  });
}

void PromoModel::setApps(std::vector<PromotedApp> apps) {
  if (apps == apps_) return;
  apps_ = std::move(apps);
  Q_EMIT appsChanged();
}

void PromoModel::setLoading(bool loading) {
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged();
}

void PromoModel::setLoadedAt(std::optional<QelDate> date) {
  if (date == loadedAt_) return;
  loadedAt_ = date;
  Q_EMIT loadedAtChanged();
}

void PromoModel::setLoadFailed(bool failed) {
  if (failed == loadFailed_) return;
  loadFailed_ = failed;
  Q_EMIT loadFailedChanged();
}
