#pragma once
// The stack at the last throw on the calling thread (see throwsite.cpp).
#include <cstdint>
#include <vector>

namespace mercavo {

// From now on, throws on the calling thread note their stack.
void recordThrowSites();
// The return addresses at the last throw noted on this thread, innermost
// first, and forgets them; empty when none was noted.
std::vector<std::uintptr_t> takeThrowSite();

} // namespace mercavo
