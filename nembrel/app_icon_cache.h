#pragma once
// The icons of the maker's other apps: read at most once at a time per address and, once read,
// kept for the life of the cache (the process, for the shared one), with a glow made from a small
// copy that tints the top of the app's card.
//
// The service names the addresses, so the loader trusts nothing of them: only https addresses are
// fetched (a file, data or plain http address is refused without any I/O; a redirect may not leave
// https), an answer is read only up to kMaxIconBytes and only a status of 200 to 299 is decoded,
// through the artwork decoder's own size limit. Every failure gives no icon, is not remembered and
// is not logged; the card keeps its placeholder.
//
// The cache and its tables belong to the main thread; decoding and the glow run on the global
// thread pool. Icons hold at most 256 pixels on their longer side (the glow's source 48).

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QNetworkAccessManager;

struct AppIcon {
  QImage image;
  // Absent when the small copy could not be made or rendered.
  std::optional<QImage> glow;
};

class AppIconCache : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<AppIcon>)>;

  static constexpr qint64 kMaxIconBytes = 1024 * 1024;
  static constexpr int kIconPixels = 256;
  static constexpr int kGlowSourcePixels = 48;

  struct Options {
    // Tests only: plain http to 127.0.0.1 is fetched too.
    bool allowLoopbackHttp = false;
    // Each read's time-out (common/qt/transfer_guard.h).
    std::chrono::milliseconds timeout{30000};
  };

  explicit AppIconCache(Options options, QObject* parent = nullptr);
  AppIconCache() : AppIconCache(Options{}) {}
  ~AppIconCache() override;

  // The process's one cache, made on first use.
  static AppIconCache& shared();

  // Every icon read successfully, by address; a look-up here loads nothing.
  const std::map<QUrl, AppIcon>& icons() const { return icons_; }
  std::optional<AppIcon> cached(const QUrl& url) const;
  bool isReading(const QUrl& url) const { return reads_.contains(url); }

  // The icon for the address, reading it when needed: a held icon is handed over at once; requests
  // that overlap share one read and all get its result; a failed read stores nothing, so the next
  // request reads again.
  void icon(const QUrl& url, Done done);

  // Holds an icon the host already has (artwork it ships) under an address, as a read would.
  void store(const QUrl& url, AppIcon icon) { icons_[url] = std::move(icon); }

  // Whether the loader fetches the address at all.
  static bool isFetchable(const QUrl& url, bool allowLoopbackHttp);
  // The icon of downloaded bytes: a thumbnail of at most kIconPixels and the glow of a separate one
  // of at most kGlowSourcePixels; nothing for bytes that are no image or too many.
  static std::optional<AppIcon> decodeIcon(const QByteArray& bytes);
  // The image reduced so that its longer side is at most `maxPixelSize` (never enlarged); a null
  // image for a null image or a size below 1.
  static QImage thumbnail(const QImage& image, int maxPixelSize);
  // A blurred (sigma 6, edges extended), more saturated (1.35) copy of the small icon, its size.
  static QImage makeGlow(const QImage& small);

 private:
  void read(const QUrl& url);
  void finish(const QUrl& url, std::optional<AppIcon> icon);

  Options options_;
  QNetworkAccessManager* network_;
  std::map<QUrl, AppIcon> icons_;
  std::map<QUrl, std::vector<Done>> reads_;
};
