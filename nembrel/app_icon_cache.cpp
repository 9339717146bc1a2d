/*
 * Fetches app icons over the network, decodes them on a pool thread, adds a blurred glow and keeps
 * the results in memory by URL. A request goes from icon() to read(), then to decodeIcon() on the
 * worker, and back to finish() on the main thread, which answers the waiting callers. The maps of
 * icons and running reads are used without a lock, so they must be touched only on the main
 * thread. Failures are not kept, so a later request tries again.
 */
#include "nembrel/app_icon_cache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/qt/transfer_guard.h"
#include "nembrel/our_app_actions.h"

AppIconCache::AppIconCache(Options options, QObject* parent)
    : QObject(parent), options_(options), network_(new QNetworkAccessManager(this)) {
  // Follows redirects from http to http or https, but not from https down to http.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

AppIconCache::~AppIconCache() = default;

AppIconCache& AppIconCache::shared() {
  // Lives until the process ends, like the icons it holds.
  static AppIconCache* const instance = new AppIconCache(Options{});
  return *instance;
}

// Starts no read; nothing may mean not asked for yet, still loading or failed.
std::optional<AppIcon> AppIconCache::cached(const QUrl& url) const {
  const auto found = icons_.find(url);
  if (found == icons_.end()) return std::nullopt;
  return found->second;
}

bool AppIconCache::isFetchable(const QUrl& url, bool allowLoopbackHttp) {
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return allowLoopbackHttp && scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

// A cached icon is answered before this returns, any other one later, so callers must cope with
// both. An empty done is allowed and simply fills the cache.
void AppIconCache::icon(const QUrl& url, Done done) {
  if (const auto found = icons_.find(url); found != icons_.end()) {
    if (done) done(found->second);
    return;
  }
  // Only the first request for a URL starts a read. A second one made before the answer finds the
  // entry, joins its list and is served by the same download.
  auto [entry, started] = reads_.try_emplace(url);
  if (done) entry->second.push_back(std::move(done));
  if (started) read(url);
}

void AppIconCache::read(const QUrl& url) {
  if (!isFetchable(url, options_.allowLoopbackHttp)) {
    // Refused without any I/O; answered after this call returns, like every read.
    QMetaObject::invokeMethod(this, [this, url] { finish(url, std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_->get(request);
  // A time-out gives no icon, like any other failure.
  qelGuardTransfer(*reply, options_.timeout, nullptr);
  auto tooLarge = std::make_shared<bool>(false);
  // The flag is set before abort(), because abort() can emit finished() before it returns and that
  // handler reads the flag.
  const auto refuse = [reply, tooLarge] {
    *tooLarge = true;
    reply->abort();
  };
  // Stops an oversized icon as soon as its headers announce it, before the body is transferred.
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxIconBytes) refuse();
  });
  // Catches a body that is too large although its length was missing or understated.
  connect(reply, &QNetworkReply::downloadProgress, reply, [refuse](qint64 received, qint64) {
    if (received > kMaxIconBytes) refuse();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, tooLarge] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The address is checked again after redirects, since a loopback http address may lead to a
    // plain http host elsewhere, which the redirect policy allows.
    if (*tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
        !isFetchable(reply->url(), options_.allowLoopbackHttp))
      return finish(url, std::nullopt);
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > kMaxIconBytes) return finish(url, std::nullopt);
    // Decoding and the glow leave the main thread; the answer comes back to it, and is dropped when
    // the cache has gone meanwhile.
    QPointer<AppIconCache> self(this);
    QThreadPool::globalInstance()->start([self, url, bytes] {
      auto icon = decodeIcon(bytes);
      // Posted to the application object because the cache may be destroyed while the worker runs.
      // The worker only carries self along; it is tested and used back on the main thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, url, icon = std::move(icon)] {
            if (self) self->finish(url, icon);
          },
          Qt::QueuedConnection);
    });
  });
}

void AppIconCache::finish(const QUrl& url, std::optional<AppIcon> icon) {
  const auto entry = reads_.find(url);
  if (entry == reads_.end()) return;
  // The list is moved out and its entry erased before any callback runs. A callback may then ask
  // for the same URL again: after a success it gets the cached icon, after a failure it starts a
  // new read.
  std::vector<Done> waiting = std::move(entry->second);
  reads_.erase(entry);
  if (icon) icons_[url] = *icon;
  for (Done& done : waiting) done(icon);
}

std::optional<AppIcon> AppIconCache::decodeIcon(const QByteArray& bytes) {
  if (bytes.size() > kMaxIconBytes) return std::nullopt;
  const QImage full = OurApps::decodeArtwork(bytes);
  const QImage image = thumbnail(full, kIconPixels);
  if (image.isNull()) return std::nullopt;
  AppIcon icon{image, std::nullopt};
  // The glow is optional: if it cannot be made, the icon is still returned without one.
  if (const QImage small = thumbnail(full, kGlowSourcePixels); !small.isNull())
    if (QImage glow = makeGlow(small); !glow.isNull()) icon.glow = std::move(glow);
  return icon;
}

QImage AppIconCache::thumbnail(const QImage& image, int maxPixelSize) {
  if (image.isNull() || maxPixelSize < 1) return {};
  QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Never enlarges. With a limit of 64, a 256 by 128 image becomes 64 by 32, while one of 40 by 20
  // keeps its size and only changes format.
  if (std::max(image.width(), image.height()) <= maxPixelSize) return converted;
  return converted.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

namespace {

// One pass of a Gaussian blur along rows (or, transposed, columns), the edge pixels extended.
void blurPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, bool rows,
              const std::vector<float>& kernel) {
  const int radius = int(kernel.size() / 2);
  const int length = rows ? width : height;
  const int lines = rows ? height : width;
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < length; ++i) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = -radius; k <= radius; ++k) {
        // Positions outside the line read its end pixel, so borders do not fade towards black. The
        // output must be a separate buffer, since later sums still need the unblurred neighbours.
        const int j = std::clamp(i + k, 0, length - 1);
        const int x = rows ? j : line;
        const int y = rows ? line : j;
        const float weight = kernel[size_t(k + radius)];
        for (int c = 0; c < 4; ++c) sum[c] += weight * in[size_t((y * width + x) * 4 + c)];
      }
      const int x = rows ? i : line;
      const int y = rows ? line : i;
      for (int c = 0; c < 4; ++c) out[size_t((y * width + x) * 4 + c)] = sum[c];
    }
  }
}

}  // namespace

QImage AppIconCache::makeGlow(const QImage& small) {
  if (small.isNull()) return {};
  // Premultiplied colours keep transparent pixels from bleeding their hidden colour into the blur.
  const QImage source = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = source.width();
  const int height = source.height();
  constexpr double sigma = 6.0;
  constexpr int radius = 18;  // three sigmas
  std::vector<float> kernel(2 * radius + 1);
  float total = 0;
  for (int k = -radius; k <= radius; ++k) total += kernel[size_t(k + radius)] = float(std::exp(-k * k / (2 * sigma * sigma)));
  // The 37 weights are scaled to add up to 1, so an evenly coloured area keeps its brightness.
  for (float& weight : kernel) weight /= total;

  std::vector<float> pixels(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      float* p = &pixels[size_t((y * width + x) * 4)];
      p[0] = float(qRed(line[x]));
      p[1] = float(qGreen(line[x]));
      p[2] = float(qBlue(line[x]));
      p[3] = float(qAlpha(line[x]));
    }
  }
  std::vector<float> across(pixels.size());
  // A Gaussian splits into a row pass and a column pass, which takes 2 times 37 samples per pixel
  // instead of 37 times 37.
  blurPass(pixels, across, width, height, true, kernel);
  blurPass(across, pixels, width, height, false, kernel);

  // More colour: each pixel moved away from its own grey by the saturation factor.
  constexpr float saturation = 1.35f;
  QImage glow(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const float* p = &pixels[size_t((y * width + x) * 4)];
      const float alpha = std::clamp(p[3], 0.0f, 255.0f);
      const float grey = 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
      int channel[3];
      // An opaque pixel of 200, 100, 50 has a grey of about 117.6 and becomes 229, 94, 26. The
      // upper limit is alpha because a premultiplied channel must not exceed it: at alpha 200,
      // that red would stop at 200.
      for (int c = 0; c < 3; ++c)
        channel[c] = int(std::lround(std::clamp(grey + saturation * (p[c] - grey), 0.0f, alpha)));
      line[x] = qRgba(channel[0], channel[1], channel[2], int(std::lround(alpha)));
    }
  }
  return glow;
}
