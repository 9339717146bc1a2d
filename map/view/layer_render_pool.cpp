#include "map/view/layer_render_pool.h"

#include <QtCore/QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "map/view/band_pool.h"

int QelLayerRenderPool::threadCount(int cores) { return std::clamp(cores, 2, 4); }

QThreadPool& QelLayerRenderPool::instance() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;  // never destroyed: jobs may outlive static teardown
    made->setObjectName("QelMapView.layerRenders");
    made->setMaxThreadCount(threadCount(QelBandPool::usableCores()));
    made->setExpiryTimeout(-1);
    return made;
  }();
  return *pool;
}

void QelLayerRenderPool::yieldToGuiThread() {
  // Linux keeps a nice value per thread; a failure only leaves the thread as it was.
  thread_local const bool lowered = setpriority(PRIO_PROCESS, pid_t(gettid()), 10) == 0;
  (void)lowered;
}
