// A test application library: reports the environment it was started with
// and every file below its own directory, with sizes and content hashes, so
// a test can compare the unpacked tree with the packed one.
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "common/variable_names.h"
#include "tests/support/fnv1a.h"

namespace {

// Reads the file in 64 KiB pieces, feeding each piece to FNV-1a and adding its length to *size. A
// file that cannot be opened gives hash 0 with size 0. An empty file gives FNV1A_EMPTY with size
// 0.
uint64_t hash_of_file(const std::wstring& path, uint64_t* size) {
  uint64_t hash = FNV1A_EMPTY;
  *size = 0;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char piece[65536];
  DWORD got = 0;
  // Stops on a failed read or on a zero-byte read, which marks the end of the file.
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) {
    hash = fnv1a_add(hash, piece, got);
    *size += got;
  }
  CloseHandle(file);
  return hash;
}

// Walks depth-first in the order FindFirstFileW returns entries, without sorting. Each file gives
// the line "file <relative path> <decimal size> <16 hex digits>".
void list_tree(const std::wstring& root, const std::wstring& relative) {
  WIN32_FIND_DATAW found;
  // At the top, relative is empty, so paths carry no leading backslash.
  std::wstring directory = relative.empty() ? root : root + L"\\" + relative;
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring child = relative.empty() ? name : relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      list_tree(root, child);
    } else {
      uint64_t size = 0;
      uint64_t hash = hash_of_file(root + L"\\" + child, &size);
      printf("file %ls %llu %016llx\n", child.c_str(), static_cast<unsigned long long>(size),
             static_cast<unsigned long long>(hash));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void print_variable(const wchar_t* name) {
  wchar_t value[32768];
  DWORD length = GetEnvironmentVariableW(name, value, 32768);
  // A length of zero prints <unset>, so an empty value looks the same as a missing one.
  printf("%ls=%ls\n", name, length ? value : L"<unset>");
}

}  // namespace

extern "C" __declspec(dllexport) int run_code(int argc, wchar_t** argv,
                                              const wchar_t* library_path) {
  printf("argc=%d argv0=%ls\n", argc, argc > 0 ? argv[0] : L"");
  printf("library=%ls\n", library_path);
  print_variable(L"" PARENT_VARIABLE);
  print_variable(L"" PINNED_TIME_US_VARIABLE);
  print_variable(L"" PINNED_RANDOM_VARIABLE);
  std::wstring directory = library_path;
  // If the path has no backslash, find_last_of gives npos and the whole path is kept.
  directory = directory.substr(0, directory.find_last_of(L'\\'));
  list_tree(directory, L"");
  // stdout is buffered, so this flush makes every line written before run_code returns.
  fflush(stdout);
  return 0;
}
