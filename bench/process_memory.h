#pragma once
// What this process holds, for the benches' memory figures: the bytes malloc has handed out plus
// the kept points' pool of full chunks (held past malloc's count until reused), and the resident
// set (/proc/self/statm).

#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include "model/track_points.h"

inline double qelHeapBytes() { return double(mallinfo2().uordblks + QelTrackPoints::pooledBytes()); }

inline double qelResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}
