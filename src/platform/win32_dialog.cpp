// Win32 implementation of the setup dialog: a modal dialog from a template built in memory (two
// disabled drop-down lists, "Fullscreen" and "Sound", "LATE" the default button with the focus,
// "NEVER"; Escape and the close button are "NEVER"), and the close request by window title.
// Main thread only (the close request: any thread).
#include "platform/dialog.h"
#include "platform/win32_desktop_fallback.h"
#include "platform/win32_dpi.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {
DialogObserver dialogObserver = nullptr;
void* dialogObserverUser = nullptr;

const char kCaption[] = "Vextal Dialog - cedo42";
enum : WORD { kDeviceLabel = 1000, kModeLabel, kDevices, kModes, kFullscreen, kSound, kLate, kNever };
constexpr UINT kShownMessage = WM_APP + 1;  // posted from WM_INITDIALOG: the dialog is on screen

// A DLGTEMPLATE and its items as WORDs (the template's own alignment unit).
class TemplateWriter {
 public:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    word(WORD(d & 0xFFFF));
    word(WORD(d >> 16));
  }
  void text(const char* s) {  // ASCII to UTF-16, zero-terminated
    for (; *s; ++s) word(WORD(static_cast<unsigned char>(*s)));
    word(0);
  }
  void alignDword() {
    if (words_.size() % 2) word(0);
  }
  // One control: class atom 0x0080 button, 0x0082 static, 0x0085 combo box.
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const char* title) {
    alignDword();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);  // extended style
    word(WORD(x));
    word(WORD(y));
    word(WORD(cx));
    word(WORD(cy));
    word(id);
    word(0xFFFF);
    word(classAtom);
    text(title);
    word(0);  // no creation data
  }
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

// Layout in dialog units: the lists on the left, the check boxes, then the two buttons, one row.
// Tab order is the template's order: "LATE", "NEVER", "Fullscreen", "Sound".
TemplateWriter buildTemplate() {
  TemplateWriter t;
  const WORD itemCount = 8;
  t.dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFOREGROUND);
  t.dword(0);
  t.word(itemCount);
  t.word(0);    // x
  t.word(0);    // y
  t.word(336);  // cx
  t.word(40);   // cy
  t.word(0);    // no menu
  t.word(0);    // the standard dialog class
  t.text(kCaption);
  t.word(8);  // point size
  t.text("MS Shell Dlg");
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 244, 13, 40, 14, kLate, 0x0080, "LATE");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 289, 13, 40, 14, kNever, 0x0080, "NEVER");
  t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 188, 9, 50, 10, kFullscreen, 0x0080, "Fullscreen");
  t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 188, 21, 50, 10, kSound, 0x0080, "Sound");
  t.item(SS_LEFT, 7, 7, 75, 8, kDeviceLabel, 0x0082, "Vid Device");
  t.item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED, 7, 17, 75, 60, kDevices, 0x0085, "");
  t.item(SS_LEFT, 89, 7, 92, 8, kModeLabel, 0x0082, "Device Mode");
  t.item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED, 89, 17, 92, 60, kModes, 0x0085, "");
  return t;
}

struct DialogRun {
  const DialogContent* content = nullptr;
  DialogChoice choice;
  DialogOutcome outcome = DialogOutcome::Quit;
};

std::string controlText(HWND control) {
  if (!control) return "";
  char text[256] = {};
  GetWindowTextA(control, text, sizeof text);
  return text;
}

std::vector<std::string> listEntries(HWND combo) {
  std::vector<std::string> entries;
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    std::string entry(std::size_t(length > 0 ? length : 0) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(std::size_t(length > 0 ? length : 0));
    entries.push_back(entry);
  }
  return entries;
}

DialogView readBack(HWND dialog) {
  DialogView v;
  v.caption = controlText(dialog);
  for (WORD id : {kDeviceLabel, kModeLabel, kFullscreen, kSound, kLate, kNever})
    v.texts.push_back(controlText(GetDlgItem(dialog, id)));
  HWND devices = GetDlgItem(dialog, kDevices), modes = GetDlgItem(dialog, kModes);
  v.devices = listEntries(devices);
  v.deviceSelected = int(SendMessageA(devices, CB_GETCURSEL, 0, 0));
  v.devicesEnabled = IsWindowEnabled(devices) != FALSE;
  v.modes = listEntries(modes);
  v.modeSelected = int(SendMessageA(modes, CB_GETCURSEL, 0, 0));
  v.modesEnabled = IsWindowEnabled(modes) != FALSE;
  v.fullscreenChecked = IsDlgButtonChecked(dialog, kFullscreen) == BST_CHECKED;
  v.soundChecked = IsDlgButtonChecked(dialog, kSound) == BST_CHECKED;
  const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(def) == DC_HASDEFID) v.defaultButton = controlText(GetDlgItem(dialog, LOWORD(def)));
  v.focused = controlText(GetFocus());
  return v;
}

void fillList(HWND combo, const std::vector<std::string>& entries, int selected) {
  for (const std::string& e : entries) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  if (selected >= 0 && selected < int(entries.size())) SendMessageA(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

void end(HWND dialog, DialogRun& run, DialogOutcome outcome) {
  run.outcome = outcome;
  run.choice.fullscreen = IsDlgButtonChecked(dialog, kFullscreen) == BST_CHECKED;
  run.choice.sound = IsDlgButtonChecked(dialog, kSound) == BST_CHECKED;
  run.choice.deviceSelected = int(SendDlgItemMessageA(dialog, kDevices, CB_GETCURSEL, 0, 0));
  run.choice.modeSelected = int(SendDlgItemMessageA(dialog, kModes, CB_GETCURSEL, 0, 0));
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      run = reinterpret_cast<DialogRun*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(lParam));
      const DialogContent& c = *run->content;
      fillList(GetDlgItem(dialog, kDevices), c.devices, c.deviceSelected);
      fillList(GetDlgItem(dialog, kModes), c.modes, c.modeSelected);
      CheckDlgButton(dialog, kFullscreen, c.fullscreen ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, kSound, c.sound ? BST_CHECKED : BST_UNCHECKED);
      SendMessageA(dialog, DM_SETDEFID, kLate, 0);
      SetFocus(GetDlgItem(dialog, kLate));
      SetForegroundWindow(dialog);
      PostMessageA(dialog, kShownMessage, 0, 0);
      return FALSE;  // the focus is set here
    }
    case kShownMessage:
      if (dialogObserver) dialogObserver(readBack(dialog), dialogObserverUser);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:  // Enter with the focus on anything but a push button: the default, "LATE"
        case kLate:
          end(dialog, *run, DialogOutcome::Start);
          return TRUE;
        case IDCANCEL:  // Escape and the close button
        case kNever:
          end(dialog, *run, DialogOutcome::Quit);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
}  // namespace

DialogOutcome showSetupDialog(const DialogContent& content, DialogChoice* choice) {
  becomeDpiAware();
  TemplateWriter t = buildTemplate();
  DialogRun run;
  run.content = &content;
  const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.data(), nullptr, &dialogProcedure,
                                                 reinterpret_cast<LPARAM>(&run));
  if (result <= 0) {
    runOnOwnDesktopOrReturn(true);  // as for the show's window: a desktop of our own, or back
    return DialogOutcome::Unavailable;
  }
  // The dialog is gone; what it left in the queue goes before the show window opens.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  if (choice) *choice = run.choice;
  return run.outcome;
}

void observeSetupDialog(DialogObserver observer, void* user) {
  dialogObserver = observer;
  dialogObserverUser = user;
}

bool requestWindowClose(const std::string& title) {
  HWND target = FindWindowA(nullptr, title.c_str());
  if (!target) return false;
  return PostMessageA(target, WM_CLOSE, 0, 0) != FALSE;
}

}  // namespace platform
