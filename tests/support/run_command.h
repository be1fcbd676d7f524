// Running a shell command from a test and capturing what it prints on standard output (add
// "2>&1" to the command for standard error too).
#pragma once
#include <string>

// Returns the exit status, 128 + the signal when the command was killed, -1 when it could not run.
int runCommand(const std::string& command, std::string* output = nullptr);
