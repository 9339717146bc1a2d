#pragma once
// The maker's other apps as the service promotes them, for the other-apps list. Loads the list with
// the ETag of the list it holds (an unchanged list costs a 304), keeps the last good list in the
// settings under its cache key so the next launch shows it at once, says whether a load runs or
// failed, and reports taps on an app's links. It never refreshes by itself.
//
// The cache is JSON {"etag"?, "apps", "loadedAt"} with the time in seconds since 2001-01-01; a
// cache that does not read is ignored (and overwritten by the next list).
//
// Main thread only. Each tracked value notifies only when it really changes. Overlapping refreshes
// share one request; a refresh still running when the model goes away ends without effect.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/promoted_app.h"

class QelSettings;

class PromoModel : public QObject {
  Q_OBJECT

 public:
  struct Cache {
    std::optional<QString> etag;
    std::vector<PromotedApp> apps;
    QelDate loadedAt;

    static std::optional<Cache> fromJson(const QelJsonValue& json);
    QelJsonValue toJson() const;
    bool operator==(const Cache&) const = default;
  };

  // The settings key of the application's cache.
  static constexpr char kCacheKey[] = "Nembrel.otherApps";

  PromoModel(NembrelClient client, QelSettings& defaults, QString cacheKey, bool hidesThisProject,
             QObject* parent = nullptr);
  ~PromoModel() override;

  const std::vector<PromotedApp>& apps() const { return apps_; }
  bool isLoading() const { return isLoading_; }
  // When the list held was last confirmed by the service (or stored in the cache it came from).
  const std::optional<QelDate>& loadedAt() const { return loadedAt_; }
  bool loadFailed() const { return loadFailed_; }
  const std::optional<QString>& etag() const { return etag_; }
  bool isRefreshing() const { return refreshing_; }
  const NembrelClient& client() const { return client_; }
  bool hidesThisProject() const { return hidesThisProject_; }

  // `apps`, without the client's own project when the model hides it.
  std::vector<PromotedApp> visibleApps() const;

  // Loads the list, or joins the load already running; `done` runs once that load has been applied
  // (never before this returns). A failure only sets loadFailed.
  void refresh(std::function<void()> done = {});

  // Reports a tap on the app's link to the destination in the background; a failure is only logged.
  void recordTap(const PromotedApp& app, OurAppDestination destination) const;

 Q_SIGNALS:
  void appsChanged();
  void isLoadingChanged();
  void loadedAtChanged();
  void loadFailedChanged();

 private:
  void finishRefresh();
  void setApps(std::vector<PromotedApp> apps);
  void setLoading(bool loading);
  void setLoadedAt(std::optional<QelDate> date);
  void setLoadFailed(bool failed);

  NembrelClient client_;
  QelSettings& defaults_;
  QString cacheKey_;
  bool hidesThisProject_;

  std::vector<PromotedApp> apps_;
  bool isLoading_ = false;
  std::optional<QelDate> loadedAt_;
  bool loadFailed_ = false;
  std::optional<QString> etag_;
  bool refreshing_ = false;
  std::shared_ptr<NembrelCancellation> running_;
  std::vector<std::function<void()>> waiting_;
};
