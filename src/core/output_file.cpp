// Output files: in place, to standard output, or through a temporary name.
#include "core/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace core {

OutputKind outputKindOf(const std::string& path) {
  if (path == "-") return OutputKind::StandardOutput;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // Symbolic links are followed, so a link to a device is written in place. A status error also
  // lands here, leaving the later open to report the reason.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
      std::filesystem::is_directory(status))
    return OutputKind::Replaced;  // a directory fails at the rename, with its reason
  return OutputKind::InPlace;
}

// Discards the output as well as reporting, so after any failure further writes answer "not open"
// until the next open().
bool OutputFile::fail(std::string* error, const std::string& why) {
  if (error) *error = "cannot write '" + path_ + "': " + why;
  discard();
  return false;
}

bool OutputFile::open(const std::string& path, const std::string& temporaryPath, std::string* error) {
  discard();
  path_ = path;
  kind_ = outputKindOf(path);
  switch (kind_) {
    case OutputKind::StandardOutput:
      std::fflush(stdout);
      stream_ = stdout;
      break;
    case OutputKind::InPlace:
      // Truncation does nothing to a device, FIFO or terminal: it is written as it is.
      stream_ = std::fopen(path.c_str(), "wb");
      break;
    case OutputKind::Replaced:
      temporary_ = temporaryPath;
      stream_ = std::fopen(temporary_.c_str(), "wb");
      break;
  }
  if (!stream_) {
    // Taken before any other call can overwrite errno.
    const std::string why = std::strerror(errno);
    temporary_.clear();  // never opened: nothing of ours to remove
    return fail(error, why);
  }
  return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string* error) {
  if (!stream_) return fail(error, "not open");
  if (size > 0 && std::fwrite(data, 1, size, stream_) != size) return fail(error, std::strerror(errno));
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (!stream_) return fail(error, "not open");
  // Cleared so that an error flag left by an earlier write is not reported with an unrelated old
  // reason; with errno still 0 the message is "write error".
  errno = 0;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int lastError = errno;
  if (kind_ != OutputKind::StandardOutput) {
    // fclose stands first in the condition so that the stream is closed even when the flush
    // failed.
    ok = std::fclose(stream_) == 0 && ok;
    if (!ok && lastError == 0) lastError = errno;
  }
  // Must be null before fail() runs, or discard() would close the same stream twice.
  stream_ = nullptr;
  if (!ok) return fail(error, lastError ? std::strerror(lastError) : "write error");
  if (kind_ == OutputKind::Replaced) {
    std::string why;
    // The rename comes after the close, when all data has been handed over. If it fails,
    // temporary_ is still set, so discard() removes the file.
    if (replace_ ? !replace_(temporary_, path_, &why) : std::rename(temporary_.c_str(), path_.c_str()) != 0)
      return fail(error, replace_ ? why : std::strerror(errno));
    // The temporary name is gone now; clearing it keeps the destructor's discard() from trying to
    // remove it.
    temporary_.clear();
  }
  return true;
}

void OutputFile::discard() {
  // Standard output belongs to the whole process, so it is flushed but never closed.
  if (stream_ == stdout)
    std::fflush(stdout);
  else if (stream_)
    std::fclose(stream_);
  stream_ = nullptr;
  // Removed only after the close, since Windows refuses to delete a file that is open this way.
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace core
