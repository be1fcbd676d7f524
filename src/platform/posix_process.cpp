// Helper programs over posix_spawnp and a pipe; process id and temporary files over unistd.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/quit_signal.h"

// Runs helper programs on one pipe each and answers small questions about this process, its
// folders and its files. Both spawn functions go through spawnOverPipe and fill a ChildProcess, in
// which -1 marks a missing pid or descriptor. The read and write calls then loop over partial
// transfers until finishChild or stopChild reaps the child and sets its pid back to -1. The
// remaining functions are separate lookups that share no state with the children.
extern char** environ;

namespace platform {
namespace {
bool makePipe(int fds[2], std::string* error) {
  // Close-on-exec is set as the pipe is made, so no program started from another thread can
  // inherit an end and hold the pipe open.
  if (pipe2(fds, O_CLOEXEC) == 0) return true;
  if (error) *error = std::string("cannot make a pipe: ") + std::strerror(errno);
  return false;
}

// argv as the null-ended array posix_spawn takes (pointing into argv's strings).
std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers are borrowed: argv must stay alive and unchanged until the spawn call has
  // returned.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}
}  // namespace

namespace {
// Starts argv[0] (looked up in PATH) with the environment `env` and one end of a new pipe as its
// standard input (`childFd` 0) or output (1); with a `logPath`, its output and errors go to that
// file. The parent's end of the pipe in *parentFd.
bool spawnOverPipe(const std::vector<std::string>& argv, int childFd, const std::string& logPath, char* const* env,
                   pid_t* pid, int* parentFd, std::string* error) {
  if (argv.empty()) return false;
  int fds[2];
  if (!makePipe(fds, error)) return false;
  // fds[0] is the read end and fds[1] the write end, so a child fed on descriptor 0 gets fds[0]
  // and we keep fds[1].
  const int childEnd = childFd == 0 ? fds[0] : fds[1], parentEnd = childFd == 0 ? fds[1] : fds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses close-on-exec, so the child keeps its standard descriptor while
  // both original ends close when it starts.
  posix_spawn_file_actions_adddup2(&actions, childEnd, childFd);
  if (!logPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: descriptor 2 becomes a copy of 1 and shares its file offset, so errors
    // and output do not overwrite each other in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  std::vector<char*> args = argumentPointers(argv);
  // The error comes back as the return value, not in errno.
  int rc = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  // While we held this end too, a reader would see no end of stream after the child exits, and a
  // writer no broken pipe.
  close(childEnd);
  if (rc != 0) {
    close(parentEnd);
    if (error)
      *error = rc == ENOENT ? "cannot find the program '" + argv[0] + "' (is it installed?)"
                            : "cannot start '" + argv[0] + "': " + std::strerror(rc);
    return false;
  }
  // Holds for the whole process: a write to an exited child now fails with EPIPE instead of ending
  // us.
  signal(SIGPIPE, SIG_IGN);
  *parentFd = parentEnd;
  return true;
}
}  // namespace

bool spawnWithInputPipe(const std::vector<std::string>& argv, const std::string& logPath,
                        ChildProcess* child, std::string* error) {
  pid_t pid = -1;
  int fd = -1;
  if (!spawnOverPipe(argv, 0, logPath, environ, &pid, &fd, error)) return false;
  // Non-blocking, so that a child that stops reading cannot hold a write past a quit.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  child->pid = pid;
  child->stdinFd = fd;
  return true;
}

bool spawnWithOutputPipe(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                         ChildProcess* child, std::string* error) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& extra : extraEnvironment) {
      const std::size_t eq = extra.find('=');
      // Compares the name with its '=': for "A=1" two characters are checked, so an inherited
      // "A=5" is dropped and "AB=5" stays.
      if (std::strncmp(*e, extra.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& extra : extraEnvironment) env.push_back(const_cast<char*>(extra.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  int fd = -1;
  if (!spawnOverPipe(argv, 1, "", env.data(), &pid, &fd, error)) return false;
  child->pid = pid;
  child->stdoutFd = fd;
  return true;
}

bool readFromChild(ChildProcess& child, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(child.stdoutFd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the stream. Bytes that arrived before it are already in `data`, but a
    // short block still counts as failure.
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

bool writeToStandardOutput(const void* data, std::size_t size) {
  // Set here as well, since this can run in a process that has started no child.
  signal(SIGPIPE, SIG_IGN);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(1, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

void askChildToStop(ChildProcess& child) {
  // kill with -1 would signal every process we may reach, and with 0 our own group, so a reaped or
  // unstarted child is skipped.
  if (child.pid > 0) kill(child.pid, SIGTERM);
}

bool writeToChild(ChildProcess& child, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Looked at before every attempt, so a quit can leave a block partly written.
    if (quitSignal() != 0) return false;
    ssize_t n = write(child.stdinFd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // The pipe is full: wait for room, looking at the quit a few times a second.
      pollfd room{child.stdinFd, POLLOUT, 0};
      // Wakes after at most 100 ms, or early on a signal; either way the loop returns to the quit
      // check.
      if (poll(&room, 1, 100) < 0 && errno != EINTR) return false;
      continue;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

int finishChild(ChildProcess& child) {
  // Closing comes before the wait: a child reading its input to the end would otherwise not exit,
  // and waitpid would block.
  if (child.stdinFd >= 0) close(child.stdinFd);
  child.stdinFd = -1;
  if (child.stdoutFd >= 0) close(child.stdoutFd);
  child.stdoutFd = -1;
  if (child.pid < 0) return -1;
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  child.pid = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void stopChild(ChildProcess& child) {
  if (child.stdinFd >= 0) close(child.stdinFd);
  child.stdinFd = -1;
  if (child.pid < 0) return;
  kill(child.pid, SIGTERM);
  int status = 0;
  // Polls every 10 ms. After 100 sleeps, about a second, SIGKILL is sent; if the next poll still
  // finds the child running, a blocking wait reaps it.
  for (int tries = 0; waitpid(child.pid, &status, WNOHANG) == 0; ++tries) {
    if (tries == 100) kill(child.pid, SIGKILL);
    if (tries > 100) {
      waitpid(child.pid, &status, 0);
      break;
    }
    sleepMilliseconds(10);
  }
  child.pid = -1;
}

bool stderrIsTerminal() { return isatty(2) == 1; }

int processId() { return int(getpid()); }

// Signal 0 delivers nothing and only tests the target; EPERM means the process exists but belongs
// to someone else.
bool processAlive(int pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

bool makeTemporaryFile(const std::string& stem, const std::string& extension, std::string* path,
                       std::string* error) {
  std::string pattern = temporaryFolder() + "/" + stem + "XXXXXX" + extension;
  // Fills in the six X's in place and creates the file in one step, so concurrent runs cannot get
  // the same name. The suffix length, 4 for ".wav", tells it where the X's end.
  int fd = mkstemps(pattern.data(), int(extension.size()));
  if (fd < 0) {
    if (error) *error = "cannot make a temporary file in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                        std::strerror(errno);
    return false;
  }
  close(fd);
  *path = pattern;
  return true;
}

std::string executablePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  // readlink adds no terminating null, so the length has to be passed.
  return std::string(path, std::size_t(n));
}

std::string userCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // An unset, empty or relative value falls through to HOME.
  if (cache && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache";
  return "";
}

bool fileChangeStamp(const std::string& path, std::int64_t* modified, std::int64_t* size) {
  struct stat info;
  // stat follows symbolic links, so the stamp is the target's; on failure both outputs keep their
  // old values.
  if (stat(path.c_str(), &info) != 0) return false;
  *modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  *size = std::int64_t(info.st_size);
  return true;
}

}  // namespace platform
