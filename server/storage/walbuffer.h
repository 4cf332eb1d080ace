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

namespace mercavo::server::walbuffer {

// The name to open SQLite connections with ("mercavo-wal"), registering the
// VFS on first use; nullptr (SQLite's default VFS) when it could not be.
const char *vfsName();

} // namespace mercavo::server::walbuffer
