/*
 * Parses the report file that a test application writes into a multimap of name and value pairs,
 * then reads single fields and the argument vector out of that map.
 */
#include "tests/support/app_report.h"

#include <stdlib.h>

#include "tests/support/test_support.h"

Report read_report(const std::wstring& path) {
  Report report;
  std::string bytes = read_whole_file(path);
  // read_whole_file gives "<missing>" when it cannot open the file, which becomes an empty report,
  // so every field then reads "<absent>".
  if (bytes == "<missing>") return report;
  // The bytes are taken as whole wchar_t units, so an odd trailing byte is dropped.
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  size_t at = 0;
  while (at < text.size()) {
    size_t name_end = text.find(L'\0', at);
    size_t value_end = text.find(L'\0', name_end + 1);
    // A pair that lacks its second terminator is the cut-off tail of the report and is dropped
    // rather than parsed.
    if (name_end == std::wstring::npos || value_end == std::wstring::npos) break;
    report.emplace(text.substr(at, name_end - at),
                   text.substr(name_end + 1, value_end - name_end - 1));
    at = value_end + 1;
  }
  return report;
}

std::wstring field(const Report& report, const std::wstring& name) {
  auto found = report.find(name);
  return found == report.end() ? L"<absent>" : found->second;
}

std::vector<std::wstring> reported_arguments(const Report& report) {
  std::vector<std::wstring> arguments;
  // A missing argc reads "<absent>", which _wtoi turns into 0, so the result is an empty vector.
  int count = _wtoi(field(report, L"argc").c_str());
  for (int i = 0; i < count; ++i) arguments.push_back(field(report, L"argv." + std::to_wstring(i)));
  return arguments;
}
