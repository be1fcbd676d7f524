// Standard output on Windows: the C runtime's text mode switched off for the stream.
#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void useBinaryStandardOutput() {
  std::fflush(stdout);  // what text mode buffered goes out as text
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace platform
