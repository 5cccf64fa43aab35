// Network connections to shares of the world's computers.
#include "world.h"

namespace w32s {
bool IsConnected(const Computer&) { return false; }
} // namespace w32s
