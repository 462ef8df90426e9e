// A library that an application library imports, loads by name or
// delay-loads, to show where the loader looks for an application library's
// own libraries. Built several times, under other names, with:
//   HELPER_EXPORT   the name of the one function it exports (helper_value)
//   HELPER_VALUE    what that function gives (42)
//   HELPER_PLANTED  for a copy that a test plants where no library may come
//                   from: loading it creates a file named after its export in
//                   the folder that PLANTED_LIBRARY_MARKERS names, so a test
//                   sees that its DllMain ran even if nothing calls it
#include <windows.h>

#ifndef HELPER_EXPORT
#define HELPER_EXPORT helper_value
#endif
#ifndef HELPER_VALUE
#define HELPER_VALUE 42
#endif

#define HELPER_TEXT(name) #name
#define HELPER_NAME(name) HELPER_TEXT(name)

extern "C" __declspec(dllexport) int HELPER_EXPORT() { return HELPER_VALUE; }

#ifdef HELPER_PLANTED
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char folder[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("PLANTED_LIBRARY_MARKERS", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH - 40) return TRUE;
  lstrcatA(folder, "\\" HELPER_NAME(HELPER_EXPORT));
  CloseHandle(CreateFileA(folder, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  return TRUE;
}
#endif
