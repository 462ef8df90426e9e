#include "launcher/session_end.h"

#include <windows.h>

#include "launcher/cleanup.h"

typedef ATOM(WINAPI* RegisterClassExWFunction)(const WNDCLASSEXW*);
typedef HWND(WINAPI* CreateWindowExWFunction)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int,
                                              HWND, HMENU, HINSTANCE, LPVOID);
typedef LRESULT(WINAPI* DefWindowProcWFunction)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(WINAPI* GetMessageWFunction)(LPMSG, HWND, UINT, UINT);
typedef LRESULT(WINAPI* DispatchMessageWFunction)(const MSG*);

static const wchar_t SESSION_WINDOW_CLASS[] = L"onefile_session_end";

// The longest the parent waits, before it ends, for its window thread to
// settle. Wine starts its desktop process for the first window of a session
// and gives up on it after some seconds; this bounds a launch's end where
// even that hangs.
static const DWORD WINDOW_SETTLE_TIMEOUT_MS = 10000;

// Looked up once user32 is loaded, on the window thread.
static DefWindowProcWFunction default_window_procedure;
static GetMessageWFunction get_message;
static DispatchMessageWFunction dispatch_message;
// Set once the window thread has made its window or found that it cannot.
static HANDLE window_settled;

static LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // The launcher never stands in the way of the session's end.
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns, the system may end the process at any moment, so
      // the whole clean-up runs here. A false wParam means the session goes
      // on after all.
      if (wparam) cleanup_after_system_event();
      return 0;
    default:
      return default_window_procedure(window, message, wparam, lparam);
  }
}

template <typename Function>
static Function lookup(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Makes the window; null where none can be made.
static HWND make_session_window() {
  HMODULE user32 = LoadLibraryExW(L"user32.dll", /*hFile=*/nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) return nullptr;
  auto register_class = lookup<RegisterClassExWFunction>(user32, "RegisterClassExW");
  auto create_window = lookup<CreateWindowExWFunction>(user32, "CreateWindowExW");
  get_message = lookup<GetMessageWFunction>(user32, "GetMessageW");
  dispatch_message = lookup<DispatchMessageWFunction>(user32, "DispatchMessageW");
  default_window_procedure = lookup<DefWindowProcWFunction>(user32, "DefWindowProcW");
  if (register_class == nullptr || create_window == nullptr || get_message == nullptr ||
      dispatch_message == nullptr || default_window_procedure == nullptr) {
    return nullptr;
  }
  HINSTANCE instance = GetModuleHandleW(/*lpModuleName=*/nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = session_window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = SESSION_WINDOW_CLASS;
  if (register_class(&window_class) == 0) return nullptr;
  // No WS_VISIBLE and no parent: a hidden top-level window.
  return create_window(/*dwExStyle=*/0, SESSION_WINDOW_CLASS, /*lpWindowName=*/L"",
                       WS_OVERLAPPED, /*X=*/0, /*Y=*/0, /*nWidth=*/0, /*nHeight=*/0,
                       /*hWndParent=*/nullptr, /*hMenu=*/nullptr, instance, /*lpParam=*/nullptr);
}

static DWORD WINAPI keep_session_window(void*) {
  HWND window = make_session_window();
  SetEvent(window_settled);
  if (window == nullptr) return 0;
  MSG message;
  while (get_message(&message, /*hWnd=*/nullptr, 0, 0) > 0) dispatch_message(&message);
  return 0;
}

// Under Wine, the first window of a session starts the desktop process and
// hands it the standard handles of the process that made the window, which
// it keeps: a pipe on them would never close for its reader. The child has
// its own copies already, the parent writes nothing more, and the runtime's
// streams keep theirs; so the parent's handles go to no other process.
static void hand_standard_handles_to_no_one() {
  SetStdHandle(STD_INPUT_HANDLE, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
}

// A console program gets log-off and shutdown as console events, unless it
// has loaded a window library: the system then takes it for a windowed
// program and sends it the window messages instead.
static bool console_events_cover_session_end() {
  HMODULE own = GetModuleHandleW(/*lpModuleName=*/nullptr);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(own);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(own) +
                                                      dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI &&
         GetModuleHandleW(L"user32.dll") == nullptr && GetModuleHandleW(L"gdi32.dll") == nullptr;
}

void start_session_end_watch() {
  if (console_events_cover_session_end()) return;
  window_settled = CreateEventW(/*lpEventAttributes=*/nullptr, /*bManualReset=*/TRUE,
                                /*bInitialState=*/FALSE, /*lpName=*/nullptr);
  if (window_settled == nullptr) return;
  hand_standard_handles_to_no_one();
  HANDLE thread = CreateThread(/*lpThreadAttributes=*/nullptr, /*dwStackSize=*/0,
                               keep_session_window, /*lpParameter=*/nullptr,
                               /*dwCreationFlags=*/0, /*lpThreadId=*/nullptr);
  // The thread lives until the process ends; only its window is awaited.
  if (thread == nullptr) {
    SetEvent(window_settled);
    return;
  }
  CloseHandle(thread);
}

void await_session_end_watch() {
  if (window_settled != nullptr) WaitForSingleObject(window_settled, WINDOW_SETTLE_TIMEOUT_MS);
}
