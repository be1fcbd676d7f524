// Win32 implementation of the window, its WGL context, the message box and the events (Windows).
// Main thread only, except the console and crash handlers, which only restore the display mode
// and post a close. Fullscreen at another size than the desktop's changes the display mode with
// ChangeDisplaySettings; every way out (Escape, close, a failed start, Ctrl-C or the console
// closing, exit, an unhandled exception or std::terminate) puts the desktop's mode back.
#include "platform/events.h"
#include "platform/quit_signal.h"
#include "platform/window.h"
#include "platform/win32_desktop_fallback.h"
#include "platform/win32_dpi.h"

#include <windows.h>
#include <GL/gl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>

namespace platform {
namespace {
const char kClassName[] = "Vextal";

HWND window = nullptr;
HDC deviceContext = nullptr;
HGLRC context = nullptr;
bool classRegistered = false;
bool fullscreenSet = false;
bool cursorHidden = false;
std::deque<Event> queue;  // translated messages waiting for pollEvent
std::atomic<HWND> closeTarget{nullptr};

// The display mode is ours to restore from any thread and from a crash: one flag, one call.
std::atomic<bool> modeChanged{false};
void restoreDisplayMode() {
  if (modeChanged.exchange(false)) ChangeDisplaySettingsA(nullptr, 0);
}

BOOL WINAPI onConsoleEvent(DWORD) {
  // Ctrl-C, Ctrl-Break, the console closing, logoff or shutdown: the desktop's mode first, then
  // a close for the frame loop (as the window's close button would), which ends the show. An
  // offline run (quit signals caught) also gets the event as its quit signal, from the handler
  // installed before this one (platform/quit_signal.h).
  restoreDisplayMode();
  HWND target = closeTarget.load();
  if (target) PostMessageA(target, WM_CLOSE, 0, 0);
  return target && !quitSignalsCaught() ? TRUE : FALSE;
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
  restoreDisplayMode();
  return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

std::terminate_handler previousTerminate = nullptr;
void onTerminate() {
  restoreDisplayMode();
  if (previousTerminate) previousTerminate();
  std::abort();
}

// vextal.exe is a GUI program (no console window when double-clicked). Started from a console it
// has no standard streams of its own: before main runs it takes the parent's console for those
// that are missing, so --help, --version and errors reach it. Streams redirected to a file or a
// pipe stay as they are; with no parent console (Explorer) none is made. Kernel calls only.
struct ProcessStart {
  ProcessStart() {
    const bool outMissing = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN;
    const bool errMissing = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN;
    if (!(outMissing || errMissing) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (outMissing && std::freopen("CONOUT$", "w", stdout))
      SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    if (errMissing && std::freopen("CONOUT$", "w", stderr))
      SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  }
} processStart;

void installRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
  previousFilter = SetUnhandledExceptionFilter(&onUnhandledException);
  previousTerminate = std::set_terminate(&onTerminate);
  std::atexit(&restoreDisplayMode);
}

// Virtual-key codes are the show's key codes; only the keys the SDL layer knows pass, the rest
// arrive as 0 (as there).
int translateKey(WPARAM vk) {
  switch (vk) {
    case VK_ESCAPE: return keys::Escape;
    case VK_TAB: return keys::Tab;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return keys::Shift;
    case VK_LEFT: return keys::Left;
    case VK_RIGHT: return keys::Right;
    case VK_UP: return keys::Up;
    case VK_DOWN: return keys::Down;
    case VK_SPACE: return keys::Space;
    case VK_RETURN: return keys::Return;
    default: break;
  }
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return int(vk);
  return 0;
}

void push(EventType type, int key = 0, int wheel = 0) {
  Event e;
  e.type = type;
  e.key = key;
  e.wheel = wheel;
  queue.push_back(e);
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      push(EventType::Quit);
      return 0;  // the frame loop ends the show and closes the window itself
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      push(EventType::KeyDown, translateKey(wParam));
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      push(EventType::KeyUp, translateKey(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      push(EventType::Wheel, 0, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_SYSCOMMAND:
      // No screen saver or monitor power-off during the show; Alt+F4 still closes.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;  // GL paints every pixel
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void pumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      push(EventType::Quit);
      continue;
    }
    DispatchMessageA(&msg);  // no TranslateMessage: the show reads keys, not characters
  }
}

bool registerClass(std::string* error) {
  if (classRegistered) return true;
  WNDCLASSA wc{};
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &windowProcedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) {
    if (error) *error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  classRegistered = true;
  return true;
}

// Switches the primary display to width x height; true when it now has that mode.
bool changeDisplayMode(int width, int height, int bits) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  mode.dmBitsPerPel = DWORD(bits);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return true;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;  // the depth the driver has
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

std::string lastErrorText(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// The pixel format: RGB of 8 bits each with no destination alpha (as the Linux build's window
// has: the blending reads destination alpha as 1), the asked depth and stencil, double-buffered;
// a driver's own format before Windows' generic one. 0 when none has all of that.
int findPixelFormat(HDC dc, const WindowConfig& config) {
  PIXELFORMATDESCRIPTOR pfd{};
  const int count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  int best = 0, bestScore = 0;
  for (int i = 1; i <= count; ++i) {
    if (!DescribePixelFormat(dc, i, sizeof pfd, &pfd)) continue;
    if ((pfd.dwFlags & needed) != needed || pfd.iPixelType != PFD_TYPE_RGBA) continue;
    if (pfd.cRedBits != 8 || pfd.cGreenBits != 8 || pfd.cBlueBits != 8 || pfd.cAlphaBits != 0) continue;
    if (pfd.cDepthBits < config.depthBits || pfd.cStencilBits < config.stencilBits) continue;
    const bool generic = (pfd.dwFlags & PFD_GENERIC_FORMAT) && !(pfd.dwFlags & PFD_GENERIC_ACCELERATED);
    int score = 4;
    if (!generic) score += 8;
    if (pfd.cDepthBits == config.depthBits) score += 2;
    if (pfd.cStencilBits == config.stencilBits) score += 1;
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

bool createContext(const WindowConfig& config, std::string* error) {
  deviceContext = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = BYTE(config.colourBits);
  pfd.cDepthBits = BYTE(config.depthBits);
  pfd.cStencilBits = BYTE(config.stencilBits);
  pfd.iLayerType = PFD_MAIN_PLANE;
  int format = deviceContext ? findPixelFormat(deviceContext, config) : 0;
  if (!format && deviceContext) format = ChoosePixelFormat(deviceContext, &pfd);  // what the driver suggests
  if (!format) {
    if (error) *error = lastErrorText("ChoosePixelFormat");
    return false;
  }
  DescribePixelFormat(deviceContext, format, sizeof pfd, &pfd);
  if (!SetPixelFormat(deviceContext, format, &pfd)) {
    if (error) *error = lastErrorText("SetPixelFormat");
    return false;
  }
  context = wglCreateContext(deviceContext);
  if (!context) {
    if (error) *error = lastErrorText("wglCreateContext");
    return false;
  }
  if (!wglMakeCurrent(deviceContext, context)) {
    if (error) *error = lastErrorText("wglMakeCurrent");
    return false;
  }
  // Vsync where the driver offers WGL_EXT_swap_control.
  using SwapInterval = BOOL(WINAPI*)(int);
  auto swapInterval = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
  if (swapInterval) swapInterval(1);
  return true;
}
}  // namespace

void becomeDpiAware() {
  static const bool done = SetProcessDPIAware() != FALSE;
  (void)done;
}

bool displayAvailable() { return true; }  // a Windows session always has a desktop

void useOffscreenVideoWhenNoDisplay() {}  // offline output draws into a hidden window

std::string whyNoDisplay() { return "no desktop"; }

bool openWindow(const WindowConfig& config, WindowInfo* info, std::string* error) {
  if (window) {
    if (error) *error = "a window is already open";
    return false;
  }
  becomeDpiAware();
  if (!registerClass(error)) return false;
  installRestoreHandlers();
  fullscreenSet = false;
  if (config.fullscreen && !config.hidden) {
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN), desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    if (desktopWidth == config.width && desktopHeight == config.height) {
      fullscreenSet = true;  // a borderless window over the whole desktop: nothing to restore
    } else if (changeDisplayMode(config.width, config.height, config.colourBits)) {
      modeChanged = true;
      fullscreenSet = true;
    }  // otherwise the show stays windowed at the requested size
  }
  // A hidden window (offline output) has no frame, as an unmapped window has none on X: its outer
  // height, which sizes the render targets, is its client height there too.
  DWORD style =
      fullscreenSet || config.hidden ? WS_POPUP : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const DWORD exStyle = fullscreenSet ? WS_EX_APPWINDOW | WS_EX_TOPMOST : WS_EX_APPWINDOW;
  RECT frame = {0, 0, config.width, config.height};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);  // CreateWindow sizes include the frame
  const int x = fullscreenSet ? 0 : CW_USEDEFAULT, y = fullscreenSet ? 0 : CW_USEDEFAULT;
  window = CreateWindowExA(exStyle, kClassName, config.title, style, x, y, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) {
    if (error) *error = lastErrorText("CreateWindowEx");
    closeWindow();
    // No window on this desktop (under Wine: a session that an earlier command with no display
    // left behind): the same run in a child on a desktop of its own, which ends this process.
    runOnOwnDesktopOrReturn(!config.hidden);
    return false;
  }
  closeTarget = window;
  if (!createContext(config, error)) {
    closeWindow();
    return false;
  }
  if (!config.hidden) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
  }
  if (fullscreenSet && !cursorHidden) {
    ShowCursor(FALSE);
    cursorHidden = true;
  }
  if (info) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    info->fullscreen = fullscreenSet;
    info->clientWidth = client.right - client.left;
    info->clientHeight = client.bottom - client.top;
    // A hidden window is not laid out by the window manager: its client is what was asked.
    if (info->clientWidth <= 0 || info->clientHeight <= 0) {
      info->clientWidth = config.width;
      info->clientHeight = config.height;
    }
    info->outerHeight = fullscreenSet ? info->clientHeight : int(outer.bottom - outer.top);
  }
  return true;
}

void setWindowTitle(const char* title) {
  if (window) SetWindowTextA(window, title);
}

void swapBuffers() {
  if (deviceContext) SwapBuffers(deviceContext);
}

void restoreDisplay() {
  if (!window) return;
  restoreDisplayMode();
  fullscreenSet = false;
  if (cursorHidden) {
    ShowCursor(TRUE);
    cursorHidden = false;
  }
  ShowWindow(window, SW_HIDE);
}

void closeWindow() {
  if (context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    context = nullptr;
  }
  if (deviceContext) {
    ReleaseDC(window, deviceContext);
    deviceContext = nullptr;
  }
  restoreDisplayMode();
  fullscreenSet = false;
  if (cursorHidden) {
    ShowCursor(TRUE);
    cursorHidden = false;
  }
  if (window) {
    closeTarget = nullptr;
    DestroyWindow(window);
    window = nullptr;
    pumpMessages();  // the destruction's own messages
    queue.clear();
  }
}

bool windowOpen() { return window != nullptr; }

void* glProcAddress(const char* name) {
  if (!context) return nullptr;
  // wglGetProcAddress knows only what is past GL 1.1 and answers some misses with 1, 2, 3 or -1;
  // the GL 1.1 names are opengl32.dll's own exports.
  PROC p = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(p);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
    static HMODULE opengl = LoadLibraryA("opengl32.dll");
    p = opengl ? GetProcAddress(opengl, name) : nullptr;
  }
  return reinterpret_cast<void*>(p);
}

void showMessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  MessageBoxA(window && IsWindowVisible(window) ? window : nullptr, text, caption,
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

bool pollEvent(Event& event) {
  pumpMessages();
  if (queue.empty()) return false;
  event = queue.front();
  queue.pop_front();
  return true;
}

void injectEvent(const Event& event) {
  if (event.type == EventType::None) return;
  Event e = event;
  // The key goes out as its virtual key and comes back translated: a code with no key is 0.
  if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) e.key = translateKey(WPARAM(e.key));
  queue.push_back(e);
}

}  // namespace platform
