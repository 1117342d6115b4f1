#include "app/traximg/command_line.h"

#include <getopt.h>

#include <algorithm>

#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {

// getopt_long hands back a long option's index above every byte value, so
// the two kinds never collide.
constexpr int kLongBase = 256;
constexpr int kHelpId = -1;

const CommandOption kHelp = {kHelpId, 'h', "help"};

std::string ShortForm(char c) { return std::string("-") + c; }

// The options of one call: the command's and -h/--help.
std::vector<CommandOption> WithHelp(std::span<const CommandOption> options) {
  std::vector<CommandOption> all(options.begin(), options.end());
  all.push_back(kHelp);
  return all;
}

// How many long names begin with `name`; 1 for a name given whole.
int LongNameMatches(const std::vector<CommandOption>& options, std::string_view name) {
  int matches = 0;
  for (const CommandOption& o : options) {
    if (o.long_name == nullptr) continue;
    const std::string_view long_name = o.long_name;
    if (long_name == name) return 1;
    if (long_name.starts_with(name)) ++matches;
  }
  return matches;
}

[[noreturn]] void WrongOption(Console& console, const std::vector<CommandOption>& options,
                              int error, int option_char, const std::string& word) {
  const CommandOption* known = nullptr;
  if (option_char >= kLongBase) {
    known = &options[static_cast<size_t>(option_char - kLongBase)];
  } else if (option_char != 0) {
    for (const CommandOption& o : options) {
      if (o.short_name == option_char) known = &o;
    }
  }
  // A long option's own name, from the word, as the user wrote it; a short
  // one may stand inside a cluster, so it is named by its letter.
  const bool long_word = (option_char == 0 || option_char >= kLongBase) && word.starts_with("--");
  const std::string given =
      long_word ? word.substr(0, word.find('=')) : ShortForm(static_cast<char>(option_char));
  if (error == ':') WrongCommandLine(console, "Option " + given + " verlangt einen Wert");
  if (known != nullptr && long_word) {
    WrongCommandLine(console, "Option " + given + " nimmt keinen Wert an");
  }
  if (long_word && LongNameMatches(options, given.substr(2)) > 1) {
    WrongCommandLine(console, "mehrdeutige Option " + given);
  }
  WrongCommandLine(console, "unbekannte Option " + given);
}

}  // namespace

bool ParsedWords::Has(int id) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const ParsedOption& o) { return o.id == id; });
}

void ShowHelp(Console& console) {
  console.WriteText("TRAXIMG  Version ");
  console.WriteText(kTraxVersion);
  console.WriteText("  Diskettenabzüge von TRAX untersuchen, umwandeln und anlegen\n\n");
  WriteUsage(console, false);
  EndProgram(0);
}

void WrongCommandLine(Console& console, std::string_view what) {
  console.WriteErrorText("traximg: ");
  console.WriteErrorText(what);
  console.WriteErrorText("\n");
  WriteUsage(console, true);
  EndProgram(kWrongCommandLineExitValue);
}

ParsedWords ParseWords(Console& console, const std::vector<std::string>& words,
                       std::span<const CommandOption> command_options, bool stop_at_operand) {
  const std::vector<CommandOption> options = WithHelp(command_options);
  // "-": every operand comes back in place, whatever POSIXLY_CORRECT says,
  // so options may follow operands; "+": the first operand stops. ":": the
  // library prints nothing, the report is ours.
  std::string short_options = stop_at_operand ? "+:" : "-:";
  std::vector<option> long_options;
  for (size_t i = 0; i < options.size(); ++i) {
    const CommandOption& o = options[i];
    if (o.short_name != 0) {
      short_options += o.short_name;
      if (o.takes_value) short_options += ':';
    }
    if (o.long_name != nullptr) {
      long_options.push_back(option{o.long_name, o.takes_value ? required_argument : no_argument,
                                    nullptr, kLongBase + static_cast<int>(i)});
    }
  }
  long_options.push_back(option{nullptr, 0, nullptr, 0});

  // getopt_long may write into its argv; it gets copies.
  std::vector<std::string> storage;
  storage.reserve(words.size() + 1);
  storage.emplace_back("traximg");
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParsedWords parsed;
  // 0, not 1: glibc then starts afresh, forgetting where the last call
  // stopped inside a cluster such as "-jh".
  optind = 0;
  opterr = 0;
  for (;;) {
    const int c =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      parsed.operands.emplace_back(optarg);
      continue;
    }
    if (c == '?' || c == ':') {
      const std::string word =
          optind >= 1 && optind <= argc ? storage[static_cast<size_t>(optind - 1)] : "";
      WrongOption(console, options, c, optopt, word);
    }
    const CommandOption* found = nullptr;
    if (c >= kLongBase) {
      found = &options[static_cast<size_t>(c - kLongBase)];
    } else {
      for (const CommandOption& o : options) {
        if (o.short_name == c) found = &o;
      }
    }
    if (found == nullptr) WrongOption(console, options, '?', c, "");
    if (found->id == kHelpId) ShowHelp(console);
    parsed.options.push_back(
        ParsedOption{found->id, optarg != nullptr && found->takes_value ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) parsed.operands.push_back(storage[static_cast<size_t>(i)]);
  return parsed;
}

bool ParseDriveLetter(const std::string& word, uint8_t& drive) {
  if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return false;
  const char letter = static_cast<char>(word[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return false;
  drive = static_cast<uint8_t>(letter - 'A');
  return true;
}

std::string DriveLetterName(uint8_t drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

bool ParseSizeKB(const std::string& text, uint16_t& size_kb) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  uint32_t value = 0;
  for (char c : text)
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), 65535);
  size_kb = static_cast<uint16_t>(value);
  return true;
}

}  // namespace trax
