// packer extract OUT.exe DIR: writes the records of a built executable into
// DIR, so that what ships can be seen and compared with its source tree.
//
// The whole block is read and every name checked before anything is
// written: damaged data, a name that the launcher would refuse, two names
// of one file, a file that another name needs as a folder, or a name longer
// than this host takes, leaves DIR untouched. DIR must be missing or
// an empty folder, so that nothing in it (a link above all) was put there by
// anyone else.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "block/block_reader.h"
#include "block/extract_names.h"
#include "commands/command_line.h"
#include "commands/command_table.h"
#include "host/shown_text.h"
#include "host/utf16.h"

namespace fs = std::filesystem;

namespace {

struct ExtractArguments {
  std::string executable;
  std::string directory;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The host path of a record: its backslash-separated components below root.
fs::path host_path(const fs::path& root, const std::u16string& name) {
  fs::path path = root;
  size_t start = 0;
  for (;;) {
    size_t end = name.find(u'\\', start);
    path /= fs::u8path(utf16_to_utf8(name.substr(start, end == std::u16string::npos ? end : end - start)));
    if (end == std::u16string::npos) return path;
    start = end + 1;
  }
}

// Writes each record to its file below root, making the folders its name holds.
class FolderSink : public RecordSink {
 public:
  explicit FolderSink(const fs::path& root) : root_(root) {}

  bool begin(const std::u16string& name, uint64_t, std::string* error) override {
    path_ = host_path(root_, name);
    std::error_code failure;
    fs::create_directories(path_.parent_path(), failure);
    if (failure) return fail("cannot create the folder " + quoted(path_.parent_path().u8string()),
                             failure.message(), error);
    errno = 0;
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) return fail("cannot write " + quoted(path_.u8string()), stream_failure(), error);
    return true;
  }

  bool write(const unsigned char* data, size_t size, std::string* error) override {
    errno = 0;
    file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file_) return fail("cannot write " + quoted(path_.u8string()), stream_failure(), error);
    return true;
  }

  bool end(std::string* error) override {
    errno = 0;
    file_.close();
    if (!file_) return fail("cannot write " + quoted(path_.u8string()), stream_failure(), error);
    return true;
  }

 private:
  // A stream promises no errno: the system's reason when the failed call
  // left one, else a plain one.
  static std::string stream_failure() {
    return errno != 0 ? strerror(errno) : "the write failed";
  }

  static bool fail(const std::string& what, const std::string& reason, std::string* error) {
    *error = what + ": " + reason;
    return false;
  }

  fs::path root_;
  fs::path path_;
  std::ofstream file_;
};

// Empty when dir is missing or an empty folder, else the refusal.
std::string check_target(const std::string& dir) {
  std::error_code failure;
  fs::file_status status = fs::status(fs::u8path(dir), failure);
  if (status.type() == fs::file_type::not_found) return "";
  if (failure) return "cannot read " + quoted(dir) + ": " + failure.message();
  if (status.type() != fs::file_type::directory) return quoted(dir) + " is not a folder";
  bool empty = fs::is_empty(fs::u8path(dir), failure);
  if (failure) return "cannot read " + quoted(dir) + ": " + failure.message();
  if (!empty) return quoted(dir) + " is not empty; extract writes only into a new or empty folder";
  return "";
}

int run_extract(const ExtractArguments& args) {
  AttachedListing listing;
  std::string error;
  if (!read_attached_listing(args.executable, &listing, &error)) {
    print_packer_message(error);
    return kExitFailed;
  }
  error = check_extracted_names(args.executable, listing, args.directory);
  if (error.empty()) error = check_target(args.directory);
  if (!error.empty()) {
    print_packer_message(error);
    return kExitFailed;
  }
  fs::path root = fs::u8path(args.directory);
  std::error_code failure;
  fs::create_directories(root, failure);
  if (failure) {
    print_packer_message("cannot create the folder " + quoted(args.directory) + ": " +
                         failure.message());
    return kExitFailed;
  }
  FolderSink sink(root);
  if (!read_attached_listing(args.executable, &listing, &error, &sink)) {
    print_packer_message(error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::function<int()> declare_extract_command(CLI::App* command) {
  describe_command(
      command,
      "Writes the files that OUT.exe carries into DIR, which must be missing or an empty "
      "folder, under the names they have in the launcher's folder (backslashes become "
      "folders). Every name is checked first: damaged attached data, a name that the launcher "
      "would refuse, two names of one file, a name that is both a file and a folder, or a name "
      "longer than this system takes leaves DIR untouched.");
  auto args = std::make_shared<ExtractArguments>();
  command->add_option("OUT.exe", args->executable, "the executable to read")->required();
  command->add_option("DIR", args->directory, "the folder to write the files into")->required();
  return [args] { return run_extract(*args); };
}
