#include "common/tree_deletion.h"

#include <wchar.h>

#include "common/tree_deletion_testing.h"

// Attributes that a file's basic information may carry when it is set; the
// others (directory, reparse point, compression, ...) are the system's own.
static const DWORD SETTABLE_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// What an entry is opened with: its deletion, and the attributes that are
// read and that clear read-only.
static const ACCESS_MASK ENTRY_ACCESS = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

static void (*listing_hook)(const wchar_t* name);

void set_tree_deletion_listing_hook(void (*hook)(const wchar_t* name)) { listing_hook = hook; }

static bool starts_with(const wchar_t* text, const wchar_t* prefix) {
  return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

static bool is_drive_letter(wchar_t unit) {
  return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

bool make_extended_path(wchar_t* extended, const wchar_t* path, size_t capacity) {
  extended[0] = L'\0';
  const wchar_t* prefix = nullptr;
  const wchar_t* rest = path;
  if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) {
    prefix = L"";
  } else if (starts_with(path, L"\\\\")) {
    prefix = L"\\\\?\\UNC\\";
    rest = path + 2;
  } else if (is_drive_letter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    prefix = L"\\\\?\\";
  } else {
    return false;
  }
  size_t prefix_length = wcslen(prefix);
  size_t rest_length = wcslen(rest);
  // The system takes an extended path exactly as written: a trailing
  // backslash would double the one that each name below is appended with.
  while (rest_length > 3 && rest[rest_length - 1] == L'\\') --rest_length;
  if (prefix_length + rest_length + 1 > capacity) return false;
  wmemcpy(extended, prefix, prefix_length);
  wmemcpy(extended + prefix_length, rest, rest_length);
  extended[prefix_length + rest_length] = L'\0';
  return true;
}

bool tree_deletion_stopped(const TreeDeletion* walk) {
  if (walk->stop_requested != 0) return true;
  return walk->deadline_tick != 0 && GetTickCount64() >= walk->deadline_tick;
}

static bool is_real_directory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

static bool is_dot_entry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// What the handle itself reaches, not what a listing said of it.
static DWORD attributes_of(HANDLE entry) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return basic.FileAttributes;
}

// A read-only entry refuses its deletion. Zero times in the basic
// information leave the entry's times as they are.
static void clear_read_only(HANDLE entry, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  FILE_BASIC_INFO basic = {};
  DWORD settable = attributes & SETTABLE_ATTRIBUTES;
  basic.FileAttributes = settable != 0 ? settable : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

// The system removes the entry once its last handle closes; a directory
// that still holds anything is refused.
static bool mark_for_deletion(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition = {/*DeleteFile=*/TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

static bool same_text(const wchar_t* first, const wchar_t* second, size_t length) {
  return CompareStringOrdinal(first, static_cast<int>(length), second, static_cast<int>(length),
                              /*bIgnoreCase=*/TRUE) == CSTR_EQUAL;
}

// The name the system gives the directory of handle, from its volume's root
// on, zero-terminated into name; false when it cannot tell.
static bool note_name(TreeDeletion* walk, HANDLE handle, wchar_t* name) {
  auto* information = reinterpret_cast<FILE_NAME_INFO*>(walk->reached);
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, information, sizeof walk->reached)) {
    return false;
  }
  size_t length = information->FileNameLength / sizeof(wchar_t);
  if (length >= EXTENDED_PATH_CAPACITY) return false;
  wmemcpy(name, information->FileName, length);
  name[length] = L'\0';
  return true;
}

// A volume's root is named "\", and every other directory without a
// trailing backslash.
static bool needs_separator(const wchar_t* directory, size_t length) {
  return length == 0 || directory[length - 1] != L'\\';
}

// True when entry, opened by name inside the directory being listed,
// reaches that very entry. Windows opens a link itself here, so this holds;
// Wine opens what a Unix symbolic link points to, and names that instead.
static bool reaches_listed_entry(TreeDeletion* walk, HANDLE entry, const wchar_t* name) {
  auto* information = reinterpret_cast<FILE_NAME_INFO*>(walk->reached);
  if (!GetFileInformationByHandleEx(entry, FileNameInfo, information, sizeof walk->reached)) {
    return false;
  }
  const wchar_t* reached = information->FileName;
  size_t reached_length = information->FileNameLength / sizeof(wchar_t);
  size_t directory_length = wcslen(walk->listed_directory);
  size_t separator = needs_separator(walk->listed_directory, directory_length) ? 1 : 0;
  size_t name_length = wcslen(name);
  return reached_length == directory_length + separator + name_length &&
         same_text(reached, walk->listed_directory, directory_length) &&
         (separator == 0 || reached[directory_length] == L'\\') &&
         same_text(reached + directory_length + separator, name, name_length);
}

static bool append_name(wchar_t* directory, const wchar_t* name) {
  size_t used = wcslen(directory);
  size_t separator = needs_separator(directory, used) ? 1 : 0;
  size_t length = wcslen(name);
  if (used + separator + length + 1 > EXTENDED_PATH_CAPACITY) return false;
  if (separator != 0) directory[used] = L'\\';
  wmemcpy(directory + used + separator, name, length + 1);
  return true;
}

static void cut_last_name(wchar_t* directory) {
  wchar_t* last_backslash = wcsrchr(directory, L'\\');
  if (last_backslash == nullptr) return;
  // The volume's root keeps its backslash.
  last_backslash[last_backslash == directory ? 1 : 0] = L'\0';
}

// Opens an entry that the listing of directory gave, as itself, with the
// access that its deletion needs; INVALID_HANDLE_VALUE when it is gone, was
// replaced by something of another kind, or the handle reaches something
// else.
static HANDLE open_listed_entry(TreeDeletion* walk, HANDLE directory, const wchar_t* name,
                                DWORD listed_attributes) {
  ACCESS_MASK access = ENTRY_ACCESS;
  ULONG options = 0;
  if (is_real_directory(listed_attributes)) {
    access |= FILE_LIST_DIRECTORY;
    options = FILE_DIRECTORY_FILE;
  } else if ((listed_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    options = FILE_NON_DIRECTORY_FILE;
  }
  HANDLE entry = open_entry_itself(directory, name, access, options);
  if (entry == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  if (!reaches_listed_entry(walk, entry, name)) {
    CloseHandle(entry);
    return INVALID_HANDLE_VALUE;
  }
  return entry;
}

static void close_directories(TreeDeletion* walk, int depth) {
  for (int level = 0; level <= depth; ++level) CloseHandle(walk->directories[level]);
}

// Deletes every entry of the directory that top holds, then the directory
// through top, and closes top. walk->listed_directory names top before and
// after. Gives true when top went.
static bool delete_directory_through(TreeDeletion* walk, HANDLE top) {
  size_t top_length = wcslen(walk->listed_directory);
  // directories[depth] is listed; a directory is deleted once its listing
  // has run out.
  int depth = 0;
  walk->directories[0] = top;
  for (;;) {
    if (tree_deletion_stopped(walk)) {
      close_directories(walk, depth);
      walk->listed_directory[top_length] = L'\0';
      return false;
    }
    HANDLE directory = walk->directories[depth];
    if (!read_directory_entry(directory, &walk->listing, /*mask=*/nullptr)) {
      bool gone = mark_for_deletion(directory);
      CloseHandle(directory);
      if (depth == 0) return gone;
      cut_last_name(walk->listed_directory);
      --depth;
      continue;
    }
    const wchar_t* name = walk->listing.name;
    DWORD listed_attributes = walk->listing.attributes;
    if (is_dot_entry(name)) continue;
    if (listing_hook != nullptr) listing_hook(name);
    HANDLE entry = open_listed_entry(walk, directory, name, listed_attributes);
    if (entry == INVALID_HANDLE_VALUE) continue;
    clear_read_only(entry, listed_attributes);
    // A directory swapped for a junction since the listing is opened as the
    // junction, which goes as an entry of its own.
    if (is_real_directory(listed_attributes) && depth + 1 < TREE_DELETION_MAX_DEPTH &&
        is_real_directory(attributes_of(entry)) && append_name(walk->listed_directory, name)) {
      walk->directories[++depth] = entry;
      continue;
    }
    mark_for_deletion(entry);
    CloseHandle(entry);
  }
}

// The directory that walk->listed_directory names by its extended path,
// opened; walk->listed_directory then holds the name the system gives it.
// Links on the way there are followed: this is the path the caller chose.
static HANDLE open_named_parent(TreeDeletion* walk) {
  HANDLE parent = CreateFileW(walk->listed_directory, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, /*hTemplateFile=*/nullptr);
  if (parent == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  if (!note_name(walk, parent, walk->listed_directory)) {
    CloseHandle(parent);
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return parent;
}

HANDLE open_tree_parent(const wchar_t* path, TreeDeletion* walk) {
  if (!make_extended_path(walk->listed_directory, path, EXTENDED_PATH_CAPACITY)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return INVALID_HANDLE_VALUE;
  }
  return open_named_parent(walk);
}

HANDLE open_tree_directory(HANDLE parent, const wchar_t* name, ACCESS_MASK extra_access,
                           TreeDeletion* walk) {
  HANDLE directory = open_entry_itself(parent, name, ENTRY_ACCESS | FILE_LIST_DIRECTORY | extra_access,
                                       FILE_DIRECTORY_FILE);
  if (directory == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  if (!reaches_listed_entry(walk, directory, name) || !is_real_directory(attributes_of(directory))) {
    CloseHandle(directory);
    return INVALID_HANDLE_VALUE;
  }
  return directory;
}

bool delete_opened_tree(HANDLE directory, const wchar_t* name, TreeDeletion* walk) {
  clear_read_only(directory, attributes_of(directory));
  if (!append_name(walk->listed_directory, name)) {
    CloseHandle(directory);
    return false;
  }
  bool gone = delete_directory_through(walk, directory);
  cut_last_name(walk->listed_directory);
  return gone;
}

static bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The root, opened by name inside its parent like any entry of the tree.
static bool delete_entry_of(TreeDeletion* walk, HANDLE parent, const wchar_t* name) {
  HANDLE entry =
      open_entry_itself(parent, name, ENTRY_ACCESS | FILE_LIST_DIRECTORY, /*extra_options=*/0);
  if (entry == INVALID_HANDLE_VALUE) return is_missing(GetLastError());
  if (!reaches_listed_entry(walk, entry, name)) {
    CloseHandle(entry);
    return false;
  }
  DWORD attributes = attributes_of(entry);
  if (is_real_directory(attributes)) return delete_opened_tree(entry, name, walk);
  clear_read_only(entry, attributes);
  bool gone = mark_for_deletion(entry);
  CloseHandle(entry);
  return gone;
}

bool delete_tree(const wchar_t* path, TreeDeletion* walk) {
  if (!make_extended_path(walk->path, path, EXTENDED_PATH_CAPACITY)) return false;
  wchar_t* last_backslash = wcsrchr(walk->path, L'\\');
  const wchar_t* name = last_backslash + 1;
  // The root of a volume is no tree to delete.
  if (*name == L'\0') return false;
  size_t parent_length = static_cast<size_t>(last_backslash - walk->path);
  // A parent that is a volume's root keeps its backslash: "\\?\C:\".
  if (walk->path[parent_length - 1] == L':') ++parent_length;
  wmemcpy(walk->listed_directory, walk->path, parent_length);
  walk->listed_directory[parent_length] = L'\0';
  HANDLE parent = open_named_parent(walk);
  if (parent == INVALID_HANDLE_VALUE) return is_missing(GetLastError());
  bool gone = delete_entry_of(walk, parent, name);
  CloseHandle(parent);
  return gone;
}
