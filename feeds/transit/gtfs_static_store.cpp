/*
 * Downloads GTFS archives, parses them into static names and keeps the result per URL in memory
 * and, when there is a folder, as JSON on disk. download() queues the work onto one lazily started
 * thread, where a Download object streams the body to a temporary file, parses it and saves the
 * names before reporting success. Names already held supply the validators for a conditional
 * request, so a 304 answer renews them without a new body. names() and save() share the in-memory
 * map under cacheMutex_, while threadMutex_ guards the creation and teardown of the thread.
 */
#include "feeds/transit/gtfs_static_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "common/json_value.h"
#include "common/qt/network_path.h"
#include "common/qt/reply_cut_short.h"
#include "common/qt/transfer_guard.h"
#include "feeds/transit/decoders/zip_reader.h"
#include "sources/http_poll_reader.h"

namespace gtfs_static_store_detail {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// What Qt buffers of a reply before the store writes it out.
constexpr qint64 kReplyBufferBytes = 1024 * 1024;

// Gives nothing when the platform has no cache location or it can't be created; the store then
// keeps names in memory only. The GTFS subfolder itself is made later, by save().
std::optional<std::string> cacheFolder() {
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (caches.isEmpty() || !QDir().mkpath(caches)) return std::nullopt;
  return QDir(caches).filePath(QStringLiteral("GTFS")).toStdString();
}

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Header values are Latin-1 on the wire; the record keeps them as UTF-8 text.
std::optional<std::string> headerText(const QNetworkReply& reply, const char* name) {
  if (!reply.hasRawHeader(name)) return std::nullopt;
  return QString::fromLatin1(reply.rawHeader(name)).toStdString();
}

// A stored validator goes back out only when it cannot break the request's framing.
std::optional<QByteArray> headerValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Latin-1 reverses the conversion in headerText(), so the server gets back the bytes it sent.
  const QByteArray bytes = QString::fromStdString(*text).toLatin1();
  for (const char c : bytes)
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
  return bytes;
}

}  // namespace gtfs_static_store_detail

using namespace gtfs_static_store_detail;

// Rethrows the stored exception to recover its type. The specific handlers must stay ahead of
// std::exception, which would otherwise catch a ZipError too. Without an error the text is empty.
std::string QelGtfsStaticStore::Outcome::errorDescription() const {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const QelGtfsStaticError& e) {
    return e.description();
  } catch (const QelZipReader::ZipError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

// One download on the store's thread: the reply, the temporary file its body goes to, and what the
// outcome needs. Deleted with the store's context when the store goes.
struct QelGtfsStaticStore::Download : QObject {
  Download(QelGtfsStaticStore& store, std::string url, bool allowsExpensive, Completion done, QObject* parent)
      : QObject(parent), store(store), url(std::move(url)), allowsExpensive(allowsExpensive), done(std::move(done)) {}

  void begin(QNetworkAccessManager& network);
  void readBody();
  void finish();
  // The outcome goes to the completion, and the download ends (its temporary file with it).
  void end(Outcome outcome);
  void fail(std::exception_ptr error) { end(Outcome{nullptr, std::move(error)}); }

  // A plain reference is enough because the store's destructor deletes its downloads before the
  // store's members go.
  QelGtfsStaticStore& store;
  const std::string url;
  const bool allowsExpensive;
  const Completion done;
  // The names whose validators were sent, kept so that a 304 renews exactly those, whatever the
  // cache holds by then.
  Names previous;
  QTemporaryFile file;
  // The reply belongs to the network manager; this pointer clears itself when the reply is
  // deleted.
  QPointer<QNetworkReply> reply;
  // Body bytes read so far, for the size limit and the check for a cut-off reply.
  int64_t received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  bool timedOut = false;
  bool ended = false;
};

// Each check that fails ends the download before any request is sent. The temporary file is opened
// before the request, so readBody() can write from the first chunk.
void QelGtfsStaticStore::Download::begin(QNetworkAccessManager& network) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  const bool allowed = parsed.isValid() && !parsed.scheme().isEmpty() &&
                       (scheme == QLatin1String("https") ||
                        (store.allowsLoopbackHttp_ && scheme == QLatin1String("http") && isLoopback(parsed.host())));
  if (!allowed) {
    fail(std::make_exception_ptr(QelUrlError(QelUrlError::Code::badURL, "The address is not an https URL")));
    return;
  }
  const QelNetworkPathSnapshot path = store.path_->snapshot();
  // The path is looked at once, here; a network that becomes metered during the transfer is not
  // noticed by this check.
  if (!allowsExpensive && (path.isExpensive || path.isConstrained)) {
    fail(std::make_exception_ptr(QelUrlError(QelUrlError::Code::notConnectedToInternet,
                                             "Not downloaded over a metered or low-data network")));
    return;
  }
  if (!file.open()) {
    fail(std::make_exception_ptr(FileError("Couldn't make a temporary file")));
    return;
  }

  QNetworkRequest request(parsed);
  // Qt's own cache is bypassed both ways, since the validators set below do the revalidation
  // against the store's names.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  previous = store.names(url);
  if (previous) {
    if (const auto etag = headerValue(previous->etag)) request.setRawHeader("If-None-Match", *etag);
    if (const auto modified = headerValue(previous->lastModified)) request.setRawHeader("If-Modified-Since", *modified);
  }
  reply = network.get(request);
  // Bounds what Qt holds in memory; the rest of the body waits until readBody() has drained the
  // buffer to the file.
  reply->setReadBufferSize(kReplyBufferBytes);
  // The callback only records the timeout; finish() turns the flag into the error.
  qelGuardTransfer(*reply, std::chrono::milliseconds(store.timeoutMs_), [this] { timedOut = true; });
  QObject::connect(reply, &QNetworkReply::readyRead, this, [this] { readBody(); });
  QObject::connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
}

void QelGtfsStaticStore::Download::readBody() {
  if (!reply || tooLarge || writeFailed) return;
  for (;;) {
    const QByteArray chunk = reply->read(kReplyBufferBytes);
    if (chunk.isEmpty()) return;
    received += chunk.size();
    // A body of exactly kMaxArchiveBytes passes; one more byte ends the transfer, before that
    // chunk is written.
    if (received > kMaxArchiveBytes) {
      // The flag must be set before abort(), which emits finished at once and so runs finish()
      // inside this call. The flag gives finish() the real reason, where the cancelled reply would
      // otherwise count as a timeout, and makes the nested readBody() return immediately.
      tooLarge = true;
      reply->abort();
      return;
    }
    if (file.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
      return;
    }
  }
}

void QelGtfsStaticStore::Download::finish() {
  if (!reply || ended) return;
  // Picks up bytes still buffered when the reply finished, before any size or status is judged.
  readBody();
  QNetworkReply& r = *reply;
  r.deleteLater();
  // Both causes the download brought about itself are tested ahead of the reply's error, which
  // would only say that it was cancelled.
  if (tooLarge) {
    fail(std::make_exception_ptr(
        QelUrlError(QelUrlError::Code::transport, QelHttpPollReader::bodyTooLargeText(kMaxArchiveBytes))));
    return;
  }
  if (writeFailed) {
    fail(std::make_exception_ptr(FileError("Couldn't write the downloaded file")));
    return;
  }
  const QVariant statusAttribute = r.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = r.error();
  // Errors below 200 are the transport's; the others come with a status that explains them.
  if (error != QNetworkReply::NoError && int(error) < 200) {
    const bool timedOut = this->timedOut || error == QNetworkReply::TimeoutError ||
                          error == QNetworkReply::OperationCanceledError;
    fail(std::make_exception_ptr(timedOut ? QelUrlError(QelUrlError::Code::timedOut, "The request timed out.")
                                          : QelUrlError(QelUrlError::Code::transport, r.errorString().toStdString())));
    return;
  }
  if (!statusAttribute.isValid()) {
    fail(std::make_exception_ptr(
        QelUrlError(QelUrlError::Code::badServerResponse, "The server's answer is not an HTTP response")));
    return;
  }
  if (qelReplyCutShort(r, received)) {
    fail(std::make_exception_ptr(
        QelUrlError(QelUrlError::Code::transport, "The connection closed before the whole file arrived.")));
    return;
  }
  const int status = statusAttribute.toInt();
  const QelDate now = store.clock_->now();
  try {
    // The server confirmed the names held. They are copied, not changed in place, because other
    // threads may be reading the shared object; only the download time differs. A 304 without
    // previous names falls through and becomes an HTTP error.
    if (status == 304 && previous) {
      auto renewed = std::make_shared<QelGtfsStaticNames>(*previous);
      renewed->downloaded = now;
      store.save(renewed);
      end(Outcome{std::move(renewed), nullptr});
      return;
    }
    if (status < 200 || status > 299) throw QelGtfsStaticError::http(status);
    // Pushes QFile's buffered writes to disk, so that the mapping below sees the whole body.
    if (!file.flush()) throw FileError("Couldn't write the downloaded file");
    std::string_view bytes;
    const qint64 size = file.size();
    // Mapping spares a copy of the archive in memory. If it fails, the file is read from the start
    // instead; an empty body leaves the view empty for parse() to judge.
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    // Declared outside the branch because the view may point into it until parse() is done.
    QByteArray read;
    if (mapped) {
      bytes = std::string_view(reinterpret_cast<const char*>(mapped), size_t(size));
    } else if (size > 0) {
      if (!file.seek(0)) throw FileError("Couldn't read the downloaded file");
      read = file.readAll();
      bytes = std::string_view(read.constData(), size_t(read.size()));
    }
    // The two response headers are stored with the names and become the validators of the next
    // request.
    auto names = std::make_shared<QelGtfsStaticNames>(QelGtfsStaticNames::parse(
        bytes, url, now, headerText(r, "ETag"), headerText(r, "Last-Modified")));
    if (mapped) file.unmap(mapped);
    // Saving comes first, so a successful outcome means the names are cached and, if there is a
    // folder, written.
    store.save(names);
    end(Outcome{std::move(names), nullptr});
  } catch (...) {
    fail(std::current_exception());
  }
}

// Runs the completion at most once, on the store's thread. Deletion is deferred because finish()
// and readBody() may still be on the stack.
void QelGtfsStaticStore::Download::end(Outcome outcome) {
  if (ended) return;
  ended = true;
  if (done) done(outcome);
  deleteLater();
}

const std::shared_ptr<QelGtfsStaticStore>& QelGtfsStaticStore::shared() {
  // Kept for the life of the process, never destroyed: downloads in flight at exit just end.
  static const auto* store = new std::shared_ptr<QelGtfsStaticStore>(std::make_shared<QelGtfsStaticStore>());
  return *store;
}

QelGtfsStaticStore::QelGtfsStaticStore() : QelGtfsStaticStore(Options{}) {}

QelGtfsStaticStore::QelGtfsStaticStore(Options options)
    : path_(options.path ? std::move(options.path) : QelNetworkPath::shared()),
      clock_(options.clock ? std::move(options.clock) : QelSystemClock::shared()),
      allowsLoopbackHttp_(options.allowsLoopbackHttp),
      timeoutMs_(options.timeoutMs) {
  // No folder option means the platform's cache folder, an empty one means memory only, and any
  // other is used as given.
  if (!options.folder) {
    folder_ = cacheFolder();
  } else if (!options.folder->empty()) {
    folder_ = std::move(options.folder);
  }
}

// Must not run on the store's own thread, for example from a completion: the blocking call below
// would wait for itself. Without a thread no download was ever queued, so nothing needs ending.
QelGtfsStaticStore::~QelGtfsStaticStore() {
  std::lock_guard lock(threadMutex_);
  if (!thread_) return;
  // Downloads first, then the network with its replies, on their own thread: no completion runs
  // after this.
  QMetaObject::invokeMethod(
      context_,
      [context = context_] {
        // A copy of the list, since each deletion removes a child from the original.
        const QObjectList children = context->children();
        for (QObject* child : children)
          if (dynamic_cast<Download*>(child)) delete child;
        qDeleteAll(context->children());
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  // The thread has ended by now, so its object can be deleted from here.
  delete context_;
  delete thread_;
}

// The first caller starts the thread. The context object has no parent, as moveToThread()
// requires, and is moved before the thread runs.
QObject* QelGtfsStaticStore::context() {
  std::lock_guard lock(threadMutex_);
  if (!thread_) {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("QelGtfsStaticStore"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
  }
  return context_;
}

// Always queued, so the completion never runs inside this call, not even for a bad URL.
void QelGtfsStaticStore::download(const std::string& url, bool allowsExpensiveNetworkAccess, Completion done) {
  QObject* target = context();
  QMetaObject::invokeMethod(
      target,
      [this, target, url, allowsExpensiveNetworkAccess, done = std::move(done)]() mutable {
        // The manager is made inside the queued call because it must live on the thread that uses
        // it. Later downloads find and reuse it.
        auto* network = target->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
        if (!network) {
          network = new QNetworkAccessManager(target);
          // An https feed must not be followed to plain http.
          network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        // Being a child of the context is what lets the destructor find downloads in flight.
        auto* download = new Download(*this, url, allowsExpensiveNetworkAccess, std::move(done), target);
        download->begin(*network);
      },
      Qt::QueuedConnection);
}

// Looks in memory, then on disk, and remembers what it decoded. The lock is not held while the
// file is read, so two callers may both read it. A missing or undecodable file gives null and
// isn't remembered, so the next call tries again.
QelGtfsStaticStore::Names QelGtfsStaticStore::names(const std::string& url) const {
  {
    std::lock_guard lock(cacheMutex_);
    const auto found = cache_.find(url);
    if (found != cache_.end()) return found->second;
  }
  const auto path = filePath(url);
  if (!path) return nullptr;
  QFile file(QString::fromStdString(*path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  auto decoded = QelGtfsStaticNames::fromJsonText(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!decoded) return nullptr;
  Names names = std::make_shared<const QelGtfsStaticNames>(std::move(*decoded));
  std::lock_guard lock(cacheMutex_);
  cache_.insert_or_assign(url, names);
  return names;
}

// Publishes to memory first, then writes the file if there is a folder. Throws FileError when the
// folder or file can't be written.
void QelGtfsStaticStore::save(Names names) {
  if (!names) return;
  {
    std::lock_guard lock(cacheMutex_);
    cache_.insert_or_assign(names->url, names);
  }
  const auto path = filePath(names->url);
  if (!path) return;
  const QString file = QString::fromStdString(*path);
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) throw FileError("Couldn't create the folder " + *folder_);
  const std::string json = names->jsonText();
  // QSaveFile writes aside and replaces the target only in commit(), so a failed or short write
  // leaves the earlier file intact.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(json.data(), qint64(json.size())) != qint64(json.size()) ||
      !out.commit())
    throw FileError("Couldn't write " + *path);
}

std::optional<std::string> QelGtfsStaticStore::filePath(const std::string& url) const {
  if (!folder_) return std::nullopt;
  return QDir(QString::fromStdString(*folder_)).filePath(QString::fromStdString(fileName(url))).toStdString();
}

// Names the file by the FNV-1a hash of the URL's bytes, which gives a fixed length and no
// characters unfit for a path. Changing the hash would leave files already saved unfound. An empty
// URL skips the loop and gives "cbf29ce484222325.json".
std::string QelGtfsStaticStore::fileName(std::string_view url) {
  uint64_t hash = kFnvOffsetBasis;
  for (const char c : url) {
    // The cast stops sign extension: where char is signed, byte 0xE9 would otherwise flip the
    // upper 56 bits too and change the name between platforms.
    hash ^= uint64_t(static_cast<unsigned char>(c));
    hash *= kFnvPrime;
  }
  char name[32];
  // Padded to 16 digits, so the name takes 21 characters and fits the buffer with its terminator.
  std::snprintf(name, sizeof name, "%016" PRIx64 ".json", hash);
  return name;
}
