// Standard output on POSIX systems: already a byte stream.
#include "platform/standard_output.h"

namespace platform {

void useBinaryStandardOutput() {}

}  // namespace platform
