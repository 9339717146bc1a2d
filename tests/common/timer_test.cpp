/*
 * Moves a timer through time by hand: the clock advances only when told to, and ticks land in an
 * executor that the test empties itself, so no check waits for real seconds. A tick takes two
 * hops, from the control queue that finds the expiry due to the executor that runs the handler on
 * the test's thread. The checks therefore advance the clock, drain the control queue and run the
 * delivered work, in that order. A start or stop has surely taken effect only after a drain.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/executor.h"
#include "common/timer.h"

using namespace std::chrono_literals;

namespace timer_test {

// A "main queue" the test drives by hand; it reports its own destruction, which is the last
// thing a timer's destruction releases.
class ReportingExecutor final : public QelExecutor {
 public:
  explicit ReportingExecutor(std::promise<std::thread::id>* destroyed = nullptr)
      : destroyed_(destroyed) {}
  // A shared pointer runs this on the thread that lets go of the last reference, so the id tells
  // where the timer ended. The promise takes one value and must outlive the executor.
  ~ReportingExecutor() override {
    if (destroyed_) destroyed_->set_value(std::this_thread::get_id());
  }
  void post(std::function<void()> work) override { manual.post(std::move(work)); }
  QelManualExecutor manual;

 private:
  std::promise<std::thread::id>* destroyed_;
};

class TimerTest : public ::testing::Test {
 public:
  // The handler copies the two shared pointers instead of capturing the fixture. `alive` is not
  // used in its body; it only adds a reference that disappears together with the handler.
  std::shared_ptr<QelTimer> makeTimer(double interval = 15) {
    return QelTimer::create(QelTimer::identifierFor(), interval, true, false, main,
                            [calls = calls, alive = handlerAlive] { ++*calls; }, clock);
  }
  // An empty work item run synchronously: when it returns, the work queued before it has finished.
  static void drain(const std::shared_ptr<QelTimer>& timer) { timer->controlOn().sync([] {}); }
  // Moves time on, lets the control queue run what became due, then runs the delivered ticks.
  int advance(const std::shared_ptr<QelTimer>& timer, std::chrono::nanoseconds step) {
    clock->advance(step);
    drain(timer);
    // Read after the drain, so a handler that ran on the control queue by mistake would be missing
    // from the result.
    const int before = *calls;
    main->manual.runAll();
    return *calls - before;
  }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::shared_ptr<ReportingExecutor> main = std::make_shared<ReportingExecutor>();
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  // Held by the handler: tells whether the timer still holds its handler.
  std::shared_ptr<int> handlerAlive = std::make_shared<int>(0);
};

}  // namespace timer_test

using timer_test::TimerTest;

TEST_F(TimerTest, FirstTickComesOneIntervalAfterStartThenOnePerIntervalOnTheCallbackQueue) {
  auto timer = makeTimer();
  timer->start(15);
  drain(timer);
  EXPECT_EQ(advance(timer, 14999ms), 0);
  clock->advance(1ms);
  drain(timer);
  // Delivered to callbackOn, not run on the control queue.
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(main->manual.pendingCount(), 1u);
  main->manual.runAll();
  EXPECT_EQ(*calls, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(advance(timer, 14s), 0);
    EXPECT_EQ(advance(timer, 1s), 1);
  }
  // Expiries missed while nothing ran fold into one tick, and the period keeps its phase.
  EXPECT_EQ(advance(timer, 50s), 1);   // t = 110
  // The expiries at 75, 90 and 105 s made the single tick above. The next is due at 120 s, a
  // multiple of 15 from the start, and not at 125 s, 15 s after the late tick.
  EXPECT_EQ(advance(timer, 9s), 0);    // t = 119
  EXPECT_EQ(advance(timer, 1s), 1);    // t = 120
  timer->stop();
}

TEST_F(TimerTest, StartingAgainLeavesOneSourceCountingFromTheNewestStart) {
  auto timer = makeTimer();
  timer->start(15);
  drain(timer);
  EXPECT_EQ(advance(timer, 10s), 0);
  // Restarted at t = 10, so ticks are due at 30 and 50; the first source would have been due at
  // 15.
  timer->start(20);
  drain(timer);
  EXPECT_EQ(timer->timeInterval(), 20);
  EXPECT_EQ(advance(timer, 10s), 0);  // the first source would have ticked here
  EXPECT_EQ(advance(timer, 10s), 1);
  EXPECT_EQ(advance(timer, 20s), 1);

  // Two starts queued back to back: one source, with the newest interval.
  timer->start(5);
  timer->start(8);
  drain(timer);
  // Counted from t = 50: a surviving 5 s source would tick at 55, while the 8 s one ticks at 58
  // and 66.
  EXPECT_EQ(advance(timer, 5s), 0);
  EXPECT_EQ(advance(timer, 3s), 1);
  EXPECT_EQ(advance(timer, 8s), 1);
  timer->stop();
}

TEST_F(TimerTest, StoppedOrNeverStartedTimersNeverCallAndDropTheirHandler) {
  struct Case {
    const char* name;
    std::function<void(QelTimer&, TimerTest&)> act;
  };
  const Case cases[] = {
      {"never started", [](QelTimer&, TimerTest&) {}},
      {"stopped before started", [](QelTimer& t, TimerTest&) { t.stop(); }},
      {"stopped twice", [](QelTimer& t, TimerTest&) { t.start(15); t.stop(); t.stop(); }},
      {"stopped after ticking",
       [](QelTimer& t, TimerTest& f) {
         t.start(15);
         t.controlOn().sync([] {});
         f.clock->advance(15s);
         t.controlOn().sync([] {});
         f.main->manual.runAll();
         t.stop();
       }},
      {"started after stop", [](QelTimer& t, TimerTest&) { t.start(15); t.stop(); t.start(15); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *calls = 0;
    handlerAlive = std::make_shared<int>(0);
    std::weak_ptr<int> handler = handlerAlive;
    auto timer = makeTimer();
    // Has to follow makeTimer(), which copies the pointer. While the fixture kept its own
    // reference, the weak pointer could not expire.
    handlerAlive.reset();
    c.act(*timer, *this);
    // Not zero in the case that ticks before it stops; the later check is that nothing is added.
    const int before = *calls;
    drain(timer);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(advance(timer, 15s), 0);
    EXPECT_EQ(*calls, before);
    const bool stopped = std::string(c.name) != "never started";
    // The timer itself is still referenced here, so a stop must release the handler without
    // waiting for the timer's destruction. The last case also shows that a start after a stop does
    // not revive it.
    EXPECT_EQ(handler.expired(), stopped);
    timer->stop();
    drain(timer);
    timer.reset();
    EXPECT_TRUE(handler.expired());
  }
}

// The stop falls between the two hops: the expiry at 15 s is already posted, but its handler has
// not run. Stopping does not take it back, so a callback has to cope with one late call.
TEST_F(TimerTest, TickAlreadyHandedToTheCallbackQueueStillRunsAfterStop) {
  auto timer = makeTimer();
  timer->start(15);
  drain(timer);
  clock->advance(15s);
  drain(timer);
  timer->stop();
  drain(timer);
  main->manual.runAll();
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(advance(timer, 15s), 0);
}

TEST_F(TimerTest, ArmedTimerOutlivesItsOwnerUntilStopped) {
  std::weak_ptr<QelTimer> weak;
  {
    auto timer = makeTimer();
    timer->start(15);
    drain(timer);
    weak = timer;
  }
  // Fatal on failure, because the loop below would otherwise drain through a null pointer.
  ASSERT_FALSE(weak.expired());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(advance(weak.lock(), 15s), 1);
  {
    auto timer = weak.lock();
    timer->stop();
    // Lets the stop run and release what kept the timer armed, so the local pointer is the last
    // reference when the scope closes.
    drain(timer);
  }
  EXPECT_TRUE(weak.expired());
  clock->advance(15s);
  EXPECT_EQ(main->manual.runAll(), 0u);
}

TEST_F(TimerTest, TimerWhoseLastReferenceGoesOnItsControlQueueIsDestroyedThere) {
  std::promise<std::thread::id> destroyed;
  auto reporting = std::make_shared<timer_test::ReportingExecutor>(&destroyed);
  std::thread::id controlThread;
  std::promise<void> gate;
  {
    auto timer = QelTimer::create("own", 15, true, false, std::move(reporting), [] {}, clock);
    timer->start(15);
    controlThread = timer->controlOn().sync([] { return std::this_thread::get_id(); });
    // Held back until this scope has let go, the stop's work item ends up holding the last
    // reference.
    timer->controlOn().async([f = gate.get_future().share()] { f.wait(); });
    // Queued behind the item that waits for the gate, so it cannot run while this scope still
    // holds the timer.
    timer->stop();
  }
  // Opened any earlier, this thread might be the one to release the timer last, and the reported
  // id would depend on timing.
  gate.set_value();
  EXPECT_EQ(destroyed.get_future().get(), controlThread);
}

TEST_F(TimerTest, TimersTickIndependentlyOnTheirOwnControlQueues) {
  auto first = makeTimer();
  auto second = makeTimer();
  // Both identifiers come from the same call in makeTimer(), so only the UUID tells them apart.
  EXPECT_NE(first->identifier(), second->identifier());
  EXPECT_EQ(first->controlOn().label(), "BraskTimer2.controlOn--" + first->identifier());
  EXPECT_NE(first->controlOn().sync([] { return std::this_thread::get_id(); }),
            second->controlOn().sync([] { return std::this_thread::get_id(); }));
  first->start(15);
  second->start(15);
  drain(first);
  drain(second);
  clock->advance(15s);
  drain(first);
  drain(second);
  EXPECT_EQ(main->manual.runAll(), 2u);
  first->stop();
  // The stop must have run before the clock moves, or the first timer could still deliver its
  // expiry at 30 s.
  drain(first);
  clock->advance(15s);
  drain(first);
  drain(second);
  EXPECT_EQ(main->manual.runAll(), 1u);
  second->stop();
}

TEST_F(TimerTest, IntervalThatIsNotAPositiveNumberArmsNothing) {
  // NaN and infinity both slip past a plain `<= 0` check, so they are tried beside zero and a
  // negative number.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    auto timer = makeTimer();
    timer->start(15);
    // The refused start also cancels the valid one before it; otherwise the 15 s step below would
    // give one tick.
    timer->start(bad);
    drain(timer);
    EXPECT_EQ(advance(timer, 15s), 0);
    // Not armed, so nothing holds the timer but this test.
    std::weak_ptr<QelTimer> weak = timer;
    timer.reset();
    EXPECT_TRUE(weak.expired());
  }
}

TEST(TimerIdentifier, NamesTheCallersFileLineAndFunctionAndAFreshUuid) {
  // The call must stay on the very next line for this number to match.
  const int line = __LINE__ + 1;
  const std::string identifier = QelTimer::identifierFor();
  const std::regex form(R"(timer_test\.cpp\+(\d+)::(\S+) [0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(identifier, match, form)) << identifier;
  EXPECT_EQ(match[1].str(), std::to_string(line));
  // The TEST macro turns its body into a method of this name.
  EXPECT_EQ(match[2].str(), "TestBody()");
  EXPECT_NE(QelTimer::identifierFor(), QelTimer::identifierFor());
}
