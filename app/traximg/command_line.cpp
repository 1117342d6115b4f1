#include "app/traximg/command_line.h"

#include <getopt.h>

#include "util/program_end.h"

namespace trax {

namespace {

constexpr uint16_t kWrongCommandLineExitValue = 65500;  // status 220

}  // namespace

void WrongCommandLine(Console& console, std::string_view line) {
  console.WriteErrorText("traximg: ");
  console.WriteErrorText(line);
  console.WriteErrorText("\n");
  EndProgram(kWrongCommandLineExitValue);
}

void ErrorConsole::WriteText(std::string_view utf8_text) {
  std::string text;
  for (size_t i = 0; i < utf8_text.size(); ++i) {
    if (utf8_text[i] == '\r' && i + 1 < utf8_text.size() && utf8_text[i + 1] == '\n') continue;
    text += utf8_text[i];
  }
  console_.WriteErrorText(text);
}

bool ParseDriveLetter(const std::string& word, uint8_t& drive) {
  if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return false;
  const char letter = static_cast<char>(word[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return false;
  drive = static_cast<uint8_t>(letter - 'A');
  return true;
}

std::vector<std::string> ParseValueOptions(Console& console, std::string_view command,
                                           const std::vector<std::string>& words,
                                           const std::vector<ValueOption>& options) {
  std::string program = "traximg " + std::string(command);
  std::vector<std::string> storage(words);
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<option> table;
  for (size_t i = 0; i < options.size(); ++i) {
    table.push_back({options[i].name, required_argument, nullptr, static_cast<int>(1000 + i)});
  }
  table.push_back({nullptr, 0, nullptr, 0});

  // 0 starts getopt afresh, as a second command line in one process needs;
  // its own messages are replaced by ours. With "-" every operand comes
  // back in its place (code 1), so options may also follow the operands.
  optind = 0;
  opterr = 0;
  const int argc = static_cast<int>(argv.size() - 1);
  std::vector<std::string> operands;
  for (;;) {
    const int found = getopt_long(argc, argv.data(), "-", table.data(), nullptr);
    if (found == -1) break;
    if (found == 1) {
      operands.emplace_back(optarg);
      continue;
    }
    if (found >= 1000 && static_cast<size_t>(found - 1000) < options.size()) {
      *options[static_cast<size_t>(found - 1000)].value = optarg;
      continue;
    }
    const std::string word =
        optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "?";
    WrongCommandLine(console,
                     std::string(command) + ": unbekannte oder unvollständige Option " + word);
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[static_cast<size_t>(i)]);
  return operands;
}

}  // namespace trax
