// Replacing a file on POSIX systems: rename does it. In the small library the song tool links.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace platform {

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

}  // namespace platform
