// Points TMP and TEMP, which a launcher's temporary directory comes from, at
// a fresh directory while a test runs, so that the sweeps of launches in
// other tests neither help nor hide anything there.
#pragma once

#include <string>

#include "tests/support/scoped_variable.h"
#include "tests/support/unix_links.h"

class PrivateTemporaryDirectory {
 public:
  explicit PrivateTemporaryDirectory(const wchar_t* tag)
      : path_(fresh_link_scratch_directory((std::wstring(L"leftovers_") + tag).c_str())),
        tmp_(L"TMP", path_.c_str()),
        temp_(L"TEMP", path_.c_str()) {}
  ~PrivateTemporaryDirectory() { remove_unix_tree(path_); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  ScopedVariable tmp_;
  ScopedVariable temp_;
};
