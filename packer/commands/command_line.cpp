/*
 * Builds the packer's command line on CLI11. describe_packer sets the formatter, option defaults,
 * footer and flags of the top-level app; add_packer_subcommand and describe_command give each
 * command its --version and footer; declare_block_options and declare_executable_options add the
 * shared options, checked by whole_number. When parsing throws, report_parse_error prints one line
 * on standard error, reworded by plain_message for the subcommand that was parsed, and maps the
 * exception's kind to an exit status. describe_packer runs before the subcommands are added so
 * that they inherit its option defaults.
 */
#include "commands/command_line.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <thread>

#include "commands/command_table.h"

const char kPackerVersion[] = "0.2.0";

namespace {

// These numbers must match the exit enum in command_table.h, which report_parse_error and the
// commands return.
const char kExitCodes[] =
    "Exit status, the same for every command:\n"
    "  0   done\n"
    "  1   failed: the input, the output or the attached data was refused (the\n"
    "      reason on standard error), or a warning under --strict\n"
    "  2   an option's value is out of its range or unreadable\n"
    "  64  bad usage: an unknown command or option, a missing value or operand";

// Zstandard's smallest window.
const int kMinWindowLog = 10;
// More compression workers than this only cost memory: each holds a job's
// buffers.
const int kMaxThreads = 256;

// Help lines stay within 79 columns: option descriptions start at column
// 30, CLI11's default, and so get 49.
const size_t kHelpWidth = 79;
const size_t kOptionColumn = 30;

// text broken at blanks into lines of at most width characters; line
// breaks already in it are kept.
std::string wrapped(const std::string& text, size_t width) {
  // Greedy wrapping: out grows one character at a time, and once the current line passes width,
  // its last blank becomes the break. A word longer than width stays whole, since no blank is left
  // to break at.
  std::string out;
  size_t line_start = 0;
  size_t last_blank = std::string::npos;
  for (char c : text) {
    out += c;
    if (c == '\n') {
      line_start = out.size();
      last_blank = std::string::npos;
      continue;
    }
    if (c == ' ') last_blank = out.size() - 1;
    // With width 10, "aaaa bbbb cccc" reaches 11 characters at the first 'c'; the blank at index 9
    // becomes '\n' and the new line starts at index 10, giving "aaaa bbbb\ncccc".
    if (out.size() - line_start > width && last_blank != std::string::npos) {
      out[last_blank] = '\n';
      line_start = last_blank + 1;
      last_blank = std::string::npos;
    }
  }
  return out;
}

// CLI11's help with long descriptions broken into lines.
class WrappingFormatter : public CLI::Formatter {
 public:
  // Descriptions start at column 30, so they are wrapped to the 49 columns left.
  std::string make_option_desc(const CLI::Option* option) const override {
    return wrapped(option->get_description(), kHelpWidth - kOptionColumn);
  }
  // The footer starts at column 0 and gets the full width; the breaks already in kExitCodes are
  // kept by wrapped.
  std::string make_footer(const CLI::App* app) const override {
    return wrapped(CLI::Formatter::make_footer(app), kHelpWidth);
  }
};

std::string version_text() { return std::string("packer ") + kPackerVersion; }

// The subcommand that was chosen, if any.
const CLI::App* chosen_command(const CLI::App& packer) {
  // require_subcommand(1) allows exactly one, so the first parsed subcommand is the chosen one.
  for (const CLI::App* command : packer.get_subcommands([](const CLI::App*) { return true; }))
    if (command->parsed()) return command;
  return nullptr;
}

// The first argument that no option or operand took, as a reason.
std::string unexpected(const std::string& argument, bool is_command) {
  // A leading '-' marks an option; any other word is a command at the top level and an operand
  // inside a command.
  if (!argument.empty() && argument[0] == '-') return "unknown option '" + argument + "'";
  return (is_command ? "unknown command '" : "unexpected operand '") + argument + "'";
}

// CLI11's reason, said the way the rest of the packer says things.
std::string plain_message(const CLI::ParseError& error, const CLI::App& packer,
                          const CLI::App* command) {
  std::string text = error.what();
  // remaining() holds the arguments that the chosen command, or the packer itself when none was
  // chosen, did not consume.
  std::vector<std::string> left = (command != nullptr ? *command : packer).remaining();
  // Leftover arguments come first: a RequiredError at the top level with arguments left means the
  // first of them named no command, as in "packer pakc", which becomes "unknown command 'pakc'".
  if (!left.empty() && (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
                        (command == nullptr && dynamic_cast<const CLI::RequiredError*>(&error))))
    return unexpected(left.front(), command == nullptr);
  // No leftovers and no command means none was given, so the message lists the names from the
  // command table.
  if (command == nullptr && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
    return "a command is missing: " + command_names();
  // "-o: 1 required TEXT missing"
  size_t colon = text.find(": ");
  // Turns "-o: 1 required TEXT missing" into "the option -o needs a value, which is missing"; the
  // size check keeps the compare of the last 8 characters in range.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos &&
      text.size() > 8 && text.compare(text.size() - 8, 8, " missing") == 0)
    return "the option " + text.substr(0, colon) + " needs a value, which is missing";
  return text;
}

}  // namespace

void describe_packer(CLI::App* packer) {
  // The labels rename CLI11's help headings to the packer's own words.
  auto formatter = std::make_shared<WrappingFormatter>();
  formatter->label("Positionals", "Operands");
  formatter->label("Subcommands", "Commands");
  formatter->label("SUBCOMMAND", "COMMAND");
  packer->formatter(formatter);
  // An option given again overrides what it said before, as shells' aliases
  // and wrapper scripts rely on. Subcommands inherit this.
  packer->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Paths such as /home/me/app.dll are operands on every system, never
  // Windows-style options; subcommands inherit this.
  packer->allow_windows_style_options(false);
  packer->footer(kExitCodes);
  packer->set_version_flag("--version", version_text(), "print the packer's version and exit");
  packer->set_help_flag("-h,--help", "print this help and exit");
  // Exactly one command; giving none reaches plain_message as a RequiredError.
  packer->require_subcommand(1);
}

CLI::App* add_packer_subcommand(CLI::App* packer, const char* name, const char* summary) {
  CLI::App* command = packer->add_subcommand(name, summary);
  command->set_version_flag("--version", version_text(), "print the packer's version and exit");
  return command;
}

void describe_command(CLI::App* command, const char* details) {
  // The result is the details, a blank line and the exit codes; make_footer wraps it at 79
  // columns.
  command->footer(std::string(details) + "\n\n" + kExitCodes);
}

int report_parse_error(const CLI::App& packer, const CLI::ParseError& error) {
  // CLI11 reports --version and --help as exceptions; both print to standard output and end with
  // status 0.
  if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
    printf("%s\n", error.what());
    return kExitOk;
  }
  if (dynamic_cast<const CLI::Success*>(&error) != nullptr) {
    fputs(packer.help().c_str(), stdout);
    return kExitOk;
  }
  const CLI::App* command = chosen_command(packer);
  // A refusal reads like "packer: block: unknown option '--x' (see 'packer block --help')", or
  // without the command part before one was chosen.
  std::string help = command != nullptr ? "packer " + command->get_name() + " --help" : "packer --help";
  fprintf(stderr, "packer: %s%s (see '%s')\n",
          command != nullptr ? (command->get_name() + ": ").c_str() : "",
          plain_message(error, packer, command).c_str(), help.c_str());
  // Values refused by a check, such as whole_number, or that could not be converted give 2; every
  // other parse error is bad usage, 64.
  bool bad_value = dynamic_cast<const CLI::ValidationError*>(&error) != nullptr ||
                   dynamic_cast<const CLI::ConversionError*>(&error) != nullptr;
  return bad_value ? kExitBadValue : kExitUsage;
}

std::string check_whole_number(const std::string& text, int low, int high) {
  char* end = nullptr;
  errno = 0;
  // strtol skips leading blanks and takes a sign, so " 5" and "+5" pass; end must reach the text's
  // end, so "5x" fails.
  long value = strtol(text.c_str(), &end, 10);
  // errno catches values beyond long; the range check then keeps value within int. With 1..22,
  // "23" gives "takes a whole number from 1 to 22, not '23'".
  if (text.empty() || end != text.c_str() + text.size() || errno != 0 || value < low || value > high)
    return "takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not '" + text + "'";
  return "";
}

// Every core the machine has; 1 when it cannot tell.
int all_cores() {
  // hardware_concurrency returns 0 when the count is unknown.
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  // A machine with 512 cores gets 256 workers.
  return cores > unsigned(kMaxThreads) ? kMaxThreads : static_cast<int>(cores);
}

CLI::Validator whole_number(int low, int high) {
  // CLI11 treats an empty returned string as a pass; the "1..22" style description shows the range
  // in the help.
  return CLI::Validator(
      [low, high](std::string& text) { return check_whole_number(text, low, high); },
      std::to_string(low) + ".." + std::to_string(high), "whole number");
}

void declare_block_options(CLI::App* command, BlockOptions* options, int max_window_log) {
  // capture_default_str shows the value that options already holds as the help's default.
  command->add_option("--level", options->level,
                      "compression level, 1 (fastest) to 22 (smallest); unpacking is about as "
                      "fast at every level")
      ->check(whole_number(1, 22))
      ->type_name("N")
      ->capture_default_str();
  // The upper bound comes from the caller: the block command passes 31, the frame format's own
  // limit.
  command->add_option("--window-log", options->window_log,
                      "the decoder's window, 2^N bytes. The running program keeps its decoder, "
                      "and so this much memory, for its whole life: a larger window can make a "
                      "large payload with repeated content smaller, at that cost. A payload "
                      "smaller than the window needs only its own size.")
      ->check(whole_number(kMinWindowLog, max_window_log))
      ->type_name("N")
      ->capture_default_str();
  // These flags only set fields; when none is given, BlockOptions keeps its initial values.
  command->add_flag_callback(
      "--no-content-size", [options] { options->declare_content_size = false; },
      "leave the payload's size out of the frame; the window is then never smaller than "
      "--window-log asks");
  command->add_flag_callback(
      "--checksum", [options] { options->checksum = true; },
      "store a checksum of the payload, verified while unpacking (the default)");
  command->add_flag_callback(
      "--no-checksum", [options] { options->checksum = false; }, "store no checksum");
  // Set before the option is declared so that, without --threads, the count is every core, up to
  // kMaxThreads; the help names it "every core" rather than this machine's number.
  options->threads = all_cores();
  command->add_option("--threads", options->threads,
                      "compression threads; default: every core. The output is the same bytes "
                      "whatever N.")
      ->check(whole_number(1, kMaxThreads))
      ->type_name("N");
}

void declare_executable_options(CLI::App* command, ExecutableOptions* options) {
  declare_unpack_options(command, &options->unpack);
  command->add_option("--icon", options->resources.icon,
                      "the executable's icon instead of the default one, or of a program's own")
      ->type_name("FILE.ico");
  // Both flags set subsystem_given, so that an explicit choice can be told from the default;
  // excludes makes giving both a usage error.
  CLI::Option* console = command->add_flag_callback(
      "--console",
      [options] {
        options->console = true;
        options->subsystem_given = true;
      },
      "a console program: it shares the console of its caller, which waits for it; default: "
      "a GUI program, or for a program as the application, the program's own subsystem");
  command
      ->add_flag_callback(
          "--gui",
          [options] {
            options->console = false;
            options->subsystem_given = true;
          },
          "a GUI program, without a console of its own")
      ->excludes(console);
  command->add_option("--uac", options->resources.execution_level,
                      "the execution level its manifest asks for: requireAdministrator "
                      "(default), highestAvailable or asInvoker; for a program as the "
                      "application, the default is the level its own manifest asks for "
                      "(asInvoker without one)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed level is thrown away: this only checks, and execution_level keeps the
            // text as given.
            std::string level, error;
            return parse_uac_level(text, &level, &error) ? std::string() : error;
          },
          "LEVEL", "execution level"))
      ->type_name("LEVEL");
  command
      ->add_option_function<std::vector<std::string>>(
          "--version-info",
          [options](const std::vector<std::string>& texts) {
            auto& entries = options->resources.version_info;
            for (const std::string& text : texts) {
              std::pair<std::string, std::string> entry;
              std::string error;
              // The check below has already accepted each text, so the result is not tested here;
              // the call only splits it into key and value.
              parse_version_entry(text, &entry, &error);
              // A key given again replaces its earlier value.
              for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->first == entry.first) {
                  entries.erase(it);
                  break;
                }
              }
              entries.push_back(entry);
            }
          },
          "a version resource (the file's properties), one key at a time, repeatable: "
          "FileVersion, ProductVersion, ProductName, CompanyName, FileDescription, "
          "LegalCopyright, OriginalFilename, InternalName. FileVersion and ProductVersion take "
          "up to four numbers, like 1.2.3.4. Without it there is no version resource, or for a "
          "program as the application, the program's own.")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::pair<std::string, std::string> entry;
            std::string error;
            return parse_version_entry(text, &entry, &error) ? std::string() : error;
          },
          "KEY=VALUE", "version entry"))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("KEY=VALUE");
}
