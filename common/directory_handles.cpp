#include "common/directory_handles.h"

#include <wchar.h>
#include <winternl.h>

#include "common/system_library.h"

typedef NTSTATUS(NTAPI* CreateFileFunction)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*,
                                            IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG, ULONG, ULONG,
                                            ULONG, void*, ULONG);
typedef NTSTATUS(NTAPI* QueryDirectoryFunction)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*,
                                                void*, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                                UNICODE_STRING*, BOOLEAN);
typedef ULONG(NTAPI* StatusToErrorFunction)(NTSTATUS);

// ntdll is mapped into every process, so a look-up costs no load. Two
// threads may look up at once (a clean-up and the sweep): each looks up what
// it finds missing, and both store the same addresses.
static CreateFileFunction create_file_function;
static QueryDirectoryFunction native_query_directory;
static StatusToErrorFunction native_status_to_error;

static bool have_native_functions() {
  if (create_file_function == nullptr) {
    create_file_function =
        reinterpret_cast<CreateFileFunction>(system_function(L"ntdll.dll", "NtCreateFile"));
  }
  if (native_query_directory == nullptr) {
    native_query_directory = reinterpret_cast<QueryDirectoryFunction>(
        system_function(L"ntdll.dll", "NtQueryDirectoryFile"));
  }
  if (native_status_to_error == nullptr) {
    native_status_to_error = reinterpret_cast<StatusToErrorFunction>(
        system_function(L"ntdll.dll", "RtlNtStatusToDosError"));
  }
  return create_file_function != nullptr && native_query_directory != nullptr &&
         native_status_to_error != nullptr;
}

// A counted string over text, which the native calls take; false when text
// is longer than a counted string holds.
static bool counted_string(UNICODE_STRING* counted, const wchar_t* text) {
  size_t length = wcslen(text);
  if (length >= DIRECTORY_ENTRY_NAME_CAPACITY) return false;
  counted->Buffer = const_cast<wchar_t*>(text);
  counted->Length = static_cast<USHORT>(length * sizeof(wchar_t));
  counted->MaximumLength = counted->Length;
  return true;
}

HANDLE native_create_file(HANDLE root, const wchar_t* name, ACCESS_MASK access, ULONG sharing,
                          ULONG disposition, ULONG options, ULONG attributes,
                          PSECURITY_DESCRIPTOR descriptor) {
  if (!have_native_functions()) return INVALID_HANDLE_VALUE;
  UNICODE_STRING counted_name;
  if (!counted_string(&counted_name, name)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  OBJECT_ATTRIBUTES object = {};
  object.Length = sizeof object;
  object.RootDirectory = root;
  object.ObjectName = &counted_name;
  object.Attributes = OBJ_CASE_INSENSITIVE;
  object.SecurityDescriptor = descriptor;
  IO_STATUS_BLOCK status_block = {};
  HANDLE handle = nullptr;
  NTSTATUS status = create_file_function(&handle, access, &object, &status_block,
                                         /*AllocationSize=*/nullptr, attributes, sharing,
                                         disposition, options, /*EaBuffer=*/nullptr,
                                         /*EaLength=*/0);
  if (status < 0) {
    SetLastError(native_status_to_error(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

HANDLE open_entry_itself(HANDLE directory, const wchar_t* name, ACCESS_MASK access,
                         ULONG extra_options) {
  // Synchronous, as CreateFileW opens by default; the backup intent opens a
  // directory as CreateFileW's FILE_FLAG_BACKUP_SEMANTICS does.
  return native_create_file(directory, name, access | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                            extra_options | FILE_OPEN_REPARSE_POINT |
                                FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                            /*attributes=*/0, /*descriptor=*/nullptr);
}

bool read_directory_entry(HANDLE directory, DirectoryListing* listing, const wchar_t* mask) {
  if (!have_native_functions()) return false;
  UNICODE_STRING counted_mask;
  if (mask != nullptr && !counted_string(&counted_mask, mask)) return false;
  IO_STATUS_BLOCK status_block = {};
  // One entry per call: a walk descends into a directory as soon as it is
  // listed, and the handle keeps its place in the listing meanwhile.
  // The room ends with one unit beyond the longest name, for its terminator.
  NTSTATUS status = native_query_directory(
      directory, /*Event=*/nullptr, /*ApcRoutine=*/nullptr, /*ApcContext=*/nullptr, &status_block,
      listing->answer, sizeof listing->answer - sizeof(wchar_t), FileDirectoryInformation,
      /*ReturnSingleEntry=*/TRUE, mask != nullptr ? &counted_mask : nullptr,
      /*RestartScan=*/FALSE);
  // Warnings count as failures too: the end of the listing is one, and so is
  // a name cut short.
  if (status < 0) return false;
  auto* entry = reinterpret_cast<FILE_DIRECTORY_INFORMATION*>(listing->answer);
  wchar_t* name = entry->FileName;
  name[entry->FileNameLength / sizeof(wchar_t)] = L'\0';
  listing->attributes = entry->FileAttributes;
  listing->name = name;
  return true;
}
