#include "app/traximg/create.h"

#include <algorithm>
#include <vector>

#include "app/traximg/command_line.h"
#include "app/traximg/report.h"
#include "geometry/disk_formats.h"
#include "image/bpb.h"
#include "image/creation.h"
#include "image/disk_image.h"
#include "messages/codes.h"

namespace trax {

namespace {

constexpr uint16_t kDefaultSizeKB = 1440;

// A failure once the file exists: what was written stays, and the user is
// told so. A short write, as on a full disk, comes without a code of its own
// and is put as a failed write into the image.
[[noreturn]] void CreationFailed(Console& console, const DiskImageDir& image,
                                 const std::string& path) {
  WriteErrorLine(console, "Der Diskettenabzug ", path,
                 " ist unvollständig; die Datei bleibt so erhalten.\n");
  const int16_t code =
      image.Status == FileStream::kStatusWriteShort ? kErrImageWriteFailed : image.ErrorInfo;
  EndWithFailure(console, code, path);
}

// The sizes the container's table makes, smallest first.
std::string SizeList() {
  std::vector<uint16_t> sizes;
  for (const DiskFormat& f : SizedFormats()) sizes.push_back(f.size_kb);
  std::sort(sizes.begin(), sizes.end());
  std::string list;
  for (uint16_t kb : sizes) {
    if (!list.empty()) list += ' ';
    list += std::to_string(kb);
  }
  return list;
}

}  // namespace

void ImageCreate(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  const ParsedWords parsed = ParseWords(console, words, {});
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.empty()) WrongCommandLine(console, "create: kein Abzug angegeben");
  if (operands.size() > 2) WrongCommandLine(console, "create: zu viele Operanden");
  uint16_t size_kb = kDefaultSizeKB;
  if (operands.size() == 2 && !ParseSizeKB(operands[1], size_kb)) {
    WrongCommandLine(console, "create: die Größe \"" + operands[1] +
                                  "\" ist keine Zahl von Kilobytes; möglich sind " + SizeList());
  }
  // Refused before anything is looked at or made: the container would fall
  // back to 1440 KB under the name given.
  if (FindFormatOfSize(size_kb) == nullptr) {
    WrongCommandLine(console, "create: einen Diskettenabzug mit " + operands[1] +
                                  " KB gibt es nicht; möglich sind " + SizeList());
  }

  const std::string path = platform.files.FullPath(operands[0]);
  // Looked for and created by the name as given; messages show the full path.
  const std::string& name = operands[0];
  const FileSystem::Attributes attributes = platform.files.GetAttributes(name);
  if (attributes.exists && !attributes.is_directory) FileExistsAlready(console, path);

  // The container's create code would empty an existing file: the one open
  // that makes the file creates it exclusively instead.
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  image.ExclusiveCreate = true;
  image.Init(name, kOpenCreate, size_kb);
  if (image.Handle == -1) {
    // Nothing was created: the name was taken after all, or is refused.
    const int16_t info = image.ErrorInfo;
    image.Done();
    if (info == static_cast<int16_t>(kDosFileExists)) {
      if (!platform.files.GetAttributes(name).is_directory) FileExistsAlready(console, path);
      EndWithFailure(console, static_cast<int16_t>(kDosAccessDenied), path);
    }
    EndWithFailure(console, info, path);
  }
  if (image.Status != 0) {
    image.Done();
    CreationFailed(console, image, path);
  }
  const Geometry geometry = GeometryOfBpb(ReadBpb(image.BootSector));
  // Success means stored: the bytes, then the new name in its folder.
  image.FlushTrack();
  image.Sync();
  if (image.Status != 0) {
    image.Done();
    CreationFailed(console, image, path);
  }
  image.Done();
  if (image.Status != 0) CreationFailed(console, image, path);
  if (const uint16_t failure = platform.files.SyncFolderOf(name); failure != 0) {
    WriteErrorLine(console, "Der Diskettenabzug ", path,
                   " ist unvollständig; die Datei bleibt so erhalten.\n");
    EndWithFailure(console, static_cast<int16_t>(failure), path);
  }

  console.WriteText("Neuer Diskettenabzug ");
  console.WriteName(path);
  console.WriteText(": " + std::to_string(size_kb) + " KB, " +
                    std::to_string(geometry.Cylinders()) + " Spuren, " +
                    std::to_string(geometry.heads) + " Seiten, " +
                    std::to_string(geometry.sectors_per_track) + " Sektoren pro Spur.\n");
}

}  // namespace trax
