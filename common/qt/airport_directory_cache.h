#pragma once
// The process-wide loading of the airport directory: read once in the background, shared by every
// caller. Callers that ask while a load runs join it; a failed load is not remembered, so the next
// call tries again. A loaded directory stays for the rest of the process.

#include <functional>
#include <memory>
#include <vector>

#include "common/airport_directory.h"

class QObject;

class QelAirportDirectoryCache {
 public:
  using Directory = std::shared_ptr<const QelAirportDirectory>;
  // Reads the directory; runs on a worker thread. nullptr means the load failed.
  using Reader = std::function<Directory()>;
  using Completion = std::function<void(Directory)>;

  // The process's one cache over the shipped resource. Main thread only.
  static QelAirportDirectoryCache& shared();

  explicit QelAirportDirectoryCache(Reader reader = &QelAirportDirectory::readResource);
  ~QelAirportDirectoryCache();
  QelAirportDirectoryCache(const QelAirportDirectoryCache&) = delete;
  QelAirportDirectoryCache& operator=(const QelAirportDirectoryCache&) = delete;

  // Main thread (a QCoreApplication must exist). Delivers the directory, or nullptr when reading
  // or parsing failed, to `done` on the main thread, always later, never from inside load().
  void load(Completion done);
  // As above; nothing is delivered once `context` is destroyed.
  void load(QObject* context, Completion done);

  // The loaded directory, or nullptr before a load has succeeded.
  Directory directory() const;
  bool isLoading() const;

 private:
  struct State;
  Reader reader_;
  // Touched only on the main thread; the worker holds it weakly, so a result that arrives after
  // the cache is gone is dropped.
  std::shared_ptr<State> state_;
};
