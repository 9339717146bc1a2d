#pragma once
// The hand-over from a reader's thread to the main (GUI) thread that every feed reader uses for its
// callbacks. Work posted here runs on the main thread in posting order. It never drops work and never
// grows without bound: once more than `bound` values (a work is one, a run as many as it carries),
// or more than `byteBound` bytes by the posters' own estimates, wait, the post() that passed the
// bound blocks the reader's thread until the main thread has run them down below half of both
// bounds. A blocked reader reads nothing from its socket, so TCP flow control
// holds the peer back. With a gate (handoff_gate.h), the main thread stops running items while the
// gate is closed, and the same bounds hold the reader back.
//
// A feed reader starts and stops it through QelReaderLifecycle (reader_lifecycle.h), which keeps
// the one safe order: stop() here FIRST (it wakes a reader blocked in post()), then the byte
// source's stop, which waits for the reader's thread. In the other order a reader blocked here
// while the main thread waits for it would never wake.
// Once stop() has returned nothing more runs, also what was posted before; post() then drops work
// until start() arms the hand-over again. A start() right after the stop, even from inside the
// run that stop() cut short, arms it only for work posted after the start.

#include <cstddef>
#include <functional>
#include <memory>

#include "common/executor.h"
#include "sources/handoff_gate.h"

class QelMainThreadHandoff {
 public:
  static constexpr size_t kDefaultBound = 8192;
  // Lines may be up to 2 MiB long: a few of those must not each hold a slot of a queue that is
  // sized for 8192 ordinary ones.
  static constexpr size_t kDefaultByteBound = size_t(16) << 20;

  // `mainThread` defaults to the Qt main thread (QelMainQueue); tests pass an executor they drive.
  // `gate` null: the main thread never pauses. A new hand-over is armed.
  explicit QelMainThreadHandoff(size_t bound = kDefaultBound,
                                std::shared_ptr<QelExecutor> mainThread = nullptr,
                                std::shared_ptr<QelHandoffGate> gate = nullptr,
                                size_t byteBound = kDefaultByteBound);
  // Stops (see stop()).
  ~QelMainThreadHandoff();

  QelMainThreadHandoff(const QelMainThreadHandoff&) = delete;
  QelMainThreadHandoff& operator=(const QelMainThreadHandoff&) = delete;

  // Queues `work` for the main thread behind everything posted before; `bytes` is what the work
  // holds, as the poster estimates it (the length of the line it was decoded from will do).
  // Called from the reader's thread; blocks while the main thread lags (see above). Called on the
  // main thread itself it never blocks (that would wait for itself). False, and the work dropped,
  // when stopped.
  bool post(std::function<void()> work, size_t bytes = 0);

  // Queues a run of `count` values (`count` at least 1) handed over in one piece: each call of
  // `next` handles the next value and answers whether more remain. The main thread runs a run's
  // values as it would the same number of separate works: the bounds and pendingCount() count
  // them, and between two of them it stops when the gate closes, when the hand-over stops or when
  // its turn is over, and later goes on with the rest before anything posted after the run.
  // `bytes` is what the whole run holds. Otherwise as post().
  bool postRun(std::function<bool()> next, size_t bytes, size_t count);

  // Arms the hand-over again after stop(), for work posted from now on.
  void start();
  // Drops what waits, wakes a blocked post() and returns when no posted work runs any more: called
  // off the main thread it waits for work the main thread is running right now; called from such
  // work it returns at once.
  void stop();

  // Values posted and not yet handled on the main thread (a work is one value), and the bytes of
  // those not yet begun.
  size_t pendingCount() const;
  size_t pendingBytes() const;
  // Whether a post() waits for the main thread right now (the reader is held).
  bool holdsAPoster() const;
  size_t bound() const;
  size_t byteBound() const;

 private:
  struct State;
  bool enqueue(std::function<void()> work, std::function<bool()> next, size_t bytes, size_t count);

  std::shared_ptr<State> state_;
};
