#include "block/extract_names.h"

#include <vector>

#include "block/record_names.h"
#include "host/shown_text.h"
#include "host/utf16.h"

namespace {

#ifdef _WIN32
// Windows file systems take names of up to 255 UTF-16 units. What whole
// path the system takes depends on its settings, so only components are
// checked here.
const size_t kMaxComponentUnits = 255;
size_t component_size(const std::u16string& component) { return component.size(); }
const char kComponentUnit[] = "UTF-16 units";
#else
// NAME_MAX and PATH_MAX of Linux, which its file systems share: a component
// of up to 255 bytes, a path of up to 4096 with its terminator.
const size_t kMaxComponentUnits = 255;
const size_t kMaxPathBytes = 4095;
size_t component_size(const std::u16string& component) {
  return utf16_to_utf8(component).size();
}
const char kComponentUnit[] = "bytes";
#endif

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Empty when the host takes every component of name below root.
std::string check_host_limits(const std::u16string& name, const std::string& root) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find(u'\\', start);
    std::u16string component = name.substr(start, end == std::u16string::npos ? end : end - start);
    if (component_size(component) > kMaxComponentUnits)
      return "whose component " + quoted(shown_name(component)) + " is " +
             std::to_string(component_size(component)) + " " + kComponentUnit +
             " long, more than the " + std::to_string(kMaxComponentUnits) +
             " a file name may have on this system";
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
#ifndef _WIN32
  size_t path_bytes = root.size() + 1 + utf16_to_utf8(name).size();
  if (path_bytes > kMaxPathBytes)
    return "whose path below " + quoted(root) + " would be " + std::to_string(path_bytes) +
           " bytes long, more than the " + std::to_string(kMaxPathBytes) + " this system takes";
#else
  (void)root;
#endif
  return "";
}

}  // namespace

std::string check_extracted_names(const std::string& executable, const AttachedListing& listing,
                                  const std::string& root) {
  std::vector<std::u16string> names;
  for (const ListedRecord& record : listing.records) {
    std::u16string round_trip;
    bool is_unicode = utf8_to_utf16(utf16_to_utf8(record.name), &round_trip) &&
                      round_trip == record.name;
    std::string shown = quoted(shown_name(record.name));
    if (!record_name_is_safe(record.name) || !is_unicode)
      return quoted(executable) + " holds the unsafe record name " + shown +
             ", which the launcher refuses";
    std::string too_long = check_host_limits(record.name, root);
    if (!too_long.empty())
      return quoted(executable) + " holds the record name " + shown + ", " + too_long;
    names.push_back(record.name);
  }
  size_t first, second;
  if (find_letter_case_clash(names, &first, &second)) {
    bool one_file = fold_letter_case(names[first]) == fold_letter_case(names[second]);
    return quoted(executable) + " holds the record names " + quoted(shown_name(names[first])) +
           " and " + quoted(shown_name(names[second])) +
           (one_file ? ", which name one file" : ": the first would be a file and a folder");
  }
  return "";
}
