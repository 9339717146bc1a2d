/*
 * Posts work from a second thread to the main-thread queue and checks that it waits for the event
 * loop, then runs there in posting order.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <thread>
#include <utility>
#include <vector>

#include "common/qt/main_queue.h"
#include "tests/support/qt_application.h"

TEST(MainQueue, WorkPostedFromAnyThreadRunsOnTheMainThreadInOrder) {
  qelEnsureTestApplication();
  const auto queue = QelMainQueue::shared();
  EXPECT_EQ(queue, QelMainQueue::shared());
  EXPECT_TRUE(qelIsMainThread());
  EXPECT_TRUE(queue->isCurrent());

  std::vector<std::pair<int, bool>> ran;
  bool workerWasMain = true;
  std::thread worker([&] {
    workerWasMain = qelIsMainThread() || queue->isCurrent();
    for (int i = 0; i < 100; ++i) {
      auto work = [&ran, i] { ran.emplace_back(i, qelIsMainThread()); };
      // Odd numbers go through the free function and even ones through the queue object, so the
      // final order check also proves that both feed one sequence.
      if (i % 2) {
        EXPECT_TRUE(qelPostToMain(work));
      } else {
        queue->post(work);
      }
    }
  });
  worker.join();
  EXPECT_FALSE(workerWasMain);
  EXPECT_TRUE(ran.empty());  // nothing runs until the main thread's event loop does
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[size_t(i)], std::make_pair(i, true));
}
