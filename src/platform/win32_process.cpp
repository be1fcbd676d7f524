// Helper programs on Windows: CreateProcess with a pipe to the child's standard input (ffmpeg.exe
// found on PATH) or from its standard output (the video's render workers); process id, temporary
// files, file replacement, the program's path, the cache folder and file change stamps over Win32.
// Main thread. The pipe to a child's input is a named pipe written with overlapped writes, so that
// a write the child does not take gives way to a quit signal.
// Limit: arguments are quoted by the usual command-line rules.
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "platform/quit_signal.h"

namespace platform {
namespace {
std::map<int, HANDLE> processes;  // pid -> process handle, until finishChild
// The write end of a child's stdin, opened for overlapped writes, and the event they signal.
struct InputPipe {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE written = nullptr;
};
std::map<int, InputPipe> pipes;  // pid -> its stdin, until finishChild or stopChild

// A pipe whose write end (ours) takes overlapped writes and whose read end the child inherits.
// CreatePipe's anonymous pipes cannot be written overlapped; a named pipe of a name nobody else
// uses (this process's id and a count), one instance, local clients only, can.
bool makeInputPipe(HANDLE* readEnd, InputPipe* writeEnd, std::string* error) {
  static std::atomic<unsigned> serial{0};
  const std::string name = "\\\\.\\pipe\\vextal-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(serial++);
  HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 20, 0, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child = CreateFileA(name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE event = child != INVALID_HANDLE_VALUE ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
  if (!event) {
    if (error) *error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
    if (child != INVALID_HANDLE_VALUE) CloseHandle(child);
    CloseHandle(pipe);
    return false;
  }
  *readEnd = child;
  writeEnd->pipe = pipe;
  writeEnd->written = event;
  return true;
}

void closeInputPipe(ChildProcess& child) {
  auto it = pipes.find(child.pid);
  if (it != pipes.end()) {
    CloseHandle(it->second.pipe);
    CloseHandle(it->second.written);
    pipes.erase(it);
  }
  child.stdinFd = -1;
}

// One argument quoted so that the child's command-line parser gives it back unchanged.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

// argv[0] on PATH, with ".exe" when it has no extension of its own.
std::string findProgram(const std::string& name) {
  char found[MAX_PATH];
  if (SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr) > 0) return found;
  return "";
}
}  // namespace

bool spawnWithInputPipe(const std::vector<std::string>& argv, const std::string& logPath,
                        ChildProcess* child, std::string* error) {
  if (argv.empty()) return false;
  const std::string program = findProgram(argv[0]);
  if (program.empty()) {
    if (error) *error = "cannot find the program '" + argv[0] + "' (is it installed?)";
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  InputPipe writeEnd;
  if (!makeInputPipe(&readEnd, &writeEnd, error)) return false;  // only the read end goes to the child
  HANDLE log = INVALID_HANDLE_VALUE;
  if (!logPath.empty())
    log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = readEnd;
  start.hStdOutput = log != INVALID_HANDLE_VALUE ? log : GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = log != INVALID_HANDLE_VALUE ? log : GetStdHandle(STD_ERROR_HANDLE);
  std::string commandLine;
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + quoted(a);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &start, &info);
  const DWORD why = GetLastError();
  CloseHandle(readEnd);
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  if (!started) {
    CloseHandle(writeEnd.pipe);
    CloseHandle(writeEnd.written);
    if (error) *error = "cannot start '" + argv[0] + "' (error " + std::to_string(why) + ")";
    return false;
  }
  CloseHandle(info.hThread);
  const int pid = int(info.dwProcessId);
  processes[pid] = info.hProcess;
  pipes[pid] = writeEnd;
  child->pid = pid;
  child->stdinFd = pid;  // the pipe is found by the pid
  return true;
}

bool spawnWithOutputPipe(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                         ChildProcess* child, std::string* error) {
  if (argv.empty()) return false;
  const std::string program = findProgram(argv[0]);
  if (program.empty()) {
    if (error) *error = "cannot find the program '" + argv[0] + "'";
    return false;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
    if (error) *error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);  // only the write end goes to the child
  // Our environment with the extra entries in place of any of the same name.
  std::string block;
  if (char* strings = GetEnvironmentStringsA()) {
    for (const char* e = strings; *e; e += std::strlen(e) + 1) {
      bool replaced = false;
      for (const std::string& extra : extraEnvironment)
        if (_strnicmp(e, extra.c_str(), extra.find('=') + 1) == 0) replaced = true;
      if (!replaced) block.append(e).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
  }
  for (const std::string& extra : extraEnvironment) block.append(extra).push_back('\0');
  block.push_back('\0');
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = writeEnd;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string commandLine;
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + quoted(a);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      block.data(), nullptr, &start, &info);
  const DWORD why = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    if (error) *error = "cannot start '" + argv[0] + "' (error " + std::to_string(why) + ")";
    return false;
  }
  CloseHandle(info.hThread);
  const int pid = int(info.dwProcessId);
  processes[pid] = info.hProcess;
  child->pid = pid;
  // Kernel handles keep their meaning in 32 bits; the reader threads need no shared table.
  child->stdoutFd = int(HandleToLong(readEnd));
  return true;
}

bool readFromChild(ChildProcess& child, void* data, std::size_t size) {
  if (child.stdoutFd == -1) return false;
  HANDLE pipe = LongToHandle(child.stdoutFd);
  char* p = static_cast<char*>(data);
  while (size > 0) {
    DWORD got = 0;
    const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
    if (!ReadFile(pipe, p, chunk, &got, nullptr) || got == 0) return false;  // the end, or the child died
    p += got;
    size -= got;
  }
  return true;
}

bool writeToStandardOutput(const void* data, std::size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
    if (!WriteFile(out, p, chunk, &written, nullptr)) return false;
    p += written;
    size -= written;
  }
  return true;
}

void askChildToStop(ChildProcess& child) {
  auto process = processes.find(child.pid);
  if (process != processes.end()) TerminateProcess(process->second, 1);
}

bool writeToChild(ChildProcess& child, const void* data, std::size_t size) {
  auto it = pipes.find(child.pid);
  if (it == pipes.end()) return false;
  const InputPipe& in = it->second;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (quitSignal() != 0) return false;
    OVERLAPPED write{};
    write.hEvent = in.written;
    const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
    if (!WriteFile(in.pipe, p, chunk, nullptr, &write)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;  // the child has gone away
      // The pipe is full: wait for the child to take it, looking at the quit a few times a second.
      while (WaitForSingleObject(in.written, 100) == WAIT_TIMEOUT) {
        if (quitSignal() == 0) continue;
        // The write is called off; until it has ended the system may still read `data`. Should
        // the cancel not end it, the child is ended, which breaks the pipe.
        CancelIoEx(in.pipe, &write);
        if (WaitForSingleObject(in.written, 1000) == WAIT_TIMEOUT) askChildToStop(child);
        DWORD ignored = 0;
        GetOverlappedResult(in.pipe, &write, &ignored, TRUE);
        return false;
      }
    }
    DWORD written = 0;
    if (!GetOverlappedResult(in.pipe, &write, &written, TRUE)) return false;  // the child has gone away
    p += written;
    size -= written;
  }
  return true;
}

int finishChild(ChildProcess& child) {
  closeInputPipe(child);
  if (child.stdoutFd != -1) CloseHandle(LongToHandle(child.stdoutFd));
  child.stdoutFd = -1;
  auto process = processes.find(child.pid);
  if (process == processes.end()) return -1;
  WaitForSingleObject(process->second, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process->second, &code) != FALSE;
  CloseHandle(process->second);
  processes.erase(process);
  child.pid = -1;
  return known ? int(code) : -1;
}

// The child's input is closed first (a child that reads sees its end); one that has not ended a
// second later is terminated.
void stopChild(ChildProcess& child) {
  closeInputPipe(child);
  auto process = processes.find(child.pid);
  if (process == processes.end()) return;
  if (WaitForSingleObject(process->second, 1000) == WAIT_TIMEOUT) TerminateProcess(process->second, 1);
  WaitForSingleObject(process->second, 5000);
  CloseHandle(process->second);
  processes.erase(process);
  child.pid = -1;
}

bool stderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

int processId() { return int(GetCurrentProcessId()); }

bool processAlive(int pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // one of another user's
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

std::string temporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  return length == 0 || length > MAX_PATH ? std::string() : std::string(folder, length);
}

bool makeTemporaryFile(const std::string& stem, const std::string& extension, std::string* path,
                       std::string* error) {
  const std::string folder = temporaryFolder();
  if (folder.empty()) {
    if (error) *error = "cannot find the temporary folder (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uint64_t seed = std::uint64_t(counter.QuadPart) ^ (std::uint64_t(GetCurrentProcessId()) << 32);
  DWORD why = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(folder) + stem;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;  // one LCG step per letter
      name.push_back(kLetters[(seed >> 33) % 36]);
    }
    name += extension;
    // CREATE_NEW fails when the name exists: the file is ours alone.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      *path = name;
      return true;
    }
    why = GetLastError();
    if (why != ERROR_FILE_EXISTS) break;
  }
  if (error) *error = "cannot make a temporary file in " + std::string(folder) + " (error " + std::to_string(why) + ")";
  return false;
}

std::string executablePath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string userCacheFolder() {
  char folder[MAX_PATH];
  for (const char* name : {"XDG_CACHE_HOME", "LOCALAPPDATA"}) {
    DWORD n = GetEnvironmentVariableA(name, folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::string(folder, n);
  }
  return "";
}

bool fileChangeStamp(const std::string& path, std::int64_t* modified, std::int64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
  // 100-nanosecond units since 1601: only compared, never converted.
  *modified = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime) * 100;
  *size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

}  // namespace platform
