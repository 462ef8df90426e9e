#include "host/shown_text.h"

#include <stdio.h>

#include "common/record_name_rule.h"
#include "host/utf16.h"

namespace {

void append_escape(shown_unit_form form, unsigned unit, std::string* out) {
  char escape[SHOWN_ESCAPE_CAPACITY];
  out->append(escape, format_shown_escape(form, unit, escape));
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t sequence_length(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                  : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  std::u16string units;
  return utf8_to_utf16(text.substr(i, length), &units) ? length : 0;
}

}  // namespace

std::string shown_name(const std::u16string& name) {
  std::string out;
  std::u16string plain;  // units shown as they are, since the last escape
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned next = i + 1 < name.size() ? name[i + 1] : 0;
    shown_unit_form form = shown_form_of(name[i], next);
    if (form == SHOWN_AS_IS || form == SHOWN_AS_PAIR) {
      plain += name[i];
      if (form == SHOWN_AS_PAIR) plain += name[++i];
    } else {
      out += utf16_to_utf8(plain);
      plain.clear();
      append_escape(form, name[i], &out);
    }
  }
  return out + utf16_to_utf8(plain);
}

std::string shown_text(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = sequence_length(text, i);
    if (length == 0) {
      // Not UTF-8: the byte itself, in the form of a control character.
      append_escape(SHOWN_AS_CONTROL_ESCAPE, static_cast<unsigned char>(text[i]), &out);
      ++i;
      continue;
    }
    std::u16string units;
    utf8_to_utf16(text.substr(i, length), &units);
    // A sequence of four bytes is a character beyond the first plane, shown
    // as it is; any other is one unit.
    shown_unit_form form = units.size() == 1 ? shown_form_of(units[0], 0) : SHOWN_AS_IS;
    if (form == SHOWN_AS_IS) {
      out.append(text, i, length);
    } else {
      append_escape(form, units[0], &out);
    }
    i += length;
  }
  return out;
}

void print_packer_message(const std::string& message) {
  fprintf(stderr, "packer: %s\n", shown_text(message).c_str());
}
