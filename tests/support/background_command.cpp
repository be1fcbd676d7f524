// Background commands over posix_spawn, in their own process group.
#include "support/background_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// Starts a shell command and lets a test poll its stderr file, signal it and collect its exit
// status. The methods share pid_, which is positive from a successful spawn until waitForExit is
// done with the child, and -1 otherwise; signal then does nothing and waitForExit returns -1.
// waitForText only peeks at the child's state, so waitForExit can still fetch the status after it.
extern char** environ;

BackgroundCommand::BackgroundCommand(const std::string& command, const std::string& stderrPath)
    : stderrPath_(stderrPath) {
  const std::string line = "exec 2>'" + stderrPath + "' >/dev/null; exec " + command;
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 makes the child leader of a new group whose id is its own pid, so waitForExit can kill
  // it and its children through -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) == 0) pid_ = pid;
  posix_spawnattr_destroy(&attributes);
}

BackgroundCommand::~BackgroundCommand() {
  // With no time allowed, waitForExit polls once, then kills the group and reaps the child, so no
  // zombie is left.
  if (pid_ > 0) waitForExit(0.0);
}

std::string BackgroundCommand::stderrText() const {
  std::ifstream in(stderrPath_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool BackgroundCommand::waitForText(const std::string& text, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (stderrText().find(text) != std::string::npos) return true;
    siginfo_t exited{};
    // With WNOHANG a child still running leaves si_pid at 0. The file is read once more after the
    // exit because the text may have arrived since the read above.
    if (pid_ <= 0 || waitid(P_PID, id_t(pid_), &exited, WEXITED | WNOHANG | WNOWAIT) != 0 || exited.si_pid != 0)
      return stderrText().find(text) != std::string::npos;  // it has ended (and stays to be waited for)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void BackgroundCommand::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

int BackgroundCommand::waitForExit(double seconds) {
  if (pid_ <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0) {
      pid_ = -1;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= until) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  // A child ended by SIGTERM (15) gives 128 + 15 = 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
