#pragma once
// SQLite files through a VFS of our own that gathers the pages a COMMIT
// appends to the write-ahead log and writes them with one system call when
// the log is synced, instead of two per page (SQLite writes each frame's
// header and its page apart). The database file and the other files pass
// straight through.
//
// Nothing is acknowledged earlier than before: every sync of the log writes
// what was gathered first, and SQLite answers a COMMIT only after that sync;
// a read, truncation or size query of the log, or closing it, writes them
// first as well, so SQLite never sees the file without its own writes.
//
// A COMMIT may leave the log's sync to its caller (DeferLogSync): the sync
// then only writes what was gathered, the committed pages are in the file
// for every reader at once, and the caller syncs the log (syncLog) before it
// acknowledges anything. The writer hands the connection to the next group
// during that sync instead of holding it. Frames carry running checksums, so
// after a crash the log is read up to the last whole synced frame: a
// transaction whose sync had not finished is gone as a whole, and it was
// answered to nobody. A later transaction reaches the disk only with every
// earlier frame of the log, so nothing acknowledged ever rests on it.

#include <string>

namespace mercavo::server::walbuffer {

// The name to open SQLite connections with ("mercavo-wal"), registering the
// VFS on first use; nullptr (SQLite's default VFS) when it could not be.
const char *vfsName();

// While one lives on a thread, a sync of a write-ahead log asked for by that
// thread writes the log's gathered pages and records the sync as owed
// instead of waiting for the disk (a log's first sync is always made, so the
// new file's directory entry is synced with it).
class DeferLogSync {
public:
    DeferLogSync();
    ~DeferLogSync();
    DeferLogSync(const DeferLogSync &) = delete;
    DeferLogSync &operator=(const DeferLogSync &) = delete;
    // Syncs asked for from here on (a checkpoint's, which must reach the
    // disk before the database file is overwritten) are made at once.
    static void stop();
};

// The path of the log whose sync this thread owes, cleared; empty if none.
std::string takeOwedSync();

// Syncs a log's data to the disk; false with the reason when it could not.
bool syncLog(const std::string &path, std::string *error);

} // namespace mercavo::server::walbuffer
