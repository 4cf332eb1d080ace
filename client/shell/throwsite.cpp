// Where the last exception of the interface thread was thrown. Every throw
// goes through the C++ runtime's __cxa_throw; the program's own definition
// below stands in front of the runtime's, notes the stack (raw addresses
// only, cheap) when the thread asked for it, and hands on to the runtime.
// By the time an exception is caught at the event loop its stack has
// unwound; this is how the error log still shows where it came from.
//
// Deliberately without <cxxabi.h>, which declares __cxa_throw with the
// runtime's own attributes.
#include "client/shell/throwsite.h"

#include <dlfcn.h>
#include <execinfo.h>

namespace {
thread_local bool t_recording = false;
thread_local void *t_frames[64];
thread_local int t_count = 0;

using ThrowFn = void (*)(void *, void *, void (*)(void *));
} // namespace

extern "C" [[noreturn]] void __cxa_throw(void *thrown, void *type, void (*destroy)(void *))
{
    static const auto runtime = reinterpret_cast<ThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (t_recording)
        t_count = backtrace(t_frames, 64);
    runtime(thrown, type, destroy);
    __builtin_unreachable();
}

namespace mercavo {

void recordThrowSites()
{
    t_recording = true;
    t_count = 0;
}

std::vector<std::uintptr_t> takeThrowSite()
{
    std::vector<std::uintptr_t> pcs;
    pcs.reserve(t_count);
    // The first frame is __cxa_throw above.
    for (int i = 1; i < t_count; ++i)
        pcs.push_back(reinterpret_cast<std::uintptr_t>(t_frames[i]));
    t_count = 0;
    return pcs;
}

} // namespace mercavo
