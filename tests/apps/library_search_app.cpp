// An application library that takes a library of its own in each of the
// three ways an application can: imported when it is loaded, loaded by name
// at run time, and delay-loaded at its first call. It returns the sum of the
// three libraries' values, so the exit code tells which copy of each ran;
// a library loaded by name that is found nowhere gives 1000 plus the error.
#include <windows.h>

extern "C" __declspec(dllimport) int imported_value();
// Bound through the delay-load import library, at the first call.
extern "C" int delayed_value();

typedef int (*value_function)();

extern "C" __declspec(dllexport) int run_code(int, wchar_t**, const wchar_t*) {
  HMODULE named = LoadLibraryW(L"search_named.dll");
  if (named == nullptr) return 1000 + static_cast<int>(GetLastError());
  auto named_value = reinterpret_cast<value_function>(
      reinterpret_cast<void*>(GetProcAddress(named, "named_value")));
  if (named_value == nullptr) return 2000;
  return imported_value() + named_value() + delayed_value();
}
