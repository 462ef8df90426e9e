// packer list [--json] OUT.exe: the records a built executable carries,
// with totals, as a table for people or as one JSON document for scripts.
#include <inttypes.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "attached/block_format.h"
#include "block/block_reader.h"
#include "block/unpack_settings.h"
#include "commands/command_line.h"
#include "commands/command_table.h"
#include "host/shown_text.h"
#include "host/utf16.h"

namespace {

struct ListArguments {
  std::string executable;
  bool json = false;
};

// A JSON string of a record name. Every unit outside printable ASCII is
// written as a \u escape of its UTF-16 unit, so the document is ASCII and
// a name that is not valid UTF-16, which damaged data may hold, comes out
// unit for unit as well.
std::string json_string(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

uint64_t total_size(const AttachedListing& listing) {
  uint64_t total = 0;
  for (const ListedRecord& record : listing.records) total += record.size;
  return total;
}

const char* application_name(const AttachedListing& listing) {
  return listing.application_kind == ATTACHED_APPLICATION_PROGRAM ? "program" : "run_code library";
}

void print_table(const AttachedListing& listing, const StoredUnpackSettings& settings) {
  printf("%14s  %s\n", "SIZE", "NAME");
  for (const ListedRecord& record : listing.records)
    printf("%14" PRIu64 "  %s\n", record.size, shown_name(record.name).c_str());
  printf("%zu %s, %" PRIu64 " bytes; attached data %" PRIu64 " bytes, decoder window %" PRIu64
         " bytes%s; the application is a %s; ",
         listing.records.size(), listing.records.size() == 1 ? "file" : "files",
         total_size(listing), listing.block_bytes, listing.window_bytes,
         listing.checksum ? ", checksum" : "", application_name(listing));
  printf("%s\n", describe_unpack_specs(effective_specs(settings)).c_str());
}

// Each spec the launcher tries, in order, with the kind of directory it
// names, and the content key that {CONTENT} stands for.
void print_unpack_json(const StoredUnpackSettings& settings) {
  printf("  \"unpack_to\": [");
  std::vector<std::string> specs = effective_specs(settings);
  for (size_t i = 0; i < specs.size(); ++i) {
    std::u16string spec;
    utf8_to_utf16(specs[i], &spec);
    printf("%s\n    {\"spec\": %s, \"kind\": \"%s\"}", i ? "," : "", json_string(spec).c_str(),
           unpack_directory_kind(specs[i]));
  }
  printf("\n  ],\n");
  if (!settings.content_key.empty()) {
    printf("  \"content_key\": %s,\n",
           json_string(std::u16string(settings.content_key.begin(), settings.content_key.end()))
               .c_str());
    printf("  \"cache_unused_days\": %u,\n", settings.unused_days);
  }
}

void print_json(const AttachedListing& listing, const StoredUnpackSettings& settings) {
  printf("{\n  \"records\": [");
  for (size_t i = 0; i < listing.records.size(); ++i) {
    printf("%s\n    {\"name\": %s, \"size\": %" PRIu64 "}", i ? "," : "",
           json_string(listing.records[i].name).c_str(), listing.records[i].size);
  }
  printf("\n  ],\n");
  printf("  \"files\": %zu,\n", listing.records.size());
  printf("  \"bytes\": %" PRIu64 ",\n", total_size(listing));
  printf("  \"attached_data_bytes\": %" PRIu64 ",\n", listing.block_bytes);
  printf("  \"window_bytes\": %" PRIu64 ",\n", listing.window_bytes);
  print_unpack_json(settings);
  printf("  \"checksum\": %s,\n", listing.checksum ? "true" : "false");
  printf("  \"application\": \"%s\"\n}\n", application_name(listing));
}

int run_list(const ListArguments& args) {
  AttachedListing listing;
  std::string error;
  StoredUnpackSettings settings;
  if (!read_attached_listing(args.executable, &listing, &error) ||
      !read_stored_unpack_settings(args.executable, &settings, &error)) {
    print_packer_message(error);
    return kExitFailed;
  }
  if (args.json) {
    print_json(listing, settings);
  } else {
    print_table(listing, settings);
  }
  return kExitOk;
}

}  // namespace

std::function<int()> declare_list_command(CLI::App* command) {
  describe_command(
      command,
      "Prints the files that OUT.exe carries, with their sizes, the totals, the size of the "
      "attached data, the decoder window it asks for and whether it stores a checksum; fails "
      "on damaged attached data. --json prints one document for scripts:\n"
      "  {\"records\": [{\"name\": \"app.dll\", \"size\": 123}, ...], \"files\": 1,\n"
      "   \"bytes\": 123, \"attached_data_bytes\": 96, \"window_bytes\": 1024,\n"
      "   \"checksum\": true, \"application\": \"program\"}\n"
      "The application is \"program\" or \"run_code library\". "
      "Names are backslash-separated; the document is ASCII, other characters written as "
      "\\u escapes of their UTF-16 units.");
  auto args = std::make_shared<ListArguments>();
  command->add_option("OUT.exe", args->executable, "the executable to read")->required();
  command->add_flag("--json", args->json,
                    "one JSON document instead of the table");
  return [args] { return run_list(*args); };
}
