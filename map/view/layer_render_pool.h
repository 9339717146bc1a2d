#pragma once
// The threads that draw the map view's exact layer images (QelCanvasCache): made on first use and
// kept for the process, two at least (a layer and the one above it draw side by side) and at most
// four, within the cores the process may run on. Its jobs are apart from the band pool's workers,
// so a job that hands trails or heads to the band pool never waits on a thread it occupies.

class QThreadPool;

class QelLayerRenderPool {
 public:
  static QThreadPool& instance();
  // Called by each job first: the thread yields to the GUI thread (nice 10), so that the frames
  // the user moves are composed on time while exact images are drawn beside them. Once a thread.
  static void yieldToGuiThread();
  // The threads of the pool for `cores` usable cores.
  static int threadCount(int cores);
};
