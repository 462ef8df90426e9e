/*
 * Lists every packer command with its help summary and declaring function, and joins their names
 * into a sentence for the missing-command message.
 */
#include "commands/command_table.h"

// The row order is the order of the names in command_names.
const CommandRow kCommands[] = {
    {"pack", "pack an application into one Windows executable", declare_pack_command},
    {"list", "show the files that a built executable carries", declare_list_command},
    {"extract", "write the files that a built executable carries into a folder",
     declare_extract_command},
    {"block", "write only an attached data block, for the build's own tests",
     declare_block_command},
    {"wrap", "write an executable around a given block (for the build's tests)",
     declare_wrap_command},
};
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

std::string command_names() {
  std::string names;
  for (size_t i = 0; i < kCommandCount; ++i) {
    // The last name follows " or " and the others ", ", so two rows give "a or b" and a single row
    // just its name.
    if (i > 0) names += i + 1 == kCommandCount ? " or " : ", ";
    names += kCommands[i].name;
  }
  return names;
}
