// The packer's commands, one row each: its name, its line in the packer's
// --help and the function that declares its operands and options. main
// makes the command line from this table, and the message for a missing
// command names every row.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

namespace CLI {
class App;
}

// The same for every command, and listed in every --help:
// 0 done, 1 failed (a message on standard error), 2 bad option value,
// 64 bad usage (unknown option, missing value or operand).
enum { kExitOk = 0, kExitFailed = 1, kExitBadValue = 2, kExitUsage = 64 };

// Declares a command's operands, options and details on its subcommand and
// hands back what runs it once that subcommand was chosen: the exit status.
using CommandDeclaration = std::function<int()> (*)(CLI::App* command);

struct CommandRow {
  const char* name;
  const char* summary;  // its line in the packer's --help
  CommandDeclaration declare;
};

extern const CommandRow kCommands[];
extern const size_t kCommandCount;

// The commands' names for a sentence: "pack, list, extract, block or wrap".
std::string command_names();

// One per command, in a file of its own.
std::function<int()> declare_pack_command(CLI::App* command);
std::function<int()> declare_list_command(CLI::App* command);
std::function<int()> declare_extract_command(CLI::App* command);
std::function<int()> declare_block_command(CLI::App* command);
std::function<int()> declare_wrap_command(CLI::App* command);
