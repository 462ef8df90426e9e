// Names and messages as the packer shows them, by the launcher's own rule
// (common/record_name_rule.h): whole and on one line, control characters as
// "\x1b" and lone surrogate halves as "\udc00", so that a crafted record
// name or file name can neither break a message's line nor reach a
// terminal as an escape sequence.
#pragma once

#include <string>

// A record name, which damaged data may fill with any units, as UTF-8.
std::string shown_name(const std::u16string& name);

// UTF-8 text (a message, a host path) shown by the same rule; a byte that
// is no part of well-formed UTF-8 is written "\xff".
std::string shown_text(const std::string& text);

// Writes "packer: <message>" on standard error, the message shown as above.
void print_packer_message(const std::string& message);
