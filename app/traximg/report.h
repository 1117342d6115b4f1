#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/image_note.h"
#include "image/disk_image.h"
#include "platform/console.h"

namespace trax {

// The catalogue's failure reports as traximg gives them: the same German
// text and status as trax, but on standard error and with LF line ends
// (trax's own reports keep CR LF on standard output).

// The console with standard output turned to standard error and CR LF to
// LF: what the catalogue writes through it reaches standard error as
// traximg words its lines.
class StandardErrorConsole : public Console {
 public:
  explicit StandardErrorConsole(Console& console) : console_(console) {}
  void WriteText(std::string_view utf8_text) override;
  void WriteName(std::string_view bytes) override { console_.WriteErrorName(bytes); }
  void WriteErrorText(std::string_view utf8_text) override;
  void WriteErrorName(std::string_view bytes) override { console_.WriteErrorName(bytes); }
  void ReadLine() override { console_.ReadLine(); }
  bool OutputIsTerminal() override { return false; }
  std::optional<std::string> ReadInputLine() override { return console_.ReadInputLine(); }
  bool InputIsTerminal() override { return console_.InputIsTerminal(); }

 private:
  Console& console_;
};

// Exit value of a rescue or verify that met unreadable sectors.
inline constexpr uint16_t kExitSectorsUnreadable = 100;

// What FatalError prints, on standard error; the program goes on.
void ReportFailure(Console& console, int16_t code, const std::string& name);

// The one way a traximg command ends on a failure: ReportFailure, then the
// program ends with the code as exit value; a failure that came without a
// code (0) is reported and ends as 60000, never as success.
[[noreturn]] void EndWithFailure(Console& console, int16_t code, const std::string& name);

// For an image whose Init failed: the line its note asks for, then the
// image given back and the program ended with its code, as EndWithFailure.
[[noreturn]] void EndWithImageFailure(Console& console, DiskImage& image, const std::string& path);

// The report of a failure whose cause is known (ImageFailureWords): the
// catalogue's layout with the cause's line in place of the code's message,
// which may name nothing ("Unbekannter Fehler"); without words, as above.
// The status stays the code's.
void ReportFailure(Console& console, int16_t code, const std::string& name,
                   const std::optional<FailureWords>& words);
[[noreturn]] void EndWithReport(Console& console, int16_t code, const std::string& name,
                                const FailureWords& words);
// The message line for JSON: the cause's words around the name, else the
// code's message.
std::string FailureMessage(int16_t code, const std::string& name,
                           const std::optional<FailureWords>& words);

// "Die Datei PATH existiert bereits." on standard error; exit value -7
// (status 249), as trax refuses an existing image file.
[[noreturn]] void FileExistsAlready(Console& console, const std::string& path);

// The report's message line alone, the name in place of "%s": for JSON.
std::string FailureMessage(int16_t code, const std::string& name);

// A line of traximg's own on standard error ("\n" included by the caller).
void WriteErrorLine(Console& console, std::string_view text, std::string_view name = {},
                    std::string_view after = {});

}  // namespace trax
