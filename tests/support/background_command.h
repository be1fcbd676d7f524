// A shell command run in the background for tests that signal it midway: started with default
// signal dispositions (so SIGINT reaches it even from a non-interactive shell), its standard error
// in a file, waited for with a bound so a hang fails the test instead of stopping the suite.
#pragma once
#include <string>

class BackgroundCommand {
 public:
  // Runs `command` with /bin/sh (exec'd, so a signal reaches the command itself); stderr goes to
  // `stderrPath`, stdout to /dev/null.
  BackgroundCommand(const std::string& command, const std::string& stderrPath);
  // Kills the command's process group if it is still running.
  ~BackgroundCommand();
  // True once `text` appears in its stderr, false when `seconds` pass first or it exits.
  bool waitForText(const std::string& text, double seconds);
  void signal(int number);
  // The exit status (128 + the signal when one ended it), or -1 when it still runs after
  // `seconds` (it is then killed).
  int waitForExit(double seconds);
  std::string stderrText() const;

 private:
  int pid_ = -1;
  std::string stderrPath_;
};
