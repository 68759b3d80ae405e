// ozguidriver: drives the windows of another program in the same Wine prefix and display,
// as a user would, for the GUI tests (guitest.py talks to it).
//
// Line protocol on standard input and output, UTF-8 both ways. A request is one line of
// fields separated by tabs; a field may hold \t, \n and \\ escapes. A reply is one line,
// "ok " followed by a JSON value, or "error " followed by a JSON string. Windows are named
// by their handle as a decimal number; controls by their id, or "-" for the window itself.
// Everything outside ASCII in a reply is written as a \u escape, so that the console's code
// page never touches it.
//
// Actions that stand for the user's hands come in two kinds: real input through SendInput
// (mouse clicks and drags with Ctrl or Shift held, keys typed at the focused window), and
// messages posted to a control (a button pressed, a key or characters delivered to one
// control) for where a real pointer is not needed. Reading a tree view or answering the
// folder picker needs memory in the other process; it is borrowed with VirtualAllocEx.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "winui/handles.hpp"
#include "winui/text.hpp"

namespace {

using oz::winui::FromUtf8;
using oz::platform::KernelHandle;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- replies -----------------------------------------------------------------------

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

std::string JsonString(const std::string& ascii) { return JsonString(FromUtf8(ascii)); }

// A JSON object built field by field.
class Json {
 public:
  Json& Add(const char* name, const std::string& rawValue) {
    text_ += text_.empty() ? "{" : ",";
    text_ += "\"";
    text_ += name;
    text_ += "\":";
    text_ += rawValue;
    return *this;
  }
  Json& Add(const char* name, const std::wstring& value) { return Add(name, JsonString(value)); }
  Json& Add(const char* name, long long value) { return Add(name, std::to_string(value)); }
  Json& Flag(const char* name, bool value) { return Add(name, std::string(value ? "true" : "false")); }
  std::string Str() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

void Reply(const std::string& line) {
  std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// ---- requests ----------------------------------------------------------------------

bool ReadLine(std::string& line) {
  line.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char c;
  DWORD got = 0;
  while (ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return !line.empty();
}

std::vector<std::wstring> SplitFields(const std::string& line) {
  std::vector<std::wstring> fields;
  std::string field;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.push_back(FromUtf8(field));
      field.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      char next = line[++i];
      field += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      field += c;
    }
  }
  fields.push_back(FromUtf8(field));
  return fields;
}

long long Number(const std::wstring& text) {
  wchar_t* end = nullptr;
  long long value = std::wcstoll(text.c_str(), &end, 0);
  if (text.empty() || *end != L'\0') throw Failure("not a number: " + oz::winui::ToUtf8(text));
  return value;
}

HWND WindowArg(const std::wstring& text) {
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(Number(text)));
  if (!IsWindow(window)) throw Failure("no such window");
  return window;
}

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK FindControl(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(child) != search->id) return TRUE;
  search->found = child;
  return FALSE;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

// The window itself for "-", else its control with that id (searched at any depth, as a
// dialog's group boxes do not parent their controls but a property sheet's pages do).
HWND ControlArg(HWND top, const std::wstring& text) {
  if (text == L"-") return top;
  int id = static_cast<int>(Number(text));
  HWND direct = GetDlgItem(top, id);
  if (direct != nullptr) return direct;
  ControlSearch search{id, nullptr};
  EnumChildWindows(top, &FindControl, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) throw Failure("no control " + std::to_string(id));
  return search.found;
}

// ---- reading windows ---------------------------------------------------------------

std::wstring WindowText(HWND window) {
  wchar_t buffer[4096];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                           &length)) {
    return {};
  }
  return std::wstring(buffer, length < 4096 ? length : 4095);
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result)) {
    throw Failure("the window does not answer");
  }
  return static_cast<LRESULT>(result);
}

bool IsCheckable(HWND window) {
  if (ClassName(window) != L"Button") return false;
  LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
         type == BS_3STATE || type == BS_AUTO3STATE;
}

std::string Rect(HWND window, HWND relativeTo) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, relativeTo, reinterpret_cast<POINT*>(&rect), 2);
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom) + "]";
}

std::string Describe(HWND window, HWND top) {
  LONG style = GetWindowLongW(window, GWL_STYLE);
  Json json;
  json.Add("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
      .Add("id", static_cast<long long>(GetDlgCtrlID(window)))
      .Add("class", ClassName(window))
      .Add("text", WindowText(window))
      .Add("style", static_cast<long long>(static_cast<unsigned long>(style)))
      .Flag("visible", IsWindowVisible(window) != FALSE)
      .Flag("enabled", IsWindowEnabled(window) != FALSE);
  if (IsCheckable(window)) json.Add("checked", static_cast<long long>(Ask(window, BM_GETCHECK)));
  HWND focus = nullptr;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) focus = info.hwndFocus;
  json.Flag("focused", focus == window).Add("rect", Rect(window, top));
  return json.Str();
}

struct TopWindow {
  HWND window;
  std::wstring title, className;
};

std::vector<TopWindow> TopWindows() {
  std::vector<HWND> windows;
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
  std::vector<TopWindow> found;
  for (HWND window : windows) {
    if (IsWindowVisible(window)) found.push_back({window, WindowText(window), ClassName(window)});
  }
  return found;
}

std::string DescribeTop(const TopWindow& top) {
  DWORD process = 0;
  GetWindowThreadProcessId(top.window, &process);
  return Json()
      .Add("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(top.window)))
      .Add("title", top.title)
      .Add("class", top.className)
      .Add("pid", static_cast<long long>(process))
      .Add("rect", Rect(top.window, HWND_DESKTOP))
      .Str();
}

// Polls until `found` gives a window or the time is up; windows appear when the program
// under test gets to them, so waiting is the normal case, not an error.
HWND WaitFor(DWORD timeoutMs, const std::function<HWND()>& found) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = found()) return window;
    if (GetTickCount() - start > timeoutMs) return nullptr;
    Sleep(50);
  }
}

// ---- memory in the other process ---------------------------------------------------

class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process));
    if (!process_) throw Failure("cannot open the program's process");
    address_ = VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address_ == nullptr) throw Failure("cannot borrow memory in the program's process");
  }
  ~RemoteBuffer() { VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE); }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  void* Address(size_t offset = 0) const { return static_cast<char*>(address_) + offset; }
  void Write(const void* bytes, size_t size, size_t offset = 0) {
    if (offset + size > size_ || !WriteProcessMemory(process_.get(), Address(offset), bytes, size, nullptr)) {
      throw Failure("cannot write the program's memory");
    }
  }
  void Read(void* bytes, size_t size, size_t offset = 0) const {
    if (offset + size > size_ || !ReadProcessMemory(process_.get(), Address(offset), bytes, size, nullptr)) {
      throw Failure("cannot read the program's memory");
    }
  }

 private:
  KernelHandle process_;
  void* address_ = nullptr;
  size_t size_;
};

// ---- input -------------------------------------------------------------------------

struct Modifiers {
  bool ctrl = false, shift = false, alt = false;
};

Modifiers ModifiersArg(const std::vector<std::wstring>& fields, size_t index) {
  Modifiers mods;
  if (index < fields.size()) {
    const std::wstring& text = fields[index];
    mods.ctrl = text.find(L"ctrl") != std::wstring::npos;
    mods.shift = text.find(L"shift") != std::wstring::npos;
    mods.alt = text.find(L"alt") != std::wstring::npos;
  }
  return mods;
}

INPUT KeyInput(WORD key, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

void PressModifiers(const Modifiers& mods, bool up) {
  std::vector<INPUT> inputs;
  if (mods.ctrl) inputs.push_back(KeyInput(VK_CONTROL, up));
  if (mods.shift) inputs.push_back(KeyInput(VK_SHIFT, up));
  if (mods.alt) inputs.push_back(KeyInput(VK_MENU, up));
  if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}


INPUT MouseInput(DWORD flags, POINT screen) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  input.mi.dx = static_cast<LONG>((screen.x * 65536 + width / 2) / width);
  input.mi.dy = static_cast<LONG>((screen.y * 65536 + height / 2) / height);
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  return input;
}

void SendMouse(DWORD flags, POINT screen) {
  INPUT input = MouseInput(flags, screen);
  SendInput(1, &input, sizeof(INPUT));
  Sleep(30);  // lets the system deliver one event before the next, as a hand would
}

// A click with Ctrl or Shift held. Under Wine the X server's own modifier state comes
// with every pointer event and overrides keys sent with SendInput, so such a click would
// arrive without its keys: the pointer moves there for real, and the press and release
// are posted to the control with the keys in their flags, as the system would send them.
void ModifiedClick(HWND window, POINT client, const Modifiers& mods) {
  POINT screen = client;
  ClientToScreen(window, &screen);
  HWND top = GetAncestor(window, GA_ROOT);
  if (GetForegroundWindow() != top) SetForegroundWindow(top);
  SendMouse(0, screen);
  WPARAM keys = (mods.ctrl ? MK_CONTROL : 0) | (mods.shift ? MK_SHIFT : 0);
  LPARAM at = MAKELPARAM(client.x, client.y);
  PostMessageW(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
  PostMessageW(window, WM_LBUTTONUP, keys, at);
}

// A real click, double click, press, release or move at a point of `window`'s client area.
void Mouse(HWND window, POINT client, const std::wstring& action, const Modifiers& mods) {
  if (action == L"click" && (mods.ctrl || mods.shift)) return ModifiedClick(window, client, mods);
  POINT screen = client;
  ClientToScreen(window, &screen);
  HWND top = GetAncestor(window, GA_ROOT);
  if (GetForegroundWindow() != top) SetForegroundWindow(top);
  PressModifiers(mods, false);
  SendMouse(0, screen);
  if (action == L"click" || action == L"down" || action == L"double") SendMouse(MOUSEEVENTF_LEFTDOWN, screen);
  if (action == L"click" || action == L"up" || action == L"double") SendMouse(MOUSEEVENTF_LEFTUP, screen);
  if (action == L"double") {
    SendMouse(MOUSEEVENTF_LEFTDOWN, screen);
    SendMouse(MOUSEEVENTF_LEFTUP, screen);
  }
  if (action == L"right") {
    SendMouse(MOUSEEVENTF_RIGHTDOWN, screen);
    SendMouse(MOUSEEVENTF_RIGHTUP, screen);
  }
  PressModifiers(mods, true);
}


POINT Centre(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

WORD KeyArg(const std::wstring& name) {
  struct Named {
    const wchar_t* name;
    WORD key;
  };
  static const Named keys[] = {
      {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN},   {L"tab", VK_TAB},     {L"space", VK_SPACE}, {L"up", VK_UP},
      {L"down", VK_DOWN},     {L"left", VK_LEFT},      {L"right", VK_RIGHT}, {L"home", VK_HOME},   {L"end", VK_END},
      {L"delete", VK_DELETE}, {L"backspace", VK_BACK}, {L"f4", VK_F4},       {L"f5", VK_F5},
  };
  for (const Named& key : keys) {
    if (name == key.name) return key.key;
  }
  if (name.size() == 1 && iswalnum(name[0])) return static_cast<WORD>(towupper(name[0]));
  throw Failure("unknown key " + oz::winui::ToUtf8(name));
}

// The window that has the keyboard focus in `top`'s thread, or `top` itself.
HWND FocusOf(HWND top) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // Just after another of the thread's windows closed, the focus may still name a window of
  // that one, or nothing: then the key goes to the window itself.
  if (GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info) && info.hwndFocus != nullptr &&
      (info.hwndFocus == top || IsChild(top, info.hwndFocus))) {
    return info.hwndFocus;
  }
  return top;
}

// ---- tree views --------------------------------------------------------------------

std::string TreeItems(HWND tree) {
  RemoteBuffer remote(tree, sizeof(TVITEMW) + sizeof(RECT) + 520 * sizeof(wchar_t));
  const size_t rectAt = sizeof(TVITEMW), textAt = rectAt + sizeof(RECT);
  std::vector<std::string> items;
  HTREEITEM root = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  // Displayed items in display order, with their depth found by walking up to the top.
  for (HTREEITEM item = root; item != nullptr;
       item =
           reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
    TVITEMW query = {};
    query.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
    query.hItem = item;
    query.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    query.pszText = static_cast<wchar_t*>(remote.Address(textAt));
    query.cchTextMax = 520;
    remote.Write(&query, sizeof query);
    Ask(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.Address()));
    remote.Read(&query, sizeof query);
    wchar_t text[520] = {};
    remote.Read(text, sizeof text - sizeof(wchar_t), textAt);
    // TVM_GETITEMRECT takes the item in the first bytes of the rectangle it fills.
    RECT rect = {};
    std::memcpy(&rect, &item, sizeof item);
    remote.Write(&rect, sizeof rect, rectAt);
    Ask(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.Address(rectAt)));
    remote.Read(&rect, sizeof rect, rectAt);
    int depth = 0;
    for (HTREEITEM up = item;
         (up = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(up))));) {
      ++depth;
    }
    items.push_back(Json()
                        .Add("item", static_cast<long long>(reinterpret_cast<INT_PTR>(item)))
                        .Add("depth", depth)
                        .Add("text", std::wstring(text))
                        .Flag("selected", (query.state & TVIS_SELECTED) != 0)
                        .Flag("expanded", (query.state & TVIS_EXPANDED) != 0)
                        .Flag("children", query.cChildren != 0)
                        .Add("rect", "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]")
                        .Str());
  }
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  return Json()
      .Add("items", JsonArray(items))
      .Add("caret", static_cast<long long>(reinterpret_cast<INT_PTR>(caret)))
      .Str();
}

RECT TreeItemRect(HWND tree, HTREEITEM item) {
  RemoteBuffer remote(tree, sizeof(RECT));
  RECT rect = {};
  std::memcpy(&rect, &item, sizeof item);
  remote.Write(&rect, sizeof rect);
  if (!Ask(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.Address()))) {
    throw Failure("the item is not displayed");
  }
  remote.Read(&rect, sizeof rect);
  return rect;
}

// ---- commands ----------------------------------------------------------------------

using Fields = std::vector<std::wstring>;

const std::wstring& Field(const Fields& fields, size_t index) {
  if (index >= fields.size()) throw Failure("missing argument");
  return fields[index];
}

DWORD TimeoutArg(const Fields& fields, size_t index) {
  return index < fields.size() ? static_cast<DWORD>(Number(fields[index])) : 10000;
}

std::string Run(const Fields& fields) {
  const std::wstring& command = Field(fields, 0);

  if (command == L"windows") {
    std::vector<std::string> items;
    for (const TopWindow& top : TopWindows()) items.push_back(DescribeTop(top));
    return JsonArray(items);
  }
  if (command == L"find") {  // find TITLE [CLASS] [TIMEOUT]: empty title or class matches any
    const std::wstring& title = Field(fields, 1);
    std::wstring className = fields.size() > 2 ? fields[2] : L"";
    TopWindow match{};
    HWND window = WaitFor(TimeoutArg(fields, 3), [&]() -> HWND {
      for (const TopWindow& top : TopWindows()) {
        if ((title.empty() || top.title == title) && (className.empty() || top.className == className)) {
          match = top;
          return top.window;
        }
      }
      return nullptr;
    });
    if (window == nullptr) throw Failure("no window titled " + oz::winui::ToUtf8(title));
    return DescribeTop(match);
  }
  if (command == L"gone") {  // gone HWND [TIMEOUT]: waits until the window is closed or hidden
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(Number(Field(fields, 1))));
    HWND stays = WaitFor(TimeoutArg(fields, 2),
                         [&]() -> HWND { return IsWindow(window) && IsWindowVisible(window) ? nullptr : window; });
    if (stays == nullptr) throw Failure("the window is still open");
    return "true";
  }
  if (command == L"controls") {
    HWND top = WindowArg(Field(fields, 1));
    std::vector<HWND> children;
    EnumChildWindows(top, &CollectWindow, reinterpret_cast<LPARAM>(&children));
    std::vector<std::string> items;
    for (HWND child : children) items.push_back(Describe(child, top));
    return JsonArray(items);
  }
  if (command == L"control") {  // control HWND ID: one control as `controls` lists it
    HWND top = WindowArg(Field(fields, 1));
    return Describe(ControlArg(top, Field(fields, 2)), top);
  }
  if (command == L"click") {  // click HWND ID [MODS]: a real click in the control's middle
    HWND top = WindowArg(Field(fields, 1));
    HWND control = ControlArg(top, Field(fields, 2));
    Mouse(control, Centre(control), L"click", ModifiersArg(fields, 3));
    return "true";
  }
  if (command == L"mouse") {  // mouse HWND ID X Y ACTION [MODS]: at a client point of the control
    HWND top = WindowArg(Field(fields, 1));
    HWND control = ControlArg(top, Field(fields, 2));
    POINT point{static_cast<LONG>(Number(Field(fields, 3))), static_cast<LONG>(Number(Field(fields, 4)))};
    Mouse(control, point, Field(fields, 5), ModifiersArg(fields, 6));
    return "true";
  }
  if (command == L"drag") {  // drag HWND ID X0 Y0 X1 Y1 [MODS]: press, move in steps, release
    HWND top = WindowArg(Field(fields, 1));
    HWND control = ControlArg(top, Field(fields, 2));
    POINT from{static_cast<LONG>(Number(Field(fields, 3))), static_cast<LONG>(Number(Field(fields, 4)))};
    POINT to{static_cast<LONG>(Number(Field(fields, 5))), static_cast<LONG>(Number(Field(fields, 6)))};
    Modifiers mods = ModifiersArg(fields, 7);
    Mouse(control, from, L"down", mods);
    PressModifiers(mods, false);
    for (int step = 1; step <= 8; ++step) {
      POINT at{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8};
      ClientToScreen(control, &at);
      SendMouse(0, at);
    }
    PressModifiers(mods, true);
    Mouse(control, to, L"up", mods);
    return "true";
  }
  if (command == L"press") {  // press HWND ID: the button is pressed (posted, never waits)
    HWND top = WindowArg(Field(fields, 1));
    PostMessageW(ControlArg(top, Field(fields, 2)), BM_CLICK, 0, 0);
    return "true";
  }
  // syscommand HWND ID: the window gets WM_SYSCOMMAND for the id (posted), as when the
  // user picks an entry a program added to its system menu (the converter's About box).
  if (command == L"syscommand") {
    HWND top = WindowArg(Field(fields, 1));
    PostMessageW(top, WM_SYSCOMMAND, static_cast<WPARAM>(Number(Field(fields, 2))), 0);
    return "true";
  }
  if (command == L"command") {  // command HWND ID: the window gets WM_COMMAND for the id (posted)
    HWND top = WindowArg(Field(fields, 1));
    PostMessageW(top, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Number(Field(fields, 2))), BN_CLICKED), 0);
    return "true";
  }
  if (command == L"type") {  // type HWND ID TEXT: characters typed into the control, in order
    HWND top = WindowArg(Field(fields, 1));
    HWND control = ControlArg(top, Field(fields, 2));
    for (wchar_t c : Field(fields, 3)) Ask(control, WM_CHAR, c, 1);
    return "true";
  }
  if (command == L"select-all") {  // select-all HWND ID: the edit box's whole text selected
    HWND top = WindowArg(Field(fields, 1));
    Ask(ControlArg(top, Field(fields, 2)), EM_SETSEL, 0, -1);
    return "true";
  }
  if (command == L"key") {  // key HWND NAME [MODS]: a key posted to the focused control
    HWND top = WindowArg(Field(fields, 1));
    WORD key = KeyArg(Field(fields, 2));
    Modifiers mods = ModifiersArg(fields, 3);
    HWND target = FocusOf(top);
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    if (mods.ctrl || mods.shift || mods.alt) PressModifiers(mods, false);
    PostMessageW(target, WM_KEYDOWN, key, 1 | scan);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(static_cast<ULONG_PTR>(1 | scan) | 0xC0000000u));
    if (mods.ctrl || mods.shift || mods.alt) PressModifiers(mods, true);
    return "true";
  }
  if (command == L"sendkey") {  // sendkey HWND NAME [MODS]: a real key stroke at the window
    HWND top = WindowArg(Field(fields, 1));
    if (GetForegroundWindow() != top) SetForegroundWindow(top);
    WORD key = KeyArg(Field(fields, 2));
    Modifiers mods = ModifiersArg(fields, 3);
    PressModifiers(mods, false);
    INPUT stroke[2] = {KeyInput(key, false), KeyInput(key, true)};
    SendInput(2, stroke, sizeof(INPUT));
    PressModifiers(mods, true);
    return "true";
  }
  if (command == L"foreground") {
    HWND top = WindowArg(Field(fields, 1));
    SetForegroundWindow(top);
    return std::string(GetForegroundWindow() == top ? "true" : "false");
  }
  if (command == L"tree") {  // tree HWND ID: the displayed items, the caret item
    HWND top = WindowArg(Field(fields, 1));
    return TreeItems(ControlArg(top, Field(fields, 2)));
  }
  if (command == L"tree-click") {  // tree-click HWND ID ITEM [MODS] [ACTION]: at the item's label
    HWND top = WindowArg(Field(fields, 1));
    HWND tree = ControlArg(top, Field(fields, 2));
    HTREEITEM item = reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(Number(Field(fields, 3))));
    RECT rect = TreeItemRect(tree, item);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    Mouse(tree, point, fields.size() > 5 ? fields[5] : L"click", ModifiersArg(fields, 4));
    return "true";
  }
  if (command == L"tree-expand") {  // tree-expand HWND ID ITEM expand|collapse
    HWND top = WindowArg(Field(fields, 1));
    HWND tree = ControlArg(top, Field(fields, 2));
    WPARAM how = Field(fields, 4) == L"collapse" ? TVE_COLLAPSE : TVE_EXPAND;
    PostMessageW(tree, TVM_EXPAND, how, static_cast<LPARAM>(Number(Field(fields, 3))));
    return "true";
  }
  if (command == L"progress") {  // progress HWND ID: position and range of a progress bar
    HWND top = WindowArg(Field(fields, 1));
    HWND bar = ControlArg(top, Field(fields, 2));
    return Json()
        .Add("pos", static_cast<long long>(Ask(bar, PBM_GETPOS)))
        .Add("low", static_cast<long long>(Ask(bar, PBM_GETRANGE, TRUE, 0)))
        .Add("high", static_cast<long long>(Ask(bar, PBM_GETRANGE, FALSE, 0)))
        .Flag("visible", IsWindowVisible(bar) != FALSE)
        .Str();
  }
  if (command == L"picker-select") {  // picker-select HWND PATH: the folder picker goes to PATH
    HWND picker = WindowArg(Field(fields, 1));
    const std::wstring& path = Field(fields, 2);
    RemoteBuffer remote(picker, (path.size() + 1) * sizeof(wchar_t));
    remote.Write(path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    Ask(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote.Address()));
    return "true";
  }
  if (command == L"screen") {
    return Json()
        .Add("width", static_cast<long long>(GetSystemMetrics(SM_CXSCREEN)))
        .Add("height", static_cast<long long>(GetSystemMetrics(SM_CYSCREEN)))
        .Add("acp", static_cast<long long>(GetACP()))
        .Str();
  }
  throw Failure("unknown command " + oz::winui::ToUtf8(command));
}

}  // namespace

int main() {
  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    Fields fields = SplitFields(line);
    if (fields[0] == L"quit") {
      Reply("ok true");
      break;
    }
    try {
      Reply("ok " + Run(fields));
    } catch (const std::exception& failure) {
      Reply("error " + JsonString(std::string(failure.what())));
    }
  }
  return 0;
}
