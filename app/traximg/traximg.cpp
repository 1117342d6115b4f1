/*
 * Takes the words of the command line to the command they name. TraximgEntry parses the program's
 * own options, answers the version request itself, and otherwise looks the first operand up in
 * kCommands and passes on the words behind it. WriteUsage builds its list of commands from the
 * same table, so a new row is both callable and documented.
 */
#include "app/traximg/traximg.h"

#include <string_view>

#include "app/traximg/command_line.h"
#include "app/traximg/create.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {

// The text fields are views and do not own their characters; the rows below point them at string
// literals, which live as long as the program.
struct Command {
  std::string_view name;
  std::string_view synopsis;  // options and operands, for the usage text
  std::string_view summary;   // what it does, German
  // May return, which counts as success and ends the program with 0, or may end the program itself
  // with another value.
  void (*run)(Platform&, const std::vector<std::string>& words_after_the_name);
};

// One row per command; the usage text is made from this table.
constexpr Command kCommands[] = {
    {"info", "[--json] <Abzug>...",
     "zeigt Format, Geometrie, Bootsektor, FAT, Prüfsummen des Inhalts und Stammverzeichnis; "
     "--json: eine Zeile JSON je Abzug",
     ImageInfo},
    {"convert", "[--to raw|imd] [--map DATEI] [--size KB] [--comment TEXT] <Abzug> [<Ziel>]",
     "wandelt einen komprimierten Abzug an Ort und Stelle in das Rohformat um, oder schreibt den "
     "Inhalt jedes Abzugs als neue Datei <Ziel>: roh, oder als IMD (<Ziel> auf .imd oder --to "
     "imd), die nie gelesenen Sektoren als nicht verfügbar (aus der Karte, ohne --map: "
     "<Abzug>.map, sonst aus den Markierungen); --size: die Geometrie, wo der Bootsektor fehlt, "
     "--comment: ein Kommentar im IMD",
     ImageConvert},
    {"create", "<Abzug> [KB]", "legt einen neuen, leeren Abzug an (ohne KB: 1440 KB)", ImageCreate},
    {"rescue", "[--map DATEI] [--size KB] [--retries N] [--order fs|linear] <Laufwerk> <Abzug>",
     "liest eine Diskette Sektor für Sektor, auch fortgesetzt; --map: die Karte (ohne: "
     "<Abzug>.map), --size: die Geometrie aus der Größe statt aus dem Bootsektor, --retries: "
     "Versuche je Sektor (ohne: 7), --order: fs liest zuerst, was das Dateisystem braucht "
     "(ohne: fs bei FAT12, sonst linear)",
     ImageRescue},
    {"damage", "[--json] [--map DATEI] <Abzug>",
     "zeigt, welche Dateien und Verzeichnisse die unlesbaren Sektoren eines geretteten Abzugs "
     "treffen (aus der Karte, ohne --map: <Abzug>.map, sonst aus den Markierungen im Abzug); "
     "--json: ein JSON-Objekt",
     ImageDamage},
    {"verify", "<Abzug> <Laufwerk>", "vergleicht die Diskette mit dem Abzug, ohne zu schreiben",
     ImageVerify},
    {"ingest",
     "[--prefix NAME] [--retries N] [--size KB] [--second-read] [--note TEXT] [--bagit] "
     "<Laufwerk> <Ordner>",
     "liest einen Kasten Disketten nacheinander in <Ordner>: je Diskette ein Abzug mit Karte, "
     "eine Begleitdatei (JSON) und eine Zeile in catalogue.jsonl; fortgesetzt, wo er "
     "unterbrochen wurde; --second-read: jeden Sektor ein zweites Mal lesen, --bagit: der "
     "Ordner als BagIt-Beutel",
     ImageIngest},
};

// The number by which TraximgEntry asks the parsed words for this option.
constexpr int kOptionVersion = 'V';
constexpr CommandOption kProgramOptions[] = {{kOptionVersion, 'V', "version"}};

// "text" in lines of at most `width` characters behind `indent` blanks.
std::string Wrapped(std::string_view text, size_t indent, size_t width) {
  // Words are parted at blanks and never broken, so one longer than `width` gets a line of its own
  // and overruns it. Sizes are counted in bytes: an umlaut in UTF-8 counts as two, and such a line
  // wraps a little earlier.
  std::string out;
  size_t line = 0;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // The 1 is the blank before the word. At width 72, a line of 66 still takes a word of 5 (66 +
    // 1 + 5 = 72), while one of 6 goes to the next line. The indent is not part of `line`, so with
    // 6 blanks a full line reaches column 78.
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    // The last word has no blank behind it; removing all that is left ends the loop.
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  return out;
}

}  // namespace

// The text is put together in full and written with one call, to standard error or standard output
// as the caller asks.
void WriteUsage(Console& console, bool on_standard_error) {
  std::string text =
      "Gebrauch:  traximg <Befehl> [Optionen] <Abzug> ...\n"
      "           traximg --help | --version\n"
      "\n"
      "Befehle:\n";
  for (const Command& c : kCommands) {
    text += "   traximg ";
    text += c.name;
    text += ' ';
    text += c.synopsis;
    text += "\n      ";
    // Wrapped indents only the lines it begins itself, so the six blanks of the first line are
    // written just above and must match the 6 given here.
    text += Wrapped(c.summary, 6, 72);
    text += '\n';
  }
  text +=
      "\n"
      "Optionen:\n"
      "   -h, --help      zeigt diesen Text (auch hinter einem Befehl)\n"
      "   -V, --version   zeigt den Namen und die Version\n"
      "   --              was folgt, ist keine Option\n"
      "\n"
      "Nur \"convert <Abzug>\" öffnet einen Abzug zum Schreiben, und nur einen komprimierten;\n"
      "\"rescue\" schreibt nur in einen neuen Abzug oder in einen mit seiner Karte.\n"
      "\"create\" und \"convert <Abzug> <Ziel>\" legen nur neue Dateien an und überschreiben\n"
      "nie eine vorhandene.\n";
  if (on_standard_error) {
    console.WriteErrorText(text);
  } else {
    console.WriteText(text);
  }
}

void TraximgEntry(Platform& platform, const std::vector<std::string>& arguments) {
  Console& console = platform.console;
  // The program's own options stand in front of the command's name; the
  // words after the name are the command's.
  const ParsedWords parsed = ParseWords(console, arguments, kProgramOptions, true);
  // Tested before the operands, so the version can be asked for without a command; if a command
  // follows, it is not run.
  if (parsed.Has(kOptionVersion)) {
    console.WriteText("traximg ");
    console.WriteText(kTraxVersion);
    console.WriteText("\n");
    EndProgram(0);
  }
  // Reading operands[0] below relies on WrongCommandLine ending the program when there is none.
  if (parsed.operands.empty()) WrongCommandLine(console, "kein Befehl angegeben");
  const std::string& name = parsed.operands[0];
  for (const Command& c : kCommands) {
    // Names must match exactly, in case too; abbreviations are not accepted.
    if (name != c.name) continue;
    // For "info --json a.img" the command gets "--json" and "a.img"; a name standing alone gives
    // it an empty list, and complaining about that is left to the command.
    c.run(platform, std::vector<std::string>(parsed.operands.begin() + 1, parsed.operands.end()));
    // Reached only by a command that returns; it also keeps the loop from running on to the
    // unknown command message.
    EndProgram(0);
  }
  // No row matched, so the name is quoted back in the message.
  WrongCommandLine(console, "unbekannter Befehl \"" + name + "\"");
}

}  // namespace trax
