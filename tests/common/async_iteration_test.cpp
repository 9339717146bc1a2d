/*
 * Drives the asynchronous walks over vectors, lists, sets and ranges, in which a body receives an
 * element and a completion to call when it is done. The walk goes on to the next element once that
 * completion is called, and ends with a final completion that carries an error or null. With the
 * inline executor the outcome can be checked as soon as the call returns; with the manual one,
 * work waits for runAll(), which lets a test cancel or change things in between. WalkOutcome
 * records how a walk ended and flags a second ending.
 */
#include <gtest/gtest.h>

#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/async_iteration.h"
#include "common/executor.h"
#include "common/serial_queue.h"

namespace async_iteration_test {

// How a walk ended, as its final completion reported it.
struct WalkOutcome {
  bool finished = false;
  // Null after success, but also before the walk has ended, so it means something only together
  // with finished.
  std::exception_ptr error;

  bool cancelled() const { return is<QelCancelledError>(); }
  // Matches E and types derived from it by throwing the stored error again. A null error is turned
  // away first, because rethrowing null is undefined.
  template <class E>
  bool is() const {
    if (!error) return false;
    try {
      std::rethrow_exception(error);
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  // The returned function keeps a pointer to this object, so the outcome must stay in place until
  // the walk has ended. Double completion is caught through the finished flag.
  std::function<void(std::exception_ptr)> recorder() {
    return [this](std::exception_ptr e) {
      EXPECT_FALSE(finished) << "completed twice";
      finished = true;
      error = std::move(e);
    };
  }
};

std::exception_ptr failure(const std::string& what) {
  return std::make_exception_ptr(std::runtime_error(what));
}

// Needs a non-null error derived from std::exception; an exception of another type escapes to the
// caller.
std::string messageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

QelAsyncContext inlineContext() { return {std::make_shared<QelInlineExecutor>(), {}}; }

}  // namespace async_iteration_test

using async_iteration_test::WalkOutcome;

TEST(AsyncIteration, EmptySequenceFinishesWithoutBodyEvenWhenCancelled) {
  auto context = async_iteration_test::inlineContext();
  // Cancelled up front on purpose: with no element to take, the walks must still end without an
  // error.
  context.cancellation.cancel();
  int bodies = 0;
  auto body = [&](int, QelAsyncDone done) { ++bodies; done(); };

  WalkOutcome each, ofSet;
  asyncForEach(context, std::vector<int>{}, body, each.recorder());
  asyncForEachOfSet(context, std::set<int>{}, body, ofSet.recorder());
  bool untilCancelledDone = false;
  asyncForEachUntilCancelled(context, std::list<int>{}, [&](int, std::function<void()> done) { ++bodies; done(); },
                             [&] { untilCancelledDone = true; });
  // Stays unset until the completion runs, so an empty result can be told from no result.
  std::optional<std::vector<std::string>> mapped;
  asyncMap<std::string>(context, std::vector<int>{},
                        [&](int, QelAsyncReply<std::string> reply) { ++bodies; reply("x"); },
                        [&](std::exception_ptr error, std::vector<std::string> values) {
                          EXPECT_FALSE(error);
                          mapped = std::move(values);
                        });
  EXPECT_EQ(bodies, 0);
  EXPECT_TRUE(each.finished && !each.error);
  EXPECT_TRUE(ofSet.finished && !ofSet.error);
  EXPECT_TRUE(untilCancelledDone);
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->empty());
}

TEST(AsyncIteration, TaskCancelledBeforeTheWalkRunsNoBody) {
  auto context = async_iteration_test::inlineContext();
  context.cancellation.cancel();
  int bodies = 0;
  auto body = [&](int, QelAsyncDone done) { ++bodies; done(); };
  WalkOutcome each, ofSet, map;
  // Here an element is waiting, so the same early cancellation that an empty walk ignores must be
  // reported as an error.
  asyncForEach(context, std::vector<int>{1, 2}, body, each.recorder());
  asyncForEachOfSet(context, std::unordered_set<int>{1, 2}, body, ofSet.recorder());
  asyncMap<int>(context, std::vector<int>{1, 2}, [&](int v, QelAsyncReply<int> reply) { ++bodies; reply(v); },
                [&](std::exception_ptr error, std::vector<int> values) {
                  EXPECT_TRUE(values.empty());
                  map.recorder()(error);
                });
  // This completion takes no error, so it runs the same way for a cancelled walk as for one that
  // reached its end.
  bool untilCancelledDone = false;
  asyncForEachUntilCancelled(context, std::vector<int>{1, 2}, [&](int, std::function<void()> done) { ++bodies; done(); },
                             [&] { untilCancelledDone = true; });
  EXPECT_EQ(bodies, 0);
  EXPECT_TRUE(each.cancelled());
  EXPECT_TRUE(ofSet.cancelled());
  EXPECT_TRUE(map.cancelled());
  EXPECT_TRUE(untilCancelledDone);
}

TEST(AsyncIteration, CancellationDuringABodyStopsBeforeTheNextElementOnly) {
  // The walk's executor is driven by hand; each body finishes later, after the test has had a
  // chance to cancel.
  const struct {
    // With 1, the body of element 20 cancels when visited reaches size 2. That body may still
    // finish, but 30 is not taken, which gives {10, 20} and a cancellation error. With 2, nothing
    // is left to take, so the walk succeeds.
    size_t cancelDuring;  // index of the element whose body sees the cancellation
    std::vector<int> visited;
    bool failsCancelled;
  } cases[] = {
      {2, {10, 20, 30}, false},  // the last element: nothing further is taken
      {1, {10, 20}, true},
      {0, {10}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancelDuring);
    for (bool untilCancelled : {false, true}) {
      auto main = std::make_shared<QelManualExecutor>();
      QelAsyncContext context{main, {}};
      std::vector<int> visited;
      std::function<void()> pending;
      // The completion is a generic parameter because the two kinds of walk pass different types.
      auto body = [&](int v, auto done) {
        visited.push_back(v);
        if (visited.size() == c.cancelDuring + 1) context.cancellation.cancel();
        // Keeps a copy of the completion, so the element stays unfinished after its body has
        // returned.
        pending = [done] { done(); };
      };
      WalkOutcome outcome;
      bool returned = false;
      if (untilCancelled) {
        asyncForEachUntilCancelled(context, std::vector<int>{10, 20, 30}, body, [&] { returned = true; });
      } else {
        asyncForEach(context, std::vector<int>{10, 20, 30}, body, outcome.recorder());
      }
      main->runAll();
      while (pending) {
        // Emptied before the call, because the resumed walk stores the next body's completion
        // here. Left filled, it would keep the loop running after the last element.
        auto next = std::exchange(pending, nullptr);
        next();  // called off the executor: the walk resumes on it
        main->runAll();
      }
      EXPECT_EQ(visited, c.visited);
      if (untilCancelled) {
        EXPECT_TRUE(returned);
      } else {
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.cancelled(), c.failsCancelled);
        if (!c.failsCancelled) {
          EXPECT_FALSE(outcome.error);
        }
      }
    }
  }
}

TEST(AsyncIteration, BodyFailureStopsTheWalkWithItsOwnError) {
  // The three rows must look the same from outside. In the last one the extra completion after the
  // failure must neither move the walk on to 4 nor end it a second time.
  const struct {
    const char* name;
    std::function<void(int, QelAsyncDone)> body;
  } cases[] = {
      {"reported", [](int v, QelAsyncDone done) { v == 3 ? done(async_iteration_test::failure("third")) : done(); }},
      {"thrown", [](int v, QelAsyncDone done) {
         if (v == 3) throw std::runtime_error("third");
         done();
       }},
      {"reported then completed again", [](int v, QelAsyncDone done) {
         if (v == 3) done(async_iteration_test::failure("third"));
         done();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> visited;
    WalkOutcome outcome;
    asyncForEach(async_iteration_test::inlineContext(), std::vector<int>{1, 2, 3, 4, 5},
                 [&](int v, QelAsyncDone done) {
                   // Recorded before the body runs, so the failing element 3 is part of the
                   // expected list while 4 and 5 are not.
                   visited.push_back(v);
                   c.body(v, std::move(done));
                 },
                 outcome.recorder());
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(outcome.is<std::runtime_error>());
    EXPECT_EQ(async_iteration_test::messageOf(outcome.error), "third");
  }

  // Starts with a dummy value, so finding it empty later proves that the completion ran and
  // delivered no partial results.
  std::vector<int> mappedValues{-1};
  std::exception_ptr mapError;
  asyncMap<int>(async_iteration_test::inlineContext(), std::vector<int>{1, 2, 3, 4, 5},
                [](int v, QelAsyncReply<int> reply) {
                  v == 3 ? reply.fail(async_iteration_test::failure("third")) : reply(v);
                },
                [&](std::exception_ptr error, std::vector<int> values) {
                  mapError = error;
                  mappedValues = std::move(values);
                });
  EXPECT_EQ(async_iteration_test::messageOf(mapError), "third");
  EXPECT_TRUE(mappedValues.empty());
}

TEST(AsyncIteration, MapCollectsValuesInElementOrderWithRepliesFromAnotherThread) {
  auto main = std::make_shared<QelManualExecutor>();
  QelSerialQueue worker("worker");
  std::vector<bool> onMain;
  std::optional<std::vector<std::string>> result;
  bool completedOnMain = false;
  asyncMap<std::string>(
      QelAsyncContext{main, {}}, std::vector<int>{3, 1, 2},
      [&](int v, QelAsyncReply<std::string> reply) {
        onMain.push_back(main->isCurrent());
        // The reply is copied into the job and called on the worker's thread, after the body has
        // returned. The value 3 becomes "***".
        worker.async([v, reply] { reply(std::string(size_t(v), '*')); });
      },
      [&](std::exception_ptr error, std::vector<std::string> values) {
        EXPECT_FALSE(error);
        completedOnMain = main->isCurrent();
        result = std::move(values);
      });
  // runAll() takes the walk as far as the next body, which queues its reply on the worker. The
  // empty sync waits behind that reply, so the following runAll() can carry on. The result is set
  // inside runAll() and therefore read on the same thread.
  while (!result) {
    main->runAll();
    worker.sync([] {});
  }
  EXPECT_EQ(*result, (std::vector<std::string>{"***", "*", "**"}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(completedOnMain);
}

TEST(AsyncIteration, SetWalkVisitsEveryElementOnce) {
  const std::unordered_set<std::string> set{"a", "b", "c", "d"};
  // A multiset would keep a second visit that a set would hide, and its sorted order makes the
  // comparison independent of the hash order.
  std::multiset<std::string> visited;
  WalkOutcome outcome;
  asyncForEachOfSet(async_iteration_test::inlineContext(), set,
                    [&](const std::string& s, QelAsyncDone done) {
                      visited.insert(s);
                      done();
                    },
                    outcome.recorder());
  EXPECT_TRUE(outcome.finished && !outcome.error);
  EXPECT_EQ(visited, (std::multiset<std::string>{"a", "b", "c", "d"}));
}

TEST(AsyncIteration, WalkIteratesItsOwnCopyOfTheSequence) {
  auto main = std::make_shared<QelManualExecutor>();
  std::vector<int> items{1, 2, 3};
  std::vector<int> visited;
  asyncForEach(QelAsyncContext{main, {}}, items,
               [&](int v, QelAsyncDone done) {
                 items.push_back(v * 10);  // the caller's collection changes under way
                 visited.push_back(v);
                 done();
               },
               [](std::exception_ptr) {});
  // Whatever runAll() still has to visit comes after the caller's vector was emptied, so a walk
  // holding a reference to it would miss elements or read invalid memory.
  items.clear();
  main->runAll();
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
}

TEST(AsyncIteration, LongWalkWithImmediateBodiesDoesNotGrowTheStack) {
  // Many synchronous completions on an inline executor would overflow the stack if each
  // element recursed into the next.
  int64_t sum = 0;
  bool ended = false;
  asyncForEachUntilCancelled(async_iteration_test::inlineContext(), std::views::iota(0, 200000),
                             [&](int v, std::function<void()> done) {
                               sum += v;
                               done();
                             },
                             [&] { ended = true; });
  EXPECT_TRUE(ended);
  // The range ends at 199999, and the sum is 19,999,900,000. That exceeds 32 bits, so the cast has
  // to come before the multiplication.
  EXPECT_EQ(sum, int64_t(199999) * 200000 / 2);
}
