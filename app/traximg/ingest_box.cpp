/*
 * Works out which files a folder holds for each disk and keeps the catalogue of finished ones.
 * BoxFolder builds a disk's paths from its number and asks the file system afresh on each call.
 * Catalogue::Open must succeed before Append, since it sets the handle; both pass their lines
 * through Take, which fills the name set and hash map the lookups use.
 */
#include "app/traximg/ingest_box.h"

#include <cstdio>

#include "app/traximg/whole_file.h"
#include "text/json.h"

namespace trax {

std::string BoxFolder::Stem(uint32_t number) const {
  // Room for the ten digits of the largest uint32_t and the NUL; 7 gives "0007", 12345 keeps its
  // five digits.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u", number);
  return prefix_ + "-" + digits;
}

bool BoxFolder::Exists(const std::string& path) const {
  const FileSystem::Attributes a = files_.GetAttributes(path);
  return a.exists && !a.is_directory;
}

std::vector<std::string> BoxFolder::PayloadOf(uint32_t number) const {
  std::vector<std::string> out;
  const std::string below = bag_ ? "data/" : "";
  for (const std::string& name :
       {Stem(number) + ".img", Stem(number) + ".img.map", Stem(number) + ".json"}) {
    if (Exists(Payload() + "/" + name)) out.push_back(below + name);
  }
  return out;
}

std::vector<BoxFolder::DiskFiles> BoxFolder::Scan() const {
  std::vector<DiskFiles> disks;
  // The first number with no file at all ends the scan: disks 1, 2 and 4 give two entries, entry i
  // being disk i + 1.
  for (uint32_t n = 1;; ++n) {
    DiskFiles d{Exists(Image(n)), Exists(Map(n)), Exists(Sidecar(n))};
    if (!d.image && !d.map && !d.sidecar) return disks;
    disks.push_back(d);
  }
}

Catalogue::~Catalogue() {
  if (handle_ >= 0) files_.Close(handle_);
}

uint16_t Catalogue::Open(const std::string& path) {
  const FileSystem::Attributes there = files_.GetAttributes(path);
  if (!there.exists) {
    // Made through a rename, so the name is on storage before any disk.
    if (const uint16_t e = ReplaceWholeFile(files_, path, "")) return e;
  }
  const FileSystem::OpenResult opened = files_.Open(path, kOpenReadWrite);
  if (opened.handle < 0) return opened.dos_error;
  handle_ = opened.handle;
  if (const uint16_t e = files_.Lock(handle_, LockKind::kExclusive)) return e;
  std::string text;
  if (const uint16_t e = ReadWholeFile(files_, path, text)) return e;
  // Every line ends in a line feed once it is whole: what follows the last
  // one is a line a kill cut short, added again from its sidecar.
  const size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  // For "a\nb" whole is 2 and "b" goes; without a line feed it is 0 and the file is emptied.
  if (whole < text.size()) {
    dropped_ = true;
    const FileSystem::SeekResult at =
        files_.Seek(handle_, static_cast<int64_t>(whole), SeekFrom::kStart);
    if (at.dos_error != 0) return at.dos_error;
    // A write of no bytes cuts the file at the current position, hence the seek before it.
    const FileSystem::IoResult cut = files_.Write(handle_, nullptr, 0);
    if (cut.dos_error != 0) return cut.dos_error;
    if (const uint16_t e = files_.Sync(handle_)) return e;
    text.resize(whole);
  }
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Take(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}

void Catalogue::Take(const std::string& line) {
  const std::optional<json::Value> j = json::Parse(line);
  if (!j) return;
  const json::Value disk = (*j)["disk"];
  const std::optional<uint64_t> number = disk["number"].Unsigned();
  // Checked ahead of the cast below, which would turn 4294967297 into disk 1.
  if (!number || *number > UINT32_MAX) return;
  if (const std::optional<std::string> name = disk["name"].String()) listed_.insert(*name);
  if (const std::optional<std::string> sha256 = disk["sha256"].String()) {
    Note(static_cast<uint32_t>(*number), *sha256);
  }
}

uint16_t Catalogue::Append(const std::string& json_line) {
  const uint16_t e = AppendToFile(files_, handle_, json_line + "\n");
  // Taken only once stored, so a failed append leaves the lookups as they were.
  if (e == 0) Take(json_line);
  return e;
}

std::optional<uint32_t> Catalogue::FirstWith(const std::string& sha256) const {
  const auto it = first_with_.find(sha256);
  if (it == first_with_.end()) return std::nullopt;
  return it->second;
}

void Catalogue::Note(uint32_t number, const std::string& sha256) {
  auto [it, added] = first_with_.emplace(sha256, number);
  // The lowest number wins whatever the order: 5, then 3, leaves 3.
  if (!added && number < it->second) it->second = number;
}

}  // namespace trax
