#include "app/traximg/create.h"

#include <algorithm>

#include "image/bpb.h"
#include "image/creation.h"
#include "image/disk_image.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr uint16_t kDefaultSizeKB = 1440;
constexpr int16_t kExitFileExists = -7;        // 65529, status 249, as trax
constexpr int16_t kCodeAccessDenied = 5;       // "Zugriff auf Datei %s verweigert"
constexpr int16_t kCodeImageWriteFailed = -5;  // "Fehler beim Schreiben in den Diskettenabzug %s"

// The file system as the container sees it for a new image: its create code
// empties an existing file, so here it creates exclusively instead, in the
// one open that makes the file. A name that appears after the check is then
// refused too, never emptied.
class ExclusiveCreateFiles : public FileSystem {
 public:
  explicit ExclusiveCreateFiles(FileSystem& files) : files_(files) {}
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    return files_.Open(name, open_code == kOpenCreate ? kOpenCreateNew : open_code);
  }
  uint16_t Close(int handle) override { return files_.Close(handle); }
  IoResult Read(int handle, void* buf, uint32_t count) override {
    return files_.Read(handle, buf, count);
  }
  IoResult Write(int handle, const void* buf, uint32_t count) override {
    return files_.Write(handle, buf, count);
  }
  SeekResult Seek(int handle, int64_t offset, SeekFrom from) override {
    return files_.Seek(handle, offset, from);
  }
  uint16_t Delete(const std::string& name) override { return files_.Delete(name); }
  bool SameFile(int a, int b) override { return files_.SameFile(a, b); }
  Attributes GetAttributes(const std::string& name) override { return files_.GetAttributes(name); }
  std::string FullPath(const std::string& name) override { return files_.FullPath(name); }
  uint16_t Sync(int handle) override { return files_.Sync(handle); }
  uint16_t Rename(const std::string& from, const std::string& to) override {
    return files_.Rename(from, to);
  }

 private:
  FileSystem& files_;
};

[[noreturn]] void FileExists(Console& console, const std::string& path) {
  console.WriteText("Die Datei ");
  console.WriteName(path);
  console.WriteText(" existiert bereits.\r\n\r\n");
  EndProgram(static_cast<uint16_t>(kExitFileExists));
}

// A failure once the file exists: what was written stays, and the user is
// told so. A short write, as on a full disk, comes without a code of its own
// and is put as a failed write into the image.
[[noreturn]] void CreationFailed(Console& console, const DiskImageDir& image,
                                 const std::string& path) {
  console.WriteText("\r\nDer Diskettenabzug ");
  console.WriteName(path);
  console.WriteText(" ist unvollständig; die Datei bleibt so erhalten.\r\n");
  const int16_t code =
      image.Status == FileStream::kStatusWriteShort ? kCodeImageWriteFailed : image.ErrorInfo;
  FatalError(console, code, path);
  EndProgram(static_cast<uint16_t>(code));  // not reached: the code is never 0
}

std::string SizeList() {
  std::string list;
  for (const ImageSize& s : ImageSizeTable()) {
    if (!list.empty()) list += ' ';
    list += std::to_string(s.size_kb);
  }
  return list;
}

}  // namespace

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

bool ImageCreate(Platform& platform, const std::vector<std::string>& operands) {
  if (operands.empty() || operands.size() > 2) return false;
  uint16_t size_kb = kDefaultSizeKB;
  if (operands.size() == 2 && !ParseSizeKB(operands[1], size_kb)) return false;
  const bool falls_back = FindImageSize(size_kb) == nullptr;

  Console& console = platform.console;
  const std::string path = platform.files.FullPath(operands[0]);
  const FileSystem::Attributes attributes = platform.files.GetAttributes(path);
  if (attributes.exists && !attributes.is_directory) FileExists(console, path);

  ExclusiveCreateFiles files(platform.files);
  DiskImageDir image(files, platform.heap, platform.clock);
  image.Init(path, kOpenCreate, size_kb);
  if (image.Handle == -1) {
    // Nothing was created: the name was taken after all, or is refused.
    const int16_t info = image.ErrorInfo;
    image.Done();
    if (info == static_cast<int16_t>(kDosFileExists)) {
      if (!platform.files.GetAttributes(path).is_directory) FileExists(console, path);
      FatalError(console, kCodeAccessDenied, path);
    }
    FatalError(console, info, path);
  }
  if (image.Status != 0) {
    image.Done();
    CreationFailed(console, image, path);
  }
  const Bpb b = ReadBpb(image.BootSector);
  const uint16_t track_count = image.TrackCount();
  image.Done();
  if (image.Status != 0) CreationFailed(console, image, path);

  if (falls_back) {
    console.WriteText("Einen Diskettenabzug mit " + operands[1] +
                      " KB gibt es nicht; angelegt mit " + std::to_string(size_kb) + " KB.\r\n");
    console.WriteText("Mögliche Größen in KB: " + SizeList() + "\r\n");
  }
  console.WriteText("Neuer Diskettenabzug ");
  console.WriteName(path);
  console.WriteText(": " + std::to_string(size_kb) + " KB, " +
                    std::to_string(track_count / b.heads) + " Spuren, " + std::to_string(b.heads) +
                    " Seiten, " + std::to_string(b.sectors_per_track) + " Sektoren pro Spur.\r\n");
  return true;
}

}  // namespace trax
