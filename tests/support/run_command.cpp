// Shell commands for tests, over popen.
#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

// Runs the command through popen and drains its output before pclose waits for the status, so long
// output cannot block it; `output` stays untouched if popen fails.
int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int raw = pclose(pipe);
  if (output) *output = text;
  if (raw == -1) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
