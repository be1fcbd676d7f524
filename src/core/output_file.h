// A file the user named as an output. "-" is standard output; an existing file that is not a
// regular file (a device such as /dev/null or /dev/full, a FIFO, a terminal) is written in place;
// anything else is written under a temporary name and renamed over the name once complete, so a
// failure leaves nothing under it. Any one thread. Standard library only.
#pragma once
#include <cstdio>
#include <string>

namespace core {

enum class OutputKind {
  Replaced,        // a regular file or a new name: temporary name, then rename
  InPlace,         // an existing device, FIFO or terminal: opened and written as it is
  StandardOutput,  // "-"
};

// What writing to `path` means.
OutputKind outputKindOf(const std::string& path);

class OutputFile {
 public:
  // Renames `from` over `to`, replacing a file there; false with the reason in *why.
  using Replace = bool (*)(const std::string& from, const std::string& to, std::string* why);
  // `replace` puts a finished temporary file under its name (null: std::rename, which replaces
  // a file on POSIX systems but not under the Windows C runtime).
  explicit OutputFile(Replace replace = nullptr) : replace_(replace) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output not committed is discarded.
  ~OutputFile() { discard(); }

  // Opens `path` for writing; a replaced file is written as `temporaryPath` until commit().
  // False with *error ("cannot write 'PATH': reason") when it cannot be opened.
  bool open(const std::string& path, const std::string& temporaryPath, std::string* error);
  OutputKind kind() const { return kind_; }
  std::FILE* stream() const { return stream_; }
  // Writes all bytes; false (with *error) on a short write (a full disk or device, a closed pipe).
  bool write(const void* data, std::size_t size, std::string* error);
  // Flushes and closes, then renames a temporary file over the name. False (with *error) when
  // any of it fails, and then nothing is left under the name.
  bool commit(std::string* error);
  // Closes and removes the temporary file (a file written in place keeps what it was given).
  void discard();

 private:
  bool fail(std::string* error, const std::string& why);

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  OutputKind kind_ = OutputKind::Replaced;
  Replace replace_ = nullptr;
};

}  // namespace core
