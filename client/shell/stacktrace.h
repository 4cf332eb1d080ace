#pragma once
// Where the program is: the calling thread's stack as text, one frame a
// line ("function (file:line)"), symbolised through the debugging
// information the build carries (libbacktrace, the library the compiler
// itself ships for this).
#include <QString>
#include <cstdint>
#include <vector>

namespace mercavo {

// The stack of the caller, leaving out `skip` frames above it (its own
// frame is never shown). Empty when the program cannot read its own
// symbols. At most `maxFrames` frames.
QString currentStack(int skip = 0, int maxFrames = 32);

// The same text for return addresses noted earlier (innermost first).
QString stackOf(const std::vector<std::uintptr_t> &returnAddresses, int maxFrames = 32);

} // namespace mercavo
