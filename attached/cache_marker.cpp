/*
 * Reads and writes the 64-byte marker file at the top of a cache directory in the little-endian
 * layout of cache_marker.h. Each entry point first builds the marker's extended path into the
 * shared static marker_path, then opens the file by that path. write_cache_marker creates the
 * whole marker once, read_cache_marker checks its length and magic, and record_cache_use later
 * rewrites only the time of last use.
 */
#include "attached/cache_marker.h"

#include <string.h>
#include <wchar.h>

#include "common/tree_deletion.h"

// Shared by all three entry points; each rebuilds it before use, so a call overwrites what the
// previous one left.
static wchar_t marker_path[EXTENDED_PATH_CAPACITY];

static bool build_marker_path(const wchar_t* directory) {
  if (!make_extended_path(marker_path, directory, EXTENDED_PATH_CAPACITY)) return false;
  size_t length = wcslen(marker_path);
  size_t name_length = wcslen(CACHE_MARKER_NAME);
  // The name is 14 units, so the extended directory path may take at most the capacity less 16:
  // the backslash, the name and the terminator.
  if (length + 1 + name_length + 1 > EXTENDED_PATH_CAPACITY) return false;
  marker_path[length] = L'\\';
  wmemcpy(marker_path + length + 1, CACHE_MARKER_NAME, name_length + 1);
  return true;
}

static void put_u64(unsigned char* at, uint64_t value) {
  // Byte i holds bits 8i to 8i+7: 0x0102 is stored as 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

static uint64_t get_u64(const unsigned char* at) {
  uint64_t value = 0;
  // Builds the value from byte 7 down, the reverse of put_u64.
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

uint64_t system_time_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves joined into one count of 100-nanosecond intervals.
  return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

bool write_cache_marker(const wchar_t* directory, const cache_marker* marker) {
  unsigned char bytes[CACHE_MARKER_LENGTH];
  // The 16-byte magic is copied without its terminator.
  memcpy(bytes, CACHE_MARKER_MAGIC, CACHE_MARKER_MAGIC_LENGTH);
  memcpy(bytes + CACHE_MARKER_KEY_OFFSET, marker->key, CACHE_MARKER_KEY_LENGTH);
  put_u64(bytes + CACHE_MARKER_FILES_OFFSET, marker->summary.files);
  put_u64(bytes + CACHE_MARKER_BYTES_OFFSET, marker->summary.bytes);
  put_u64(bytes + CACHE_MARKER_DIGEST_OFFSET, marker->summary.digest);
  put_u64(bytes + CACHE_MARKER_USED_OFFSET, marker->last_used);
  if (!build_marker_path(directory)) return false;
  // Never over a file of the payload that happens to bear its name.
  HANDLE file = CreateFileW(marker_path, GENERIC_WRITE, /*dwShareMode=*/0,
                            /*lpSecurityAttributes=*/nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Whole only when the call succeeds and all 64 bytes are written.
  bool whole = WriteFile(file, bytes, sizeof bytes, &written, /*lpOverlapped=*/nullptr) &&
               written == sizeof bytes;
  CloseHandle(file);
  return whole;
}

bool read_cache_marker(const wchar_t* directory, cache_marker* marker) {
  if (!build_marker_path(directory)) return false;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link at the marker's name itself, not what it points to.
  HANDLE file = CreateFileW(marker_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, /*hTemplateFile=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // One byte more than a marker holds, to tell a longer file.
  unsigned char bytes[CACHE_MARKER_LENGTH + 1];
  DWORD read = 0;
  bool ok = ReadFile(file, bytes, sizeof bytes, &read, /*lpOverlapped=*/nullptr) &&
            read == CACHE_MARKER_LENGTH &&
            memcmp(bytes, CACHE_MARKER_MAGIC, CACHE_MARKER_MAGIC_LENGTH) == 0;
  CloseHandle(file);
  if (!ok) return false;
  memcpy(marker->key, bytes + CACHE_MARKER_KEY_OFFSET, CACHE_MARKER_KEY_LENGTH);
  marker->summary.files = get_u64(bytes + CACHE_MARKER_FILES_OFFSET);
  marker->summary.bytes = get_u64(bytes + CACHE_MARKER_BYTES_OFFSET);
  marker->summary.digest = get_u64(bytes + CACHE_MARKER_DIGEST_OFFSET);
  marker->last_used = get_u64(bytes + CACHE_MARKER_USED_OFFSET);
  return true;
}

void record_cache_use(const wchar_t* directory) {
  if (!build_marker_path(directory)) return;
  HANDLE file = CreateFileW(marker_path, FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, /*hTemplateFile=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  unsigned char bytes[8];
  put_u64(bytes, system_time_now());
  OVERLAPPED at = {};
  // Only the 8 bytes of the last-use time at offset 56 are rewritten; the rest of the marker stays
  // as written.
  at.Offset = CACHE_MARKER_USED_OFFSET;
  DWORD written = 0;
  WriteFile(file, bytes, sizeof bytes, &written, &at);
  CloseHandle(file);
}
