#include <string>

#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/convert_imd.h"
#include "app/traximg/disk_content.h"
#include "app/traximg/report.h"
#include "app/traximg/traximg.h"
#include "image/conversion_record.h"
#include "image/disk_image.h"
#include "messages/codes.h"

namespace trax {

namespace {

std::string SidesText(uint16_t track_count, uint16_t track_size) {
  return std::to_string(track_count) + " Spurseiten zu je " + std::to_string(track_size) +
         " Bytes, " + std::to_string(static_cast<uint32_t>(track_count) * track_size) + " Bytes.\n";
}

void AlreadyRaw(Console& console, const std::string& path) {
  console.WriteName(path);
  console.WriteText(": bereits im Rohformat, bleibt unverändert.\n");
}

// `traximg convert IMAGE`: in place, through the container's conversion.
// The image is opened by the name as given; messages show the full path.
void ConvertInPlace(Platform& platform, const std::string& name) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(name);
  uint16_t size_kb = 1440;  // used by the container only when it creates

  // Looked at for reading first, so a raw image is never opened for writing.
  int16_t kind = kKindUnknown;
  {
    DiskImageDir probe(platform.files, platform.heap, platform.clock);
    probe.Init(name, kOpenRead, size_kb);
    kind = probe.ImageKind;
    if (probe.Status != 0) EndWithImageFailure(console, probe, path);
    probe.Done();
    if (probe.Status != 0) EndWithFailure(console, probe.ErrorInfo, path);
  }
  // Turned into raw in place, an IMD would lose which sectors were never
  // read; it goes into a new file only.
  if (kind == kKindImd) {
    WrongCommandLine(console, "convert: " + name +
                                  " ist ein IMD-Abzug und wird nur in eine neue Datei "
                                  "geschrieben (convert ABZUG AUSGABE)");
  }
  if (kind != kKindCompressed) {
    AlreadyRaw(console, path);
    return;
  }

  // Recognised again under the exclusive lock: a conversion that ran while
  // this one waited leaves a raw image, which stays as it is.
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  image.Init(name, kOpenReadWrite, size_kb);
  if (image.Status != 0) EndWithImageFailure(console, image, path);
  if (!image.ConvertedToRaw) {
    image.Done();
    if (image.Status != 0) EndWithFailure(console, image.ErrorInfo, path);
    AlreadyRaw(console, path);
    return;
  }
  const uint16_t track_count = image.TrackCount();
  const uint16_t track_size = image.TrackSize();
  image.Done();
  if (image.Status != 0) EndWithFailure(console, image.ErrorInfo, path);

  console.WriteName(path);
  console.WriteText(": in das Rohformat umgewandelt, " + SidesText(track_count, track_size));
}

[[noreturn]] void Incomplete(Console& console, const std::string& out_path, int16_t code,
                             const std::string& name) {
  WriteErrorLine(console, "Der Diskettenabzug ", out_path,
                 " ist unvollständig; die Datei bleibt so erhalten.\n");
  EndWithFailure(console, code, name);
}

// `traximg convert IMAGE OUT`: the disk content into a new raw file. IMAGE
// is only read; OUT is created exclusively and written in one pass.
void ConvertToFile(Platform& platform, const std::string& name, const std::string& out_name) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(name);
  const std::string out_path = platform.files.FullPath(out_name);
  uint16_t size_kb = 1440;  // used by the container only when it creates

  DiskImageDir image(platform.files, platform.heap, platform.clock);
  image.Init(name, kOpenRead, size_kb);
  if (image.Status != 0) EndWithImageFailure(console, image, path);
  // Its last track sides are not in the file: no whole disk to write.
  if (image.ImageKind == kKindRawShort) {
    image.Done();
    WriteErrorLine(console, "Der Diskettenabzug ", path, " ist kürzer als seine Diskette.\n");
    EndWithFailure(console, kErrImageReadFailed, path);
  }

  const FileSystem::Attributes attributes = platform.files.GetAttributes(out_name);
  if (attributes.exists && !attributes.is_directory) FileExistsAlready(console, out_path);
  FileStream out(platform.files);
  out.Init(out_name, kOpenCreateNew);
  if (out.Handle == -1) {
    // Nothing was created: the name was taken after all, or is refused.
    image.Done();
    if (out.ErrorInfo == static_cast<int16_t>(kDosFileExists)) {
      if (!platform.files.GetAttributes(out_name).is_directory) {
        FileExistsAlready(console, out_path);
      }
      EndWithFailure(console, static_cast<int16_t>(kDosAccessDenied), out_path);
    }
    EndWithFailure(console, out.ErrorInfo, out_path);
  }

  const bool read = ForEachTrackSide(image, [&](const uint8_t* side, uint16_t size) {
    out.Write(side, size);
    return out.Status == 0;
  });
  const uint16_t track_count = image.TrackCount();
  const uint16_t track_size = image.TrackSize();
  if (!read) {
    const int16_t info = image.ErrorInfo;
    image.Done();
    out.Done();
    Incomplete(console, out_path, info, path);
  }
  image.Done();
  // Success means stored: the bytes, then the new name in its folder.
  out.Sync();
  if (out.Status == 0) out.Done();
  if (out.Status == 0) {
    if (const uint16_t failure = platform.files.SyncFolderOf(out_name); failure != 0) {
      Incomplete(console, out_path, static_cast<int16_t>(failure), out_path);
    }
  }
  if (out.Status != 0) {
    const int16_t code =
        out.Status == FileStream::kStatusWriteShort ? kErrImageWriteFailed : out.ErrorInfo;
    out.Done();
    Incomplete(console, out_path, code, out_path);
  }

  console.WriteName(path);
  console.WriteText(": in das Rohformat geschrieben nach ");
  console.WriteName(out_path);
  console.WriteText(", " + SidesText(track_count, track_size));
}

}  // namespace

namespace {

// ".imd" in any case.
bool NamesImd(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& ch : end) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return end == ".imd";
}

// An in-place conversion that was stopped (a power loss, a kill) after its
// copy and record reached storage is finished before anything else, into
// the image its record names; one whose files do not agree is kept as it
// is. Said on standard error either way.
void FinishInterrupted(Platform& platform, const std::string& name) {
  Console& console = platform.console;
  const Recovery recovery =
      FinishInterruptedConversion(platform.files, platform.files.FullPath(name));
  const auto line = [&](const std::string& text) {
    console.WriteErrorText("traximg: ");
    console.WriteErrorName(platform.files.FullPath(recovery.temporary_name));
    console.WriteErrorText(text);
  };
  switch (recovery.outcome) {
    case RecoveryOutcome::kNothing:
      return;
    case RecoveryOutcome::kFinished:
      line(": die unterbrochene Umwandlung von ");
      console.WriteErrorName(recovery.image_path);
      console.WriteErrorText(" ist abgeschlossen.\n");
      return;
    case RecoveryOutcome::kKept:
      line(" und " + std::string(kConversionRecordName) + " bleiben erhalten: ");
      console.WriteErrorText(recovery.reason);
      if (!recovery.image_path.empty()) {
        console.WriteErrorText(" (Umwandlung von ");
        console.WriteErrorName(recovery.image_path);
        console.WriteErrorText(")");
      }
      console.WriteErrorText(".\n");
      return;
    case RecoveryOutcome::kFailed:
      line(" hält die einzige vollständige Kopie von ");
      console.WriteErrorName(recovery.image_path);
      console.WriteErrorText("; sie bleibt erhalten.\n");
      EndWithFailure(console, static_cast<int16_t>(recovery.dos_error), recovery.image_path);
  }
}

}  // namespace

void ImageConvert(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  enum : int { kOptionTo = 1000, kOptionMap, kOptionSize, kOptionComment };
  constexpr CommandOption kOptions[] = {{kOptionTo, 0, "to", true},
                                        {kOptionMap, 0, "map", true},
                                        {kOptionSize, 0, "size", true},
                                        {kOptionComment, 0, "comment", true}};
  const ParsedWords parsed = ParseWords(console, words, kOptions);
  ImdConversion imd;
  std::string to;
  for (const ParsedOption& option : parsed.options) {
    if (option.id == kOptionTo) to = option.value;
    if (option.id == kOptionMap) imd.map = option.value;
    if (option.id == kOptionSize) imd.size = option.value;
    if (option.id == kOptionComment) imd.comment = option.value;
  }
  if (parsed.operands.empty()) WrongCommandLine(console, "convert: kein Abzug angegeben");
  if (parsed.operands.size() > 2) WrongCommandLine(console, "convert: zu viele Operanden");
  if (!to.empty() && to != "imd" && to != "raw") {
    WrongCommandLine(console, "convert: --to " + to + " ist kein Format (imd oder raw)");
  }
  const bool imd_out =
      parsed.operands.size() == 2 && (to == "imd" || (to.empty() && NamesImd(parsed.operands[1])));
  if (!imd_out &&
      (parsed.Has(kOptionMap) || parsed.Has(kOptionSize) || parsed.Has(kOptionComment))) {
    WrongCommandLine(console, "convert: --map, --size und --comment gelten nur für IMD");
  }
  if (parsed.operands.size() == 1 && !to.empty()) {
    WrongCommandLine(console, "convert: --to braucht eine Ausgabedatei");
  }
  FinishInterrupted(platform, parsed.operands[0]);
  if (parsed.operands.size() == 1) {
    ConvertInPlace(platform, parsed.operands[0]);
  } else if (imd_out) {
    imd.image = parsed.operands[0];
    imd.out = parsed.operands[1];
    ConvertToImd(platform, imd);
  } else {
    ConvertToFile(platform, parsed.operands[0], parsed.operands[1]);
  }
}

}  // namespace trax
