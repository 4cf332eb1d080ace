#include "client/shell/stacktrace.h"

#include <QStringList>
#include <backtrace.h>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace mercavo {

namespace {

struct Frames {
    QStringList lines;
    int max = 0;
};

QString demangled(const char *name)
{
    if (!name)
        return QStringLiteral("??");
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

void ignoreError(void *, const char *, int) { }

// The state reads the program's own symbols once and is kept for the whole
// run (libbacktrace has no way to free it).
backtrace_state *state()
{
    static backtrace_state *const s = backtrace_create_state(nullptr, /*threaded=*/1, ignoreError, nullptr);
    return s;
}

int addFrame(void *data, uintptr_t pc, const char *filename, int lineno, const char *function)
{
    auto *frames = static_cast<Frames *>(data);
    if (pc == 0 || pc == uintptr_t(-1))
        return 0;
    QString line = demangled(function);
    if (filename)
        line += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(filename)).arg(lineno);
    else if (!function)
        line = QStringLiteral("0x%1").arg(quintptr(pc), 0, 16);
    frames->lines.append(line);
    return frames->lines.size() >= frames->max ? 1 : 0;
}

} // namespace

QString currentStack(int skip, int maxFrames)
{
    backtrace_state *s = state();
    if (!s)
        return {};
    Frames frames;
    frames.max = maxFrames;
    // One more frame skipped: this function's own.
    backtrace_full(s, skip + 1, addFrame, ignoreError, &frames);
    return frames.lines.join(QLatin1Char('\n'));
}

QString stackOf(const std::vector<std::uintptr_t> &returnAddresses, int maxFrames)
{
    backtrace_state *s = state();
    if (!s)
        return {};
    Frames frames;
    frames.max = maxFrames;
    for (std::uintptr_t pc : returnAddresses) {
        // A return address points past its call; the call is one byte back.
        if (backtrace_pcinfo(s, pc - 1, addFrame, ignoreError, &frames) != 0)
            break;
    }
    return frames.lines.join(QLatin1Char('\n'));
}

} // namespace mercavo
