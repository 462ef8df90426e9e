// packer wrap BLOCK -o OUT.exe [--console] [--uac LEVEL] [--icon FILE]
//                   [--version-info KEY=VALUE]... [--program]
//
// Writes a launcher executable around a block made beforehand, unchecked:
// the build's tests use it to make launchers of blocks that a pack would
// refuse (no records, a damaged magic). It writes the executable exactly as
// pack does.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "attached/block_format.h"
#include "commands/command_line.h"
#include "commands/command_table.h"
#include "host/host_files.h"
#include "host/shown_text.h"
#include "pe/executable_output.h"

namespace {

// A piece of the block on its way from one file to the other.
const size_t kCopyPiece = 1 << 20;

bool copy_block(const std::string& path, const std::string& output, FILE* out, uint64_t room,
                uint64_t* length, std::string* error) {
  FileKind kind;
  uint64_t size;
  if (host_stat(path, &kind, &size) && size > room) {
    *error = too_large_message(output, "the block '" + path + "' of " + std::to_string(size) +
                                           " bytes is more than the " + std::to_string(room) +
                                           " bytes left for it");
    return false;
  }
  FILE* in = open_file(path, "rb");
  if (in == nullptr) {
    *error = "cannot read '" + path + "': " + strerror(errno);
    return false;
  }
  std::vector<char> piece(kCopyPiece);
  *length = 0;
  bool ok = true;
  size_t n;
  while (ok && (n = fread(piece.data(), 1, piece.size(), in)) > 0) {
    *length += n;
    if (*length > room) {
      *error = too_large_message(output, "the block '" + path + "' grew past the " +
                                             std::to_string(room) + " bytes left for it");
      ok = false;
    } else if (fwrite(piece.data(), 1, n, out) != n) {
      *error = std::string("cannot write the executable: ") + strerror(errno);
      ok = false;
    }
  }
  if (ok && ferror(in)) {
    *error = "cannot read '" + path + "': " + strerror(errno);
    ok = false;
  }
  fclose(in);
  return ok;
}

struct WrapArguments {
  std::string block;
  std::string output;
  ExecutableOptions executable;
};

int run_wrap(const WrapArguments& args) {
  std::string error;
  ExecutableOptions executable = args.executable;
  LauncherImage image;
  auto block = [&](FILE* out, uint64_t room, uint64_t* length, std::string* block_error) {
    return copy_block(args.block, args.output, out, room, length, block_error);
  };
  bool ok = check_executable_output(args.output, &executable, &image, &error) &&
            write_executable_file(args.output, image, executable, block, &error);
  if (!ok) {
    print_packer_message(error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::function<int()> declare_wrap_command(CLI::App* command) {
  describe_command(
      command,
      "Writes a launcher executable around BLOCK exactly as pack would, without checking the "
      "block: the build's tests use it for blocks that a pack refuses.");
  auto args = std::make_shared<WrapArguments>();
  command->add_option("BLOCK", args->block, "the attached data block")->required();
  command->add_option("-o,--output", args->output, "the executable to write")
      ->required()
      ->type_name("OUT.exe");
  declare_executable_options(command, &args->executable);
  command->add_flag_callback(
      "--program",
      [args] { args->executable.application_kind = ATTACHED_APPLICATION_PROGRAM; },
      "the block's first record is a program, which the launcher starts itself; default: a "
      "run_code library");
  return [args] { return run_wrap(*args); };
}
