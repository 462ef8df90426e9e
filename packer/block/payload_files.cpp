/*
 * Gathers the records of one launcher in the order they will be packed. collect_payload adds the
 * application first under its file name, then walks the directory through Walk: each directory's
 * files in byte order, then its subdirectories in the same order. Walk keeps records and
 * host_paths in step, so a clash found by index can name the host files. It also holds the
 * identities of the directories now open, to catch link loops, and the resolved root, to report
 * links leading outside it.
 */
#include "block/payload_files.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "block/record_names.h"
#include "host/host_files.h"
#include "host/utf16.h"

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Windows takes either slash as a separator.
#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

// Everything after the last separator; on Windows "C:\apps/tool.exe" gives "tool.exe".
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens and closes the file, so that an unreadable file fails while collecting, with its path,
// instead of while compressing.
bool check_readable(const std::string& path, std::string* error) {
  FILE* file = open_file(path, "rb");
  if (file == nullptr) {
    *error = "cannot read " + quoted(path) + ": " + strerror(errno);
    return false;
  }
  fclose(file);
  return true;
}

// One pass over the directory tree; the identities and sizes let it skip the output and the
// application already added.
struct Walk {
  std::string root;
  FileIdentity skip_output;
  uint64_t skip_output_size = 0;
  FileIdentity library;
  uint64_t library_size = 0;
  std::string library_name;
  std::vector<BlockRecord>* records;
  // Same index as records, which find_letter_case_clash reports by.
  std::vector<std::string> host_paths;  // beside records, for messages
  // Identities of the directories from the root down to the one being read; a subdirectory already
  // on this stack is a loop.
  std::vector<FileIdentity> open_directories;  // to see link loops
  std::string* error;
  // The packed directory with every link resolved, and where the links
  // below it that lead outside it are told.
  std::string resolved_root;
  std::vector<std::string>* outside_links = nullptr;

  // Prefix match at a separator boundary: with resolved_root "/data/app", "/data/app/x" is inside
  // but "/data/apples" is not. A root ending in a separator, such as "/", accepts any path with
  // that prefix.
  bool is_inside_root(const std::string& resolved) const {
    if (resolved.compare(0, resolved_root.size(), resolved_root) != 0) return false;
    return resolved.size() == resolved_root.size() ||
           strchr(kSeparators, resolved_root.back()) != nullptr ||
           strchr(kSeparators, resolved[resolved_root.size()]) != nullptr;
  }

  // Whether path is a link that leads outside the packed directory; if so
  // it is told, once: what lies below it is outside too and not told again.
  bool leads_outside(const std::string& path) {
    std::string target;
    if (outside_links == nullptr || !is_link(path) || !resolved_path(path, &target) ||
        is_inside_root(target))
      return false;
    outside_links->push_back(quoted(path) + " is a symbolic link to " + quoted(target) +
                             ", outside " + quoted(root));
    return true;
  }

  // Sizes first: telling a file's identity may cost an open on Windows.
  bool is_file(const std::string& path, uint64_t size, const FileIdentity& id, uint64_t id_size) {
    // id.known is tested first, so an identity that could not be told never matches.
    return id.known && size == id_size && file_identity(path) == id;
  }

  // Fails without adding anything when the name is refused or the file cannot be opened.
  bool add(const std::string& relative, const std::string& path) {
    BlockRecord record;
    std::string problem;
    if (!make_record_name(relative, &record.name, &problem)) {
      std::string shown = relative;
      // Shown as the launcher will store it, with backslashes.
      std::replace(shown.begin(), shown.end(), '/', '\\');
      *error = quoted(path) + ": the name '" + shown + "' " + problem;
      return false;
    }
    if (!check_readable(path, error)) return false;
    record.path = path;
    records->push_back(record);
    host_paths.push_back(path);
    return true;
  }

  // outside: the directory was reached through a link that leads outside
  // the packed one.
  bool walk(const std::string& relative, bool outside) {
    std::string directory = relative.empty() ? root : root + "/" + relative;
    std::vector<std::string> names;
    if (!read_directory(directory, &names)) {
      *error = "cannot read the directory " + quoted(directory) + ": " + strerror(errno);
      return false;
    }
    // Byte order, so the same tree always gives the same record order.
    std::sort(names.begin(), names.end());

    std::vector<std::string> subdirectories;
    std::vector<bool> subdirectories_outside;
    for (const std::string& name : names) {
      std::string child_relative = relative.empty() ? name : relative + "/" + name;
      std::string path = directory + "/" + name;
      // Once a directory is outside, leads_outside is not called for what lies below it, so each
      // outside link is reported once.
      bool child_outside = outside || leads_outside(path);
      FileKind kind;
      uint64_t size;
      if (!host_stat(path, &kind, &size)) {
        *error = "cannot read " + quoted(path) + ": " + strerror(errno);
        return false;
      }
      if (kind == FileKind::kDirectory) {
        subdirectories.push_back(name);
        subdirectories_outside.push_back(child_outside);
        continue;
      }
      if (kind != FileKind::kRegular) {
        *error = "cannot pack " + quoted(path) + ": not a regular file";
        return false;
      }
      // The output of an earlier pack inside the directory is left out.
      if (is_file(path, size, skip_output, skip_output_size)) continue;
      // The library stands first already under this very name.
      if (relative.empty() && name == library_name && is_file(path, size, library, library_size))
        continue;
      if (!add(child_relative, path)) return false;
    }
    // Subdirectories only after all files of this directory, as the record order requires.
    for (size_t i = 0; i < subdirectories.size(); ++i) {
      const std::string& name = subdirectories[i];
      std::string child_relative = relative.empty() ? name : relative + "/" + name;
      std::string path = directory + "/" + name;
      FileIdentity id = file_identity(path);
      if (std::find(open_directories.begin(), open_directories.end(), id) != open_directories.end()) {
        *error = "cannot pack " + quoted(path) + ": a symbolic link loop";
        return false;
      }
      // Pushed before recursing and popped after, so the stack holds only the current path, and a
      // directory reached twice through separate links is walked twice, not refused.
      open_directories.push_back(id);
      bool ok = walk(child_relative, subdirectories_outside[i]);
      open_directories.pop_back();
      if (!ok) return false;
    }
    return true;
  }
};

// Keeps at least one character, so "/" stays "/" while "out//" becomes "out".
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && strchr(kSeparators, path.back()) != nullptr) path.pop_back();
  return path;
}

}  // namespace

bool collect_payload(const std::string& library, const std::string& directory,
                     const std::string& skip_path, ApplicationImage* application,
                     std::vector<BlockRecord>* records, std::string* error,
                     std::vector<std::string>* outside_links) {
  records->clear();
  if (outside_links != nullptr) outside_links->clear();
  Walk walk;
  walk.records = records;
  walk.error = error;
  walk.library_name = base_name(library);
  // Added before anything else, so the application is always record 0.
  if (!walk.add(walk.library_name, library)) return false;
  if (!classify_application(library, application, error)) return false;
  FileKind kind;
  walk.library = file_identity(library);
  if (!host_stat(library, &kind, &walk.library_size)) {
    *error = "cannot read " + quoted(library) + ": " + strerror(errno);
    return false;
  }
  walk.skip_output = file_identity(skip_path);
  // When skip_path cannot be stat'd, for example because no output exists yet, an empty identity
  // is kept in place of the one just taken.
  if (!host_stat(skip_path, &kind, &walk.skip_output_size)) walk.skip_output = FileIdentity();
  if (walk.skip_output == walk.library) {
    *error = quoted(skip_path) + " is the application itself; the output would replace it";
    return false;
  }
  if (!directory.empty()) {
    walk.root = without_trailing_slashes(directory);
    uint64_t size;
    if (!host_stat(walk.root, &kind, &size)) {
      *error = "cannot read the directory " + quoted(directory) + ": " + strerror(errno);
      return false;
    }
    if (kind != FileKind::kDirectory) {
      *error = "cannot read the directory " + quoted(directory) + ": " + strerror(ENOTDIR);
      return false;
    }
    // The root itself is open, so a link back to it is a loop.
    walk.open_directories.push_back(file_identity(walk.root));
    walk.outside_links = outside_links;
    // Resolved only when links are to be reported; is_inside_root compares against this.
    if (outside_links != nullptr && !resolved_path(walk.root, &walk.resolved_root)) {
      *error = "cannot read the directory " + quoted(directory) + ": " + strerror(errno);
      return false;
    }
    if (!walk.walk("", /*outside=*/false)) return false;
  }

  std::vector<std::u16string> names;
  for (const BlockRecord& record : *records) names.push_back(record.name);
  size_t first, second;
  // Runs on every record, including the application, after the walk, because a clash can join
  // names from separate directories.
  if (find_letter_case_clash(names, &first, &second)) {
    std::string reason;
    if (names[first] == names[second]) {
      // Only the application, named by its file name alone, can meet a
      // file of the directory under the very same name.
      reason = ": two files under the one name '" + utf16_to_utf8(names[first]) +
               "'; rename one, or pack the application that lies in the directory";
    } else if (fold_letter_case(names[first]) == fold_letter_case(names[second])) {
      reason = ": names that differ only in letter case, which Windows takes for one file";
    } else {
      reason = ": a file and a directory whose names differ only in letter case";
    }
    *error = quoted(walk.host_paths[first]) + " and " + quoted(walk.host_paths[second]) + reason;
    return false;
  }
  return true;
}
