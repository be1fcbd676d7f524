// Win32 implementation of the own-desktop fallback (see win32_desktop_fallback.h). It runs only
// on the failure path: on a desktop where the window opens, none of this is ever called.
#include "platform/win32_desktop_fallback.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace platform {
namespace {
// Set in the child's environment: the child reports its own failure instead of trying again.
const wchar_t kChildMarker[] = L"VEXTAL_OWN_DESKTOP";

// An inheritable copy of one of this process's standard handles (null when it has none), so
// that the child's output, errors and input are this process's own.
HANDLE inheritableStdHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Ctrl-C and the console closing reach the child too, which ends its show and restores the
// display mode itself; this process only waits for it and passes its exit code on.
BOOL WINAPI leaveConsoleEventsToChild(DWORD) { return TRUE; }

// This program's path, however long.
std::vector<wchar_t> modulePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return path;
    path.resize(path.size() * 2);
  }
}
}  // namespace

void runOnOwnDesktopOrReturn(bool visible) {
  if (GetEnvironmentVariableW(kChildMarker, nullptr, 0) > 0) return;  // this is the child already
  const std::vector<wchar_t> program = modulePath();
  if (program.empty()) return;
  wchar_t name[48];
  std::swprintf(name, sizeof name / sizeof name[0], L"Vextal-%lu", GetCurrentProcessId());
  HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) return;

  const wchar_t* line = GetCommandLineW();
  std::vector<wchar_t> commandLine(line, line + std::wcslen(line) + 1);  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = name;  // a desktop of this process's window station
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritableStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritableStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritableStdHandle(STD_ERROR_HANDLE);
  std::fflush(nullptr);
  SetEnvironmentVariableW(kChildMarker, L"1");
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(program.data(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                      nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableW(kChildMarker, nullptr);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h) CloseHandle(h);
  if (!started) {
    CloseDesktop(desktop);
    return;
  }
  // The child ends with this process, however this one is ended (a job closed with its last
  // handle kills what is in it).
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, child.hProcess);
  }
  SetConsoleCtrlHandler(&leaveConsoleEventsToChild, TRUE);
  HDESK previous = visible ? OpenInputDesktop(0, FALSE, DESKTOP_SWITCHDESKTOP) : nullptr;
  if (previous && !SwitchDesktop(desktop)) {
    CloseDesktop(previous);
    previous = nullptr;
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(child.hProcess, &code)) code = 1;
  if (previous) {
    SwitchDesktop(previous);
    CloseDesktop(previous);
  }
  CloseHandle(child.hProcess);
  CloseDesktop(desktop);
  std::exit(int(code));
}

}  // namespace platform
