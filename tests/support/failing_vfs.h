#pragma once
// A SQLite VFS for fault tests: a disk that fills up or a device that fails, without mount rights.
// It hands everything to the VFS that was the default and, once armed, lets the next `allowed`
// writes (xWrite, on any file: the database, its log, temporary files) through and fails every
// later one with the chosen result code, as a full disk goes on being full, until disarmed.
//
// While it lives it is the default VFS, so every connection opened meanwhile goes through it; the
// connections must be closed before it goes. One at a time.
//
//   QelFailingVfs vfs;
//   vfs.arm(3, SQLITE_IOERR_WRITE);  // three more writes succeed, then every write fails
//   ...
//   vfs.disarm();
//   vfs.failedWrites();              // how many writes it failed

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>

class QelFailingVfs {
 public:
  QelFailingVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "qel-failing";
    vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
    vfs_.pNext = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = &QelFailingVfs::open;
    instance() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~QelFailingVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
    instance() = nullptr;
  }
  QelFailingVfs(const QelFailingVfs&) = delete;
  QelFailingVfs& operator=(const QelFailingVfs&) = delete;

  void arm(int64_t allowed, int code) {
    code_ = code;
    left_ = allowed;
  }
  void disarm() { left_ = -1; }
  int64_t failedWrites() const { return failed_; }

 private:
  // Our part of an open file; the default VFS's own part follows it in the same allocation.
  struct alignas(16) File {
    sqlite3_file base;
    sqlite3_file* real;
  };

  static QelFailingVfs*& instance() {
    static QelFailingVfs* current = nullptr;
    return current;
  }
  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* self = static_cast<QelFailingVfs*>(vfs->pAppData);
    auto* ours = reinterpret_cast<File*>(file);
    ours->base.pMethods = nullptr;
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    std::memset(ours->real, 0, size_t(self->base_->szOsFile));
    const int result = self->base_->xOpen(self->base_, name, ours->real, flags, outFlags);
    if (ours->real->pMethods) ours->base.pMethods = &methods();
    return result;
  }

  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    QelFailingVfs* self = instance();
    if (self && self->left_.load() >= 0) {
      if (self->left_.load() == 0) {
        ++self->failed_;
        return self->code_;
      }
      --self->left_;
    }
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
  }

  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods table = {
        3,
        [](sqlite3_file* f) {
          const int result = real(f)->pMethods->xClose(real(f));
          f->pMethods = nullptr;
          return result;
        },
        [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
          return real(f)->pMethods->xRead(real(f), data, amount, offset);
        },
        &QelFailingVfs::write,
        [](sqlite3_file* f, sqlite3_int64 size) {
          return real(f)->pMethods->xTruncate(real(f), size);
        },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) {
          return real(f)->pMethods->xFileSize(real(f), size);
        },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) {
          return real(f)->pMethods->xCheckReservedLock(real(f), out);
        },
        [](sqlite3_file* f, int op, void* arg) {
          return real(f)->pMethods->xFileControl(real(f), op, arg);
        },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
          if (real(f)->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
          return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
          if (real(f)->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
          return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) {
          if (real(f)->pMethods->iVersion >= 2) real(f)->pMethods->xShmBarrier(real(f));
        },
        [](sqlite3_file* f, int deleteFlag) {
          if (real(f)->pMethods->iVersion < 2) return SQLITE_OK;
          return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
        },
        // Files of an older method table are never memory-mapped.
        [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
          if (real(f)->pMethods->iVersion < 3) {
            *out = nullptr;
            return SQLITE_OK;
          }
          return real(f)->pMethods->xFetch(real(f), offset, amount, out);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
          if (real(f)->pMethods->iVersion < 3) return SQLITE_OK;
          return real(f)->pMethods->xUnfetch(real(f), offset, page);
        },
    };
    return table;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  std::atomic<int64_t> left_{-1};  // writes still allowed; -1: not armed
  std::atomic<int> code_{SQLITE_IOERR_WRITE};
  std::atomic<int64_t> failed_{0};
};
