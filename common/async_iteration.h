#pragma once
// Walking a sequence with asynchronous work per element, on one executor (the main queue in the
// app), in continuation-passing style: each body gets its element and a completion to call when it
// has finished, from any thread. Elements are visited strictly one at a time in the sequence's
// order; before each element's body the walk tests the context's cancellation token (after the
// element is taken, so an empty sequence never fails). The walk iterates its own copy of the
// sequence, and every body and final completion runs on the executor. A body that completes at
// once continues the walk in a loop, not by recursion, so long sequences do not grow the stack.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/cancellation.h"
#include "common/executor.h"

// The task a walk belongs to: where it runs and the token that cancels it.
struct QelAsyncContext {
  std::shared_ptr<QelExecutor> executor;
  QelCancellationToken cancellation;
};

// Handed to an asyncForEach body: call it once, with nothing when the body succeeded or with the
// error it failed with. Later calls are ignored.
class QelAsyncDone {
 public:
  explicit QelAsyncDone(std::function<void(std::exception_ptr)> complete)
      : complete_(std::move(complete)) {}
  void operator()(std::exception_ptr error = nullptr) const { complete_(std::move(error)); }

 private:
  std::function<void(std::exception_ptr)> complete_;
};

// Handed to an asyncMap transform: call it once with the value, or fail() with the error.
template <class Result>
class QelAsyncReply {
 public:
  using Outcome = std::variant<Result, std::exception_ptr>;

  explicit QelAsyncReply(std::function<void(Outcome)> complete) : complete_(std::move(complete)) {}
  void operator()(Result value) const {
    complete_(Outcome(std::in_place_index<0>, std::move(value)));
  }
  void fail(std::exception_ptr error) const {
    if (!error)
      error = std::make_exception_ptr(std::logic_error("asyncMap transform failed without an error"));
    complete_(Outcome(std::in_place_index<1>, std::move(error)));
  }

 private:
  std::function<void(Outcome)> complete_;
};

namespace async_iteration_detail {

template <class Sequence>
using ElementOf = std::ranges::range_value_t<Sequence>;

// One walk over its own copy of the sequence. `Outcome` is what a body's completion reports.
template <class Sequence, class Outcome>
class Walk : public std::enable_shared_from_this<Walk<Sequence, Outcome>> {
 public:
  using Element = ElementOf<Sequence>;
  using Complete = std::function<void(Outcome)>;
  // Calls the body with the element and the completion.
  using Invoke = std::function<void(Element&&, Complete)>;
  // Turns an exception the body threw instead of completing into its outcome.
  using FromException = std::function<Outcome(std::exception_ptr)>;
  // Takes a body's outcome; false stops the walk (it has then finished it).
  using Accept = std::function<bool(Outcome&&)>;
  // Finishes the walk when no element is left (false) or on cancellation (true).
  using End = std::function<void(bool cancelled)>;

  Walk(QelAsyncContext context, Sequence sequence, Invoke invoke, FromException fromException,
       Accept accept, End end)
      : context_(std::move(context)),
        sequence_(std::move(sequence)),
        invoke_(std::move(invoke)),
        fromException_(std::move(fromException)),
        accept_(std::move(accept)),
        end_(std::move(end)) {
    if (!context_.executor) throw std::invalid_argument("an asynchronous walk needs an executor");
  }

  void begin() {
    auto self = this->shared_from_this();
    context_.executor->post([self] { self->run(); });
  }

 private:
  struct Call {
    static constexpr int kRunning = 0, kCompleted = 1, kReturned = 2;
    std::atomic<bool> used{false};
    std::atomic<int> phase{kRunning};
    std::optional<Outcome> outcome;
  };

  void run() {
    if (!next_) next_.emplace(std::ranges::begin(*sequence_));
    for (;;) {
      if (*next_ == std::ranges::end(*sequence_)) return finish(false);
      std::optional<Element> element(std::in_place, std::move(**next_));
      ++*next_;
      if (context_.cancellation.isCancelled()) {
        element.reset();  // taken, never passed on
        return finish(true);
      }
      auto call = std::make_shared<Call>();
      Complete complete = [self = this->shared_from_this(), call](Outcome outcome) {
        if (call->used.exchange(true)) return;
        call->outcome.emplace(std::move(outcome));
        // When the body has already returned, the walk waits for this: resume it on the executor.
        if (call->phase.exchange(Call::kCompleted) == Call::kReturned) {
          self->context_.executor->post([self, call] { self->resume(*call); });
        }
      };
      try {
        invoke_(std::move(*element), complete);
      } catch (...) {
        complete(fromException_(std::current_exception()));
      }
      element.reset();
      // Completed while the body ran: go on here instead of recursing.
      if (call->phase.exchange(Call::kReturned) != Call::kCompleted) return;
      if (!accept_(std::move(*call->outcome))) return finish(std::nullopt);
    }
  }

  void resume(Call& call) {
    if (!accept_(std::move(*call.outcome))) return finish(std::nullopt);
    run();
  }

  // Releases the walk's copy, iterator and closures; `cancelled` absent when accept_ has already
  // finished the walk with an error.
  void finish(std::optional<bool> cancelled) {
    next_.reset();
    sequence_.reset();
    invoke_ = nullptr;
    fromException_ = nullptr;
    accept_ = nullptr;
    auto end = std::exchange(end_, nullptr);
    if (cancelled) end(*cancelled);
  }

  QelAsyncContext context_;
  std::optional<Sequence> sequence_;
  std::optional<std::ranges::iterator_t<Sequence>> next_;
  Invoke invoke_;
  FromException fromException_;
  Accept accept_;
  End end_;
};

template <class Sequence, class Outcome, class... Args>
void startWalk(Args&&... args) {
  auto walk = std::make_shared<Walk<Sequence, Outcome>>(std::forward<Args>(args)...);
  walk->begin();
}

}  // namespace async_iteration_detail

// Runs `body(element, QelAsyncDone)` for every element. `completion` gets nothing on success, the
// body's error (the remaining elements are not visited), or QelCancelledError when the context is
// cancelled before an element's body.
template <std::ranges::input_range Sequence, class Body>
void asyncForEach(QelAsyncContext context, Sequence sequence, Body body,
                  std::function<void(std::exception_ptr)> completion) {
  using Element = async_iteration_detail::ElementOf<Sequence>;
  auto finalCompletion = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(completion));
  async_iteration_detail::startWalk<Sequence, std::exception_ptr>(
      std::move(context), std::move(sequence),
      [body = std::move(body)](Element&& element, std::function<void(std::exception_ptr)> done) mutable {
        body(std::move(element), QelAsyncDone(std::move(done)));
      },
      [](std::exception_ptr error) { return error; },
      [finalCompletion](std::exception_ptr&& error) {
        if (!error) return true;
        if (*finalCompletion) (*finalCompletion)(std::move(error));
        return false;
      },
      [finalCompletion](bool cancelled) {
        if (*finalCompletion)
          (*finalCompletion)(cancelled ? std::make_exception_ptr(QelCancelledError()) : nullptr);
      });
}

// Runs `body(element, done)` for every element; the body cannot fail (one that throws counts as
// done). Cancellation makes the walk end early and normally; `completion` runs either way.
template <std::ranges::input_range Sequence, class Body>
void asyncForEachUntilCancelled(QelAsyncContext context, Sequence sequence, Body body,
                                std::function<void()> completion) {
  using Element = async_iteration_detail::ElementOf<Sequence>;
  async_iteration_detail::startWalk<Sequence, std::monostate>(
      std::move(context), std::move(sequence),
      [body = std::move(body)](Element&& element, std::function<void(std::monostate)> done) mutable {
        body(std::move(element), std::function<void()>([done = std::move(done)] { done({}); }));
      },
      [](std::exception_ptr) { return std::monostate{}; },
      [](std::monostate&&) { return true; },
      [completion = std::move(completion)](bool) {
        if (completion) completion();
      });
}

// Runs `transform(element, QelAsyncReply<Result>)` for every element and collects the values in
// element order. `completion` gets (nullptr, values), or (error, {}) with the transform's error or
// QelCancelledError; values collected before a failure are discarded.
template <class Result, std::ranges::input_range Sequence, class Transform>
void asyncMap(QelAsyncContext context, Sequence sequence, Transform transform,
              std::function<void(std::exception_ptr, std::vector<Result>)> completion) {
  using Element = async_iteration_detail::ElementOf<Sequence>;
  using Outcome = typename QelAsyncReply<Result>::Outcome;
  struct Collected {
    std::vector<Result> values;
    std::function<void(std::exception_ptr, std::vector<Result>)> completion;
  };
  auto collected = std::make_shared<Collected>();
  collected->completion = std::move(completion);
  // The count is known up front for sized sequences: one allocation for all values.
  if constexpr (std::ranges::sized_range<Sequence>)
    collected->values.reserve(static_cast<size_t>(std::ranges::size(sequence)));
  async_iteration_detail::startWalk<Sequence, Outcome>(
      std::move(context), std::move(sequence),
      [transform = std::move(transform)](Element&& element, std::function<void(Outcome)> done) mutable {
        transform(std::move(element), QelAsyncReply<Result>(std::move(done)));
      },
      [](std::exception_ptr error) { return Outcome(std::in_place_index<1>, std::move(error)); },
      [collected](Outcome&& outcome) {
        if (outcome.index() == 0) {
          collected->values.push_back(std::move(std::get<0>(outcome)));
          return true;
        }
        std::vector<Result>().swap(collected->values);
        if (collected->completion) collected->completion(std::get<1>(std::move(outcome)), {});
        return false;
      },
      [collected](bool cancelled) {
        if (!collected->completion) return;
        if (cancelled) {
          std::vector<Result>().swap(collected->values);
          collected->completion(std::make_exception_ptr(QelCancelledError()), {});
        } else {
          collected->completion(nullptr, std::move(collected->values));
        }
      });
}

// asyncForEach over the elements of a set, in the set's own iteration order, each exactly once.
template <std::ranges::input_range Set, class Body>
void asyncForEachOfSet(QelAsyncContext context, const Set& set, Body body,
                       std::function<void(std::exception_ptr)> completion) {
  std::vector<async_iteration_detail::ElementOf<Set>> elements(std::ranges::begin(set),
                                                               std::ranges::end(set));
  asyncForEach(std::move(context), std::move(elements), std::move(body), std::move(completion));
}
