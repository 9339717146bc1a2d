/*
 * Reads the directory on a pool thread and hands the result to callers on the main queue, keeping
 * it for later calls. State has no lock and the posted result changes it there, so load(),
 * directory() and isLoading() belong on the main thread too. An empty result reaches the waiting
 * callers but is not kept, so the next load() reads again.
 */
#include "common/qt/airport_directory_cache.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <utility>

#include "common/qt/main_queue.h"

struct QelAirportDirectoryCache::State {
  Directory directory;
  bool loading = false;
  std::vector<Completion> waiting;
};

QelAirportDirectoryCache& QelAirportDirectoryCache::shared() {
  static QelAirportDirectoryCache instance;
  return instance;
}

QelAirportDirectoryCache::QelAirportDirectoryCache(Reader reader)
    : reader_(std::move(reader)), state_(std::make_shared<State>()) {}

QelAirportDirectoryCache::~QelAirportDirectoryCache() = default;

void QelAirportDirectoryCache::load(Completion done) {
  if (state_->directory) {
    // Posted even when the directory is at hand, so done does not run inside load().
    qelPostToMain([directory = state_->directory, done = std::move(done)] { done(directory); });
    return;
  }
  state_->waiting.push_back(std::move(done));
  if (state_->loading) return;  // joins the load that runs

  state_->loading = true;
  QThreadPool::globalInstance()->start(
      [reader = reader_, weakState = std::weak_ptr<State>(state_)]() mutable {
        Directory result = reader();
        qelPostToMain([weakState = std::move(weakState), result = std::move(result)] {
          const std::shared_ptr<State> state = weakState.lock();
          if (!state) return;
          state->loading = false;
          if (result) state->directory = result;
          // Completions may call load() again; they see the finished state.
          std::vector<Completion> waiting = std::exchange(state->waiting, {});
          // Iterates over the list moved out above, because a completion that calls load() after
          // an empty result appends to state->waiting.
          for (Completion& done : waiting) done(result);
        });
      });
}

void QelAirportDirectoryCache::load(QObject* context, Completion done) {
  load([guard = QPointer<QObject>(context), done = std::move(done)](Directory directory) {
    // Tested at delivery: a context that was null or has been deleted since means done is not
    // called.
    if (guard) done(std::move(directory));
  });
}

QelAirportDirectoryCache::Directory QelAirportDirectoryCache::directory() const {
  return state_->directory;
}

bool QelAirportDirectoryCache::isLoading() const { return state_->loading; }
