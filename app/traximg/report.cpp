#include "app/traximg/report.h"

#include "app/image_note.h"
#include "image/disk_image.h"
#include "messages/codes.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {

// "\r\n" as "\n": the catalogue's report is shared with trax, which needs
// the DOS line ends.
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Keeps what is written, texts and names alike, in one string.
class StringConsole : public Console {
 public:
  void WriteText(std::string_view utf8_text) override { text.append(utf8_text); }
  void WriteName(std::string_view bytes) override { text.append(bytes); }
  void WriteErrorText(std::string_view utf8_text) override { text.append(utf8_text); }
  void WriteErrorName(std::string_view bytes) override { text.append(bytes); }
  void ReadLine() override {}
  bool OutputIsTerminal() override { return false; }
  std::optional<std::string> ReadInputLine() override { return std::nullopt; }
  bool InputIsTerminal() override { return false; }
  std::string text;
};

}  // namespace

void StandardErrorConsole::WriteText(std::string_view utf8_text) {
  console_.WriteErrorText(WithLineFeeds(utf8_text));
}

void StandardErrorConsole::WriteErrorText(std::string_view utf8_text) {
  console_.WriteErrorText(WithLineFeeds(utf8_text));
}

void ReportFailure(Console& console, int16_t code, const std::string& name) {
  StandardErrorConsole errors(console);
  WriteErrorReport(errors, code, name);
}

void EndWithFailure(Console& console, int16_t code, const std::string& name) {
  // A failure that came without a code still fails, as the container's own.
  if (code == 0) code = static_cast<int16_t>(kErrNoCode);
  ReportFailure(console, code, name);
  EndProgram(static_cast<uint16_t>(code));
}

void EndWithImageFailure(Console& console, DiskImage& image, const std::string& path) {
  const int16_t code = image.ErrorInfo;
  if (image.Failure == ImageFailure::kNone) image.ExplainFailure();
  StandardErrorConsole errors(console);  // the note's line end as traximg's
  WriteImageNote(errors, image, path);
  // The report names the file that failed: the temporary one where it
  // could not be made or was in the way.
  const bool temporary =
      image.Note == ImageNote::kTemporaryInTheWay || image.Note == ImageNote::kTemporaryNotMade;
  const std::string name = temporary ? image.TemporaryName : path;
  const std::optional<FailureWords> words =
      ImageFailureWords(image.Failure, image.FailureFileBytes);
  image.Done();
  if (!words) EndWithFailure(console, code, name);
  EndWithReport(console, code, name, *words);
}

void ReportFailure(Console& console, int16_t code, const std::string& name,
                   const std::optional<FailureWords>& words) {
  if (!words) return ReportFailure(console, code, name);
  // The catalogue's layout, its line the one that says why.
  WriteErrorLine(console, "\n" + words->before, name, words->after + "\n\n");
}

void EndWithReport(Console& console, int16_t code, const std::string& name,
                   const FailureWords& words) {
  ReportFailure(console, code, name, words);
  EndProgram(static_cast<uint16_t>(code != 0 ? code : static_cast<int16_t>(kErrNoCode)));
}

std::string FailureMessage(int16_t code, const std::string& name,
                           const std::optional<FailureWords>& words) {
  return words ? words->before + name + words->after : FailureMessage(code, name);
}

void FileExistsAlready(Console& console, const std::string& path) {
  WriteErrorLine(console, kFileExistsBefore, path, std::string(kFileExistsAfter) + "\n");
  EndProgram(static_cast<uint16_t>(kExitFileExists));
}

std::string FailureMessage(int16_t code, const std::string& name) {
  StringConsole message;
  WriteErrorReport(message, code, name);
  // The report is a line end, the message line, and an empty line.
  std::string& text = message.text;
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

void WriteErrorLine(Console& console, std::string_view text, std::string_view name,
                    std::string_view after) {
  console.WriteErrorText(text);
  if (!name.empty()) console.WriteErrorName(name);
  if (!after.empty()) console.WriteErrorText(after);
}

}  // namespace trax
