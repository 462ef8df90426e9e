// Opening an entry by its name inside a directory that is already open, and
// listing a directory through its handle. A name is looked up only in the
// directory that the handle holds, whatever has become of the path that led
// there, and a link, junction or other reparse point is opened as itself,
// never followed. Win32 has no open relative to a directory handle, so these
// go to the system's native calls.
#pragma once

#include <windows.h>

// The longest name the system's native calls take, in UTF-16 units: their
// counted strings hold at most 65,534 bytes.
enum { DIRECTORY_ENTRY_NAME_CAPACITY = 32767 + 1 };

// The room for one entry of a listing and the entry itself once read.
struct DirectoryListing {
  // The system's answer: a fixed header, then the name. Eight-byte aligned,
  // as the system writes it.
  alignas(8) unsigned char answer[128 + 2 * DIRECTORY_ENTRY_NAME_CAPACITY];
  // The entry last read: its attributes as the listing gives them, and its
  // name, zero-terminated, inside answer.
  DWORD attributes;
  const wchar_t* name;
};

// The native create call over name, looked up inside the directory that root
// holds, or on its own (a native path such as "\??\C:\dir") when root is
// null: access, sharing, disposition (FILE_OPEN, FILE_CREATE, ...), create
// options and file attributes as the native call takes them, and the
// descriptor that a new entry gets (null for the inherited one). Names
// compare as Win32 compares them, and the handle is not inherited.
// INVALID_HANDLE_VALUE on failure, with the reason in GetLastError() as
// CreateFileW gives it.
HANDLE native_create_file(HANDLE root, const wchar_t* name, ACCESS_MASK access, ULONG sharing,
                          ULONG disposition, ULONG options, ULONG attributes,
                          PSECURITY_DESCRIPTOR descriptor);

// Opens the entry name (one component, no backslash) of the directory that
// directory holds, with access and the native create options extra_options
// (FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE or 0); every sharing is
// granted, so other programs are not disturbed. The entry is opened as
// itself when it is a reparse point. INVALID_HANDLE_VALUE on failure, with
// the reason in GetLastError() as CreateFileW gives it (ERROR_FILE_NOT_FOUND
// when there is no such entry).
HANDLE open_entry_itself(HANDLE directory, const wchar_t* name, ACCESS_MASK access,
                         ULONG extra_options);

// Reads the next entry of the directory that directory holds (opened for
// synchronous use with FILE_LIST_DIRECTORY) into listing; false when the
// listing has run out or fails. The first read of a handle takes mask (a
// pattern with * and ?, or null for every entry); later reads ignore it. The
// listing goes on where it stood, whatever was deleted in between.
bool read_directory_entry(HANDLE directory, DirectoryListing* listing, const wchar_t* mask);
