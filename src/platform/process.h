// The process and its helpers: starting a helper program (ffmpeg) with a pipe to its standard
// input, no shell involved; the process id, temporary files, replacing a file by another,
// whether stderr is a terminal.
// Main thread. Writing to a program that has exited reports failure instead of raising SIGPIPE;
// a write the program does not read never blocks a quit signal (platform/quit_signal.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ChildProcess {
  int pid = -1;
  int stdinFd = -1;
  int stdoutFd = -1;
};

// Runs argv[0] (looked up on PATH) with argv as its arguments, its stdin a pipe we write to,
// its stdout and stderr sent to `logPath` (or kept on ours when empty).
bool spawnWithInputPipe(const std::vector<std::string>& argv, const std::string& logPath,
                        ChildProcess* child, std::string* error);
// Runs argv[0] (a path, or looked up on PATH) with argv as its arguments and `extraEnvironment`
// ("NAME=value" entries) added to ours; its stdout a pipe we read from, its stdin and stderr ours.
bool spawnWithOutputPipe(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                         ChildProcess* child, std::string* error);
// Reads exactly `size` bytes of the child's stdout; false at its end or on an error.
bool readFromChild(ChildProcess& child, void* data, std::size_t size);
// Writes all bytes to our own stdout (a pipe to a parent); false when the reader has gone away.
bool writeToStandardOutput(const void* data, std::size_t size);
// Asks the child to stop (SIGTERM, TerminateProcess on Windows); finishChild still reaps it.
void askChildToStop(ChildProcess& child);
// Writes all bytes to the child's stdin; false when the child has gone away or a quit signal
// arrived while it was not reading.
bool writeToChild(ChildProcess& child, const void* data, std::size_t size);
// Closes the pipes and waits; returns the exit status (128 + signal when killed, -1 on error).
int finishChild(ChildProcess& child);
// Ends the child at once (asked to terminate, on Windows by the end of its input; killed when it
// has not ended within a second) and reaps it; for a run that keeps nothing the child writes.
void stopChild(ChildProcess& child);
// True when stderr is a terminal (progress bars).
bool stderrIsTerminal();
// This process's id (makes temporary names unique among concurrent runs).
int processId();
// True while a process with this id exists (also one of another user).
bool processAlive(int pid);
// The folder for temporary files: TMPDIR, else /tmp; on Windows the one GetTempPath names (with
// its closing backslash; "" when there is none).
std::string temporaryFolder();
// Creates a fresh, empty file named `stem` + six random characters + `extension` in the
// temporary folder (TMPDIR, else /tmp; on Windows the one GetTempPath names) and puts its path in *path. False (with *error) when
// none can be made.
bool makeTemporaryFile(const std::string& stem, const std::string& extension, std::string* path,
                       std::string* error);
// Renames `from` to `to`, replacing a file already there (as POSIX rename does; the Windows C
// runtime's rename refuses). False, with the reason in *error, when it could not.
bool replaceFile(const std::string& from, const std::string& to, std::string* error);
// The running program's own file ("" when the system does not say).
std::string executablePath();
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache ("" when
// there is no home either).
std::string userCacheFolder();
// A file's last modification (nanoseconds of the system clock) and size, for noticing an edit;
// false when the file cannot be looked at.
bool fileChangeStamp(const std::string& path, std::int64_t* modified, std::int64_t* size);

}  // namespace platform
