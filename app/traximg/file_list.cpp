/*
 * Walks the directory tree of a FAT12 image held in memory and returns its entries in disk order,
 * each folder followed at once by its contents. ListFiles checks the boot sector, derives the
 * layout and starts a Walker at the root. Directory then calls itself for each new folder with the
 * sectors from ChainSectors, which follows the FAT through Entry. Past the boot sector, unread
 * sectors are skipped, so a damaged disk can still give a partial list.
 */
#include "app/traximg/file_list.h"

#include <set>

#include "image/bpb.h"
#include "image/directory_entry.h"
#include "image/fat12.h"

namespace trax {

namespace {

constexpr uint32_t kSector = 512;

// Keeps a view of the image and a reference to the read map, so both must outlive it.
class Walker {
 public:
  Walker(std::span<const uint8_t> image, const std::vector<bool>& read, const Fat12Layout& layout)
      : image_(image), read_(read), layout_(layout) {}

  void Directory(const std::vector<uint32_t>& sectors, const std::string& folder) {
    LongNameReader names;
    for (uint32_t s : sectors) {
      if (!Readable(s)) {
        // Long name parts gathered before the gap must not be joined to an entry after it.
        names.Forget();
        continue;
      }
      const uint8_t* bytes = image_.data() + size_t{s} * kSector;
      for (uint32_t at = 0; at < kSector; at += kDirectoryEntryBytes) {
        const DirectoryEntry entry = ReadDirectoryEntry(bytes + at);
        // The end mark closes the whole directory, not just this sector, hence the return.
        if (entry.IsEnd()) return;
        // Every entry goes through the reader before the filter below, since the parts of a long
        // name are entries of their own ahead of the short one.
        const std::string long_name = names.Feed(entry, bytes + at);
        if (!entry.IsInUse() || entry.IsDotEntry()) continue;
        ListedFile f;
        f.path = folder + "/" + EntryDisplayName(entry, long_name);
        f.size = entry.IsDirectory() ? 0 : entry.size;
        f.modified = IsoDate(entry.date) + "T" + IsoTime(entry.time);
        const std::pair<uint8_t, char> letters[] = {{kAttributeReadOnly, 'R'},
                                                    {kAttributeHidden, 'H'},
                                                    {kAttributeSystem, 'S'},
                                                    {kAttributeDirectory, 'D'},
                                                    {kAttributeArchive, 'A'}};
        for (const auto& [bit, letter] : letters) {
          if (entry.attributes & bit) f.attributes += letter;
        }
        files.push_back(f);
        // A folder is listed each time it is met but entered once per first cluster, so one that
        // points back to its parent cannot recurse forever.
        if (entry.IsDirectory() && layout_.IsCluster(entry.first_cluster) &&
            visited_.insert(entry.first_cluster).second) {
          Directory(ChainSectors(entry.first_cluster), f.path);
        }
      }
    }
  }

  std::vector<uint32_t> RootSectors() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < layout_.RootSectors(); ++i) out.push_back(layout_.RootStart() + i);
    return out;
  }

  std::vector<ListedFile> files;

 private:
  bool Readable(uint32_t s) const {
    // Cluster numbers come from the disk and may lie past its end, so the bounds are tested too:
    // sector 2879 needs an image of 2880 * 512 = 1474560 bytes.
    return s < read_.size() && read_[s] && size_t{s + 1} * kSector <= image_.size();
  }

  // The entry of a cluster from the first FAT copy whose sector was read.
  std::optional<uint16_t> Entry(uint32_t cluster) const {
    for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
      const Fat12EntrySectors at = SectorsOfFat12Entry(cluster, layout_.bytes_per_sector);
      const uint32_t start = layout_.FatStart(copy);
      // A 12-bit entry can straddle two sectors: that of cluster 341 starts at byte 511 and ends
      // in byte 512. A copy serves only if both were read.
      if (!Readable(start + at.first) || !Readable(start + at.second)) continue;
      const std::span<const uint8_t> fat =
          image_.subspan(size_t{start} * kSector, size_t{layout_.sectors_per_fat} * kSector);
      return ReadFat12Entry(fat, cluster);
    }
    return std::nullopt;
  }

  std::vector<uint32_t> ChainSectors(uint32_t cluster) const {
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    // `seen` ends a chain that loops; a missing or final link ends it below. The sectors found so
    // far are kept in each case.
    while (layout_.IsCluster(cluster) && seen.insert(cluster).second) {
      for (uint32_t i = 0; i < layout_.sectors_per_cluster; ++i) {
        out.push_back(layout_.ClusterStart(cluster) + i);
      }
      const std::optional<uint16_t> next = Entry(cluster);
      if (!next || !IsFat12Link(*next)) break;
      cluster = *next;
    }
    return out;
  }

  std::span<const uint8_t> image_;
  const std::vector<bool>& read_;
  Fat12Layout layout_;
  std::set<uint32_t> visited_;
};

}  // namespace

std::optional<std::vector<ListedFile>> ListFiles(std::span<const uint8_t> image,
                                                 const std::vector<bool>& read) {
  // The size must be tested before ReadBpb looks into the first sector.
  if (image.size() < kSector || read.empty() || !read[0]) return std::nullopt;
  const Bpb bpb = ReadBpb(image.data());
  if (bpb.bytes_per_sector != kSector) return std::nullopt;
  const std::optional<Fat12Layout> layout = Fat12LayoutOf(bpb);
  if (!layout) return std::nullopt;
  Walker walker(image, read, *layout);
  walker.Directory(walker.RootSectors(), "");
  return walker.files;
}

}  // namespace trax
