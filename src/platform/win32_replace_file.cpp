// Replacing a file on Windows: the C runtime's rename refuses an existing name, MoveFileEx does
// not. In the small library the song tool links.
#include <windows.h>

#include "platform/process.h"

namespace platform {

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return true;
  if (error) *error = "MoveFileEx failed (error " + std::to_string(GetLastError()) + ")";
  return false;
}

}  // namespace platform
