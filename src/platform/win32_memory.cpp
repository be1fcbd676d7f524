// The Windows heap keeps freed blocks for reuse on its own.
#include "platform/memory.h"

namespace platform {
void keepFreedMemoryForReuse() {}
}  // namespace platform
