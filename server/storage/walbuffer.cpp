/*
 * Registers a copy of SQLite's default VFS whose opened files are a File header followed by the
 * default VFS's own file in one allocation, with every method forwarding to that inner file.
 * Handles opened as a write-ahead log collect a contiguous run of writes in memory and write it
 * out, in pieces, before any sync, overlapping read, truncation, size query, file control or
 * close, or once the run would pass 8 MiB. When a DeferLogSync is alive on the thread, a log's
 * syncs after its first write out the run and record the log's path instead of syncing. The caller
 * collects that path with takeOwedSync and syncs it with syncLog.
 */
#include "server/storage/walbuffer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace mercavo::server::walbuffer {

namespace {

// Gathered log writes are written once they reach this much, synced or not.
constexpr std::size_t kMaxGathered = 8u << 20;

// Set once inside vfsName. Every VFS-level call and every inner file ends here.
sqlite3_vfs *g_real = nullptr; // the default VFS every call ends in
// A copy of g_real in which only xOpen, xDelete, xAccess and xFullPathname are replaced, so its
// other entries still call g_real's functions directly.
sqlite3_vfs g_vfs;

// What SQLite holds as its file: our methods first, the real file after.
struct File {
    // Must stay the first member: SQLite passes a pointer to this, and self casts it straight to
    // File.
    sqlite3_file base;
    // Points into the same allocation, realOffset bytes after this header.
    sqlite3_file *real;
    bool log; // the write-ahead log: its appends are gathered
    // Non-null only on log handles. flush and the read, fetch and write checks treat null as
    // nothing gathered.
    std::string *gathered; // bytes written from `start` on, not yet in the file
    sqlite3_int64 start;
    std::string *path; // the log's, for a sync made later by path
    // Set only after a real sync succeeds, so a log's first sync is never deferred.
    bool synced; // the log has been synced through this handle once
};

// Per thread, so only syncs requested by the thread holding a DeferLogSync are deferred.
thread_local bool t_defer = false;
// Holds a single path: a later deferred sync on the same thread replaces the earlier one.
thread_local std::string t_owed;

constexpr std::size_t realOffset()
{
    // Rounds sizeof(File) up to a multiple of max_align_t's alignment so the inner file is
    // suitably aligned; with size 56 and alignment 16 this gives 64.
    return (sizeof(File) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

File *self(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

const sqlite3_io_methods *real(File *f)
{
    return f->real->pMethods;
}

// SQLite's own file writes at most 128 KiB - 1 per system call and takes a
// larger size modulo 128 KiB (a multiple of it writes nothing and reads as a
// full disk), so it is handed pieces below that: what is gathered here, and a
// savepoint's journal, which leaves memory in pieces of the size it is kept in.
int writePieces(File *f, const void *data, std::size_t size, sqlite3_int64 offset)
{
    // 0x1f000 is 126976, below 128 KiB. A 300000-byte write goes out as 126976, 126976 and 46048
    // at increasing offsets.
    constexpr std::size_t kPiece = 0x1f000;
    const char *bytes = static_cast<const char *>(data);
    int rc = SQLITE_OK;
    // Stops at the first failing piece and returns its code.
    for (std::size_t at = 0; at < size && rc == SQLITE_OK; at += kPiece)
        rc = real(f)->xWrite(f->real, bytes + at, int(std::min(kPiece, size - at)), offset + sqlite3_int64(at));
    return rc;
}

int flush(File *f)
{
    if (!f->gathered || f->gathered->empty())
        return SQLITE_OK;
    const int rc = writePieces(f, f->gathered->data(), f->gathered->size(), f->start);
    f->gathered->clear();
    return rc;
}

int xClose(sqlite3_file *file)
{
    File *f = self(file);
    const int flushed = flush(f);
    const int rc = real(f)->xClose(f->real);
    delete f->gathered;
    f->gathered = nullptr;
    delete f->path;
    f->path = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int xRead(sqlite3_file *file, void *out, int amount, sqlite3_int64 offset)
{
    File *f = self(file);
    // Flushes only when the requested range overlaps [start, start + gathered size). Reads
    // elsewhere in the log are served from the file without writing the run.
    if (f->gathered && !f->gathered->empty() && offset < f->start + sqlite3_int64(f->gathered->size())
        && offset + amount > f->start) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    }
    return real(f)->xRead(f->real, out, amount, offset);
}

int xWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    File *f = self(file);
    if (!f->log)
        return writePieces(f, data, std::size_t(amount), offset);
    std::string &g = *f->gathered;
    const sqlite3_int64 end = f->start + sqlite3_int64(g.size());
    // Joins the run only if it starts within or exactly at the end of it and the run stays within
    // 8 MiB. With start 4096 and 4120 bytes gathered, a 24-byte write at 8216 is appended.
    if (!g.empty() && offset >= f->start && offset <= end
        && std::size_t(offset - f->start) + std::size_t(amount) <= kMaxGathered) {
        // Inside or right after what is gathered (SQLite rewrites a frame of
        // the open transaction in place when its page changes again).
        const std::size_t at = std::size_t(offset - f->start);
        // The part overlapping the run is overwritten in place and the rest appended. With at =
        // size - 10 and amount 24, 10 bytes are copied and 14 appended.
        const std::size_t over = std::min(std::size_t(amount), g.size() - at);
        std::memcpy(g.data() + at, data, over);
        g.append(static_cast<const char *>(data) + over, std::size_t(amount) - over);
        return SQLITE_OK;
    }
    // A write that cannot join the run writes the old run first, so the file receives writes in
    // the order they were made.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    // A write of 8 MiB or more is not kept: it goes straight to the file through writePieces.
    if (std::size_t(amount) >= kMaxGathered) {
        f->start = offset;
        g.assign(static_cast<const char *>(data), std::size_t(amount));
        return flush(f);
    }
    // Starts a new run. An empty run always lands here, since the join test above requires
    // gathered bytes.
    f->start = offset;
    g.assign(static_cast<const char *>(data), std::size_t(amount));
    return SQLITE_OK;
}

int xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    File *f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return real(f)->xTruncate(f->real, size);
}

int xSync(sqlite3_file *file, int flags)
{
    File *f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    // The flush above has already put the frames in the file for readers; only the wait for the
    // disk is deferred.
    if (f->log && t_defer && f->synced) {
        t_owed = *f->path;
        return SQLITE_OK;
    }
    const int rc = real(f)->xSync(f->real, flags);
    if (rc == SQLITE_OK && f->log)
        f->synced = true;
    return rc;
}

int xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    File *f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return real(f)->xFileSize(f->real, size);
}

int xLock(sqlite3_file *file, int level)
{
    return real(self(file))->xLock(self(file)->real, level);
}

int xUnlock(sqlite3_file *file, int level)
{
    return real(self(file))->xUnlock(self(file)->real, level);
}

int xCheckReservedLock(sqlite3_file *file, int *out)
{
    return real(self(file))->xCheckReservedLock(self(file)->real, out);
}

int xFileControl(sqlite3_file *file, int op, void *arg)
{
    File *f = self(file);
    // The run is written before any op reaches the inner file, so the op sees the file with all
    // its writes.
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return real(f)->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file *file)
{
    return real(self(file))->xSectorSize(self(file)->real);
}

int xDeviceCharacteristics(sqlite3_file *file)
{
    return real(self(file))->xDeviceCharacteristics(self(file)->real);
}

int xShmMap(sqlite3_file *file, int page, int size, int extend, void volatile **out)
{
    File *f = self(file);
    // Shared-memory methods exist only from version 2 of the inner method table; without them
    // mapping fails with an I/O error.
    if (real(f)->iVersion < 2)
        return SQLITE_IOERR;
    return real(f)->xShmMap(f->real, page, size, extend, out);
}

int xShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    File *f = self(file);
    if (real(f)->iVersion < 2)
        return SQLITE_IOERR;
    return real(f)->xShmLock(f->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file *file)
{
    File *f = self(file);
    if (real(f)->iVersion >= 2)
        real(f)->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file *file, int deleteFlag)
{
    File *f = self(file);
    if (real(f)->iVersion < 2)
        return SQLITE_OK;
    return real(f)->xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    File *f = self(file);
    *out = nullptr;
    // While bytes are gathered the mapped file lacks them, so no mapping is given.
    if (real(f)->iVersion < 3 || (f->gathered && !f->gathered->empty()))
        return SQLITE_OK; // SQLite reads the page with xRead instead
    return real(f)->xFetch(f->real, offset, amount, out);
}

int xUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    File *f = self(file);
    if (real(f)->iVersion < 3)
        return SQLITE_OK;
    return real(f)->xUnfetch(f->real, offset, page);
}

// Version 3 declares that xFetch and xUnfetch are present. The entries follow the field order of
// sqlite3_io_methods.
const sqlite3_io_methods kMethods
    = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
        xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = self(file);
    // Kept null until the open succeeds, so SQLite does not call xClose on a handle whose open
    // failed.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realOffset());
    f->real->pMethods = nullptr;
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    f->gathered = nullptr;
    f->start = 0;
    f->path = nullptr;
    f->synced = false;
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The inner file may have set its methods despite failing; closing it here releases what
        // it holds.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    if (f->log) {
        f->gathered = new (std::nothrow) std::string;
        // The log's name is kept so a deferred sync can later be made by path through syncLog.
        f->path = name ? new (std::nothrow) std::string(name) : nullptr;
        if (!f->gathered || !f->path) {
            delete f->gathered;
            f->gathered = nullptr;
            delete f->path;
            f->path = nullptr;
            f->real->pMethods->xClose(f->real);
            return SQLITE_NOMEM;
        }
    }
    // Installed last, only once every allocation has succeeded.
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int xFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

} // namespace

DeferLogSync::DeferLogSync()
{
    t_defer = true;
}

DeferLogSync::~DeferLogSync()
{
    // Leaves t_owed as it is; a sync owed before destruction is still returned by takeOwedSync.
    t_defer = false;
}

void DeferLogSync::stop()
{
    t_defer = false;
}

std::string takeOwedSync()
{
    std::string owed;
    // The swap leaves t_owed empty, so each owed path is handed out once.
    owed.swap(t_owed);
    return owed;
}

bool syncLog(const std::string &path, std::string *error)
{
    // A descriptor of our own: the connection's may be writing the next
    // group meanwhile. Syncing any descriptor of the file syncs its data.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open the log to sync it: ") + std::strerror(errno);
        return false;
    }
    // fdatasync flushes the file's data and the metadata needed to read it back, not every
    // attribute.
    const bool ok = ::fdatasync(fd) == 0;
    if (!ok)
        *error = std::string("cannot sync the log: ") + std::strerror(errno);
    ::close(fd);
    return ok;
}

const char *vfsName()
{
    static std::once_flag once;
    static bool registered = false;
    // Runs at most once per process. A missing default VFS or a failed registration leaves
    // registered false, and every call then returns nullptr.
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real)
            return;
        g_vfs = *g_real;
        g_vfs.zName = "mercavo-wal";
        g_vfs.pNext = nullptr;
        g_vfs.pAppData = nullptr;
        // Tells SQLite to allocate room for the File header plus the inner file in each handle.
        g_vfs.szOsFile = int(realOffset()) + g_real->szOsFile;
        g_vfs.xOpen = xOpen;
        g_vfs.xDelete = xDelete;
        g_vfs.xAccess = xAccess;
        g_vfs.xFullPathname = xFullPathname;
        // The 0 registers the VFS without making it the default, so only connections opened by
        // this name use it.
        registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    });
    return registered ? g_vfs.zName : nullptr;
}

} // namespace mercavo::server::walbuffer
