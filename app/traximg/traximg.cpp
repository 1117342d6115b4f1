#include "app/traximg/traximg.h"

#include <string_view>

#include "app/traximg/create.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {

constexpr uint16_t kUsageExitValue = 65500;  // -36, status 220, as trax

struct Subcommand {
  std::string_view name;
  size_t operands;            // words after the subcommand's name
  std::string_view synopsis;  // the operands, for the usage text
  std::string_view summary;   // what it does, German
  void (*run)(Platform&, const std::vector<std::string>&);
  size_t optional_operands = 0;  // words that may follow the required ones
};

[[noreturn]] void Usage(Console& console);

// A SIZE that is not a plain number is a wrong command line too.
void Create(Platform& platform, const std::vector<std::string>& operands) {
  if (!ImageCreate(platform, operands)) Usage(platform.console);
}

// One row per subcommand; the usage text is made from this table.
constexpr Subcommand kSubcommands[] = {
    {"info", 1, "<Abzug>", "zeigt Format, Geometrie, FAT und Stammverzeichnis", ImageInfo},
    {"convert", 1, "<Abzug>", "wandelt einen komprimierten Abzug in das Rohformat um",
     ImageConvert},
    {"create", 1, "<Abzug> [KB]", "legt einen neuen, leeren Abzug an (ohne KB: 1440 KB)", Create,
     1},
    // Options and operands are checked by the command itself.
    {"rescue", 0, "<Laufwerk> <Abzug> [--map DATEI] [--size KB] [--retries N]",
     "liest eine Diskette Sektor für Sektor, auch fortgesetzt", ImageRescue, 255},
    {"verify", 0, "<Abzug> <Laufwerk>", "vergleicht die Diskette mit dem Abzug", ImageVerify, 255},
};

void WriteUsage(Console& console) {
  console.WriteText("Gebrauch:    traximg <Befehl> <Abzug> ...\r\n");
  console.WriteText("\r\n");
  console.WriteText("Befehle:\r\n");
  for (const Subcommand& s : kSubcommands) {
    std::string line = "   traximg ";
    line += s.name;
    line += ' ';
    line += s.synopsis;
    // A long synopsis gets its summary on the next line.
    if (line.size() >= 32) {
      console.WriteText(line + "\r\n");
      line.clear();
    }
    line.resize(32, ' ');
    line += s.summary;
    console.WriteText(line + "\r\n");
  }
  console.WriteText("   traximg --help               zeigt diesen Text\r\n");
  console.WriteText("\r\n");
  console.WriteText(
      "Nur \"convert\" öffnet den Abzug zum Schreiben, und nur einen komprimierten;\r\n");
  console.WriteText(
      "\"rescue\" schreibt nur in einen neuen Abzug oder in einen mit seiner Karte.\r\n");
  console.WriteText(
      "\"create\" legt nur eine neue Datei an und überschreibt nie eine vorhandene.\r\n");
}

[[noreturn]] void Help(Console& console) {
  console.WriteText("TRAXIMG  Version ");
  console.WriteText(kTraxVersion);
  console.WriteText("  Diskettenabzüge von TRAX untersuchen, umwandeln und anlegen\r\n");
  console.WriteText("\r\n");
  WriteUsage(console);
  EndProgram(0);
}

[[noreturn]] void Usage(Console& console) {
  WriteUsage(console);
  EndProgram(kUsageExitValue);
}

}  // namespace

void TraximgEntry(Platform& platform, const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") Help(platform.console);
  if (arguments.empty()) Usage(platform.console);
  for (const Subcommand& s : kSubcommands) {
    if (arguments[0] != s.name) continue;
    const size_t given = arguments.size() - 1;
    if (given < s.operands || given > s.operands + s.optional_operands) Usage(platform.console);
    s.run(platform, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    EndProgram(0);
  }
  Usage(platform.console);
}

}  // namespace trax
