#include "image/fat_damage.h"

#include <algorithm>

#include "geometry/disk_formats.h"
#include "image/bpb.h"
#include "image/bpb_check.h"
#include "image/directory_entry.h"
#include "image/unread_marker.h"

namespace trax {

namespace {

constexpr uint32_t kSector = 512;
constexpr uint8_t kFatFiller = 0xFF;  // the two bytes after the media byte in entries 0 and 1

// A layout with the geometry it is read with, and the media byte its FAT
// begins with.
struct Candidate {
  Fat12Layout layout;
  Geometry geometry;
  uint8_t media;
};

// DOS's own format of each standard size (the same for every system that
// formats floppies), before the table that new images are made from: a
// 720 KB disk formatted elsewhere has clusters of two sectors.
struct DosFormat {
  uint16_t total_sectors;
  uint8_t sectors_per_track, heads, sectors_per_cluster;
  uint16_t root_entries;
  uint8_t sectors_per_fat, media;
};
constexpr DosFormat kDosFormats[] = {
    {320, 8, 1, 1, 64, 1, 0xFE},    {360, 9, 1, 1, 64, 2, 0xFC},    {640, 8, 2, 2, 112, 1, 0xFF},
    {720, 9, 2, 2, 112, 2, 0xFD},   {1440, 9, 2, 2, 112, 3, 0xF9},  {2400, 15, 2, 1, 224, 7, 0xF9},
    {2880, 18, 2, 1, 224, 9, 0xF0}, {5760, 36, 2, 2, 240, 9, 0xF0},
};

Fat12Layout LayoutOf(uint32_t total, uint32_t per_cluster, uint32_t root, uint32_t per_fat) {
  Fat12Layout l;
  l.bytes_per_sector = kSector;
  l.sectors_per_cluster = per_cluster;
  l.reserved_sectors = 1;
  l.fat_count = 2;
  l.sectors_per_fat = per_fat;
  l.root_entries = root;
  l.total_sectors = total;
  return l;
}

std::vector<Candidate> StandardFormatsOf(uint32_t sectors) {
  std::vector<Candidate> out;
  for (const DosFormat& f : kDosFormats) {
    if (f.total_sectors != sectors) continue;
    out.push_back(
        {LayoutOf(f.total_sectors, f.sectors_per_cluster, f.root_entries, f.sectors_per_fat),
         Geometry{static_cast<uint16_t>(f.total_sectors / f.sectors_per_track), f.heads,
                  f.sectors_per_track},
         f.media});
  }
  for (const DiskFormat& f : DiskFormats()) {
    if (TotalSectors(f) != sectors || !f.names_its_size) continue;
    out.push_back(
        {LayoutOf(TotalSectors(f), f.sectors_per_cluster, f.root_entries, f.sectors_per_fat),
         f.geometry, f.media});
  }
  return out;
}

// The geometry a boot sector gives, when it passes the recognition tests.
std::optional<Geometry> BootGeometry(const uint8_t* boot) {
  const Bpb b = ReadBpb(boot);
  if (b.bytes_per_sector != kSector || !BpbPassesTests(b)) return std::nullopt;
  return GeometryOfBpb(b);
}

// The sectors come in disk order, a fragmented file's parts in any order:
// sorted by offset, touching ranges joined.
void JoinRanges(std::vector<ByteRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> joined;
  for (const ByteRange& r : ranges) {
    if (!joined.empty() && joined.back().offset + joined.back().length == r.offset) {
      joined.back().length += r.length;
    } else {
      joined.push_back(r);
    }
  }
  ranges = std::move(joined);
}

class Walk {
 public:
  Walk(std::span<const uint8_t> disk, const UnreadSectors& unread,
       const std::vector<bool>& data_errors)
      : disk_(disk),
        unread_(unread),
        data_errors_(data_errors),
        sectors_(static_cast<uint32_t>(disk.size() / kSector)) {}

  DamageReport Run();

 private:
  struct Node {
    std::string path;
    bool directory;
    uint32_t size;
    std::vector<uint32_t> chain;
    bool chain_known = true;
    DamagedFile damage;
    uint32_t unread_sectors = 0;
    bool entries_unknown = false;
  };

  bool Readable(uint32_t s) const { return s < sectors_ && !unread_.Contains(s); }
  const uint8_t* Sector(uint32_t s) const { return disk_.data() + size_t{s} * kSector; }
  void FindLayout();
  bool Plausible(const Candidate& c) const;
  void MergeFats();
  std::optional<uint16_t> Entry(uint32_t cluster) const { return fat_.Entry(cluster); }
  void WalkChain(size_t node, uint32_t first);
  void ReadDirectory(size_t node, const std::vector<uint32_t>& sectors, bool complete);
  std::vector<uint32_t> SectorsOfChain(const std::vector<uint32_t>& chain) const;
  UnreadSectorOwner Place(uint32_t s);
  // Counts the sector's bytes within the file; false for slack.
  bool AddLoss(Node& n, uint32_t s, uint32_t cluster, bool doubtful);

  std::span<const uint8_t> disk_;
  const UnreadSectors& unread_;
  const std::vector<bool>& data_errors_;
  uint32_t sectors_;
  DamageReport report_;
  Fat12Layout l_;
  MergedFat fat_;
  std::vector<Node> nodes_;
  std::vector<int32_t> owner_;         // node of each cluster, -1 none
  std::vector<uint32_t> chain_index_;  // the cluster's place in its owner's chain
};

bool Walk::Plausible(const Candidate& c) const {
  bool any = false;
  for (uint32_t copy = 0; copy < c.layout.fat_count; ++copy) {
    const uint32_t s = c.layout.FatStart(copy);
    if (!Readable(s)) continue;
    const uint8_t* p = Sector(s);
    if (p[0] != c.media || p[1] != kFatFiller || p[2] != kFatFiller) return false;
    any = true;
  }
  return any;
}

void Walk::FindLayout() {
  report_.boot_sector_readable = Readable(0);
  if (report_.boot_sector_readable) {
    const std::optional<Fat12Layout> layout = Fat12LayoutOf(ReadBpb(Sector(0)));
    const std::optional<Geometry> geometry = BootGeometry(Sector(0));
    if (layout && geometry) {
      report_.geometry = *geometry;
      report_.layout = layout;
      report_.layout_source = LayoutSource::kBootSector;
      return;
    }
  }
  const std::vector<Candidate> candidates = StandardFormatsOf(unread_.described());
  if (candidates.empty()) return;
  const auto fits = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return Plausible(c); });
  const Candidate& chosen = fits != candidates.end() ? *fits : candidates.front();
  report_.geometry = chosen.geometry;
  // A boot sector that was read but describes no FAT12 file system says
  // the disk holds something else: its areas are not guessed.
  if (report_.boot_sector_readable) return;
  report_.layout = chosen.layout;
  report_.layout_source = LayoutSource::kStandardFormat;
}

// Each FAT sector from the first copy that holds it read.
void Walk::MergeFats() {
  fat_ = MergeFatCopies(l_, [&](uint32_t s) { return Readable(s) ? Sector(s) : nullptr; });
  report_.fat_copies = l_.fat_count;
  for (uint32_t copy = 0; copy < l_.fat_count; ++copy) {
    for (uint32_t i = 0; i < l_.sectors_per_fat; ++i) {
      if (unread_.Contains(l_.FatStart(copy) + i)) report_.fat_unread.push_back({copy + 1, i});
    }
  }
  report_.fat_usable = fat_.Usable();
}

// Follows the chain from `first`, claiming each cluster for `node`. A
// cluster claimed already (a chain crossing another, or a loop) ends it.
void Walk::WalkChain(size_t node, uint32_t first) {
  uint32_t n = first;
  while (l_.IsCluster(n) && owner_[n] < 0) {
    owner_[n] = static_cast<int32_t>(node);
    chain_index_[n] = static_cast<uint32_t>(nodes_[node].chain.size());
    nodes_[node].chain.push_back(n);
    const std::optional<uint16_t> next = Entry(n);
    if (!next) {
      nodes_[node].chain_known = false;
      return;
    }
    if (!IsFat12Link(*next)) return;
    n = *next;
  }
}

std::vector<uint32_t> Walk::SectorsOfChain(const std::vector<uint32_t>& chain) const {
  std::vector<uint32_t> out;
  for (uint32_t c : chain) {
    for (uint32_t i = 0; i < l_.sectors_per_cluster; ++i) out.push_back(l_.ClusterStart(c) + i);
  }
  return out;
}

void Walk::ReadDirectory(size_t node, const std::vector<uint32_t>& sectors, bool complete) {
  LongNameReader names;
  std::vector<size_t> subdirectories;
  bool ended = false;
  for (uint32_t s : sectors) {
    if (ended) break;
    if (!Readable(s)) {
      nodes_[node].entries_unknown = true;
      names.Forget();
      continue;
    }
    for (uint32_t at = 0; at < kSector && !ended; at += kDirectoryEntryBytes) {
      const uint8_t* bytes = Sector(s) + at;
      const DirectoryEntry e = ReadDirectoryEntry(bytes);
      const std::string long_name = names.Feed(e, bytes);
      if (e.IsEnd()) {
        ended = true;
        break;
      }
      if (!e.IsInUse() || e.IsDotEntry()) continue;
      const std::string& parent = nodes_[node].path;
      Node child;
      child.path = (parent == "/" ? "/" : parent + "/") + EntryDisplayName(e, long_name);
      child.directory = e.IsDirectory();
      child.size = child.directory ? 0 : e.size;
      child.damage.path = child.path;
      child.damage.size = child.size;
      nodes_.push_back(std::move(child));
      const size_t index = nodes_.size() - 1;
      WalkChain(index, e.first_cluster);
      if (nodes_[index].directory) subdirectories.push_back(index);
    }
  }
  if (!complete && !ended) nodes_[node].entries_unknown = true;
  // Depth is bounded by the clusters: each directory claims its own.
  for (size_t sub : subdirectories) {
    const std::vector<uint32_t> own = SectorsOfChain(nodes_[sub].chain);
    ReadDirectory(sub, own, nodes_[sub].chain_known);
  }
}

bool Walk::AddLoss(Node& n, uint32_t s, uint32_t cluster, bool doubtful) {
  const uint64_t offset = uint64_t{chain_index_[cluster]} * l_.ClusterBytes() +
                          uint64_t{s - l_.ClusterStart(cluster)} * kSector;
  if (offset >= n.size) return false;
  const uint64_t length = std::min<uint64_t>(kSector, n.size - offset);
  (doubtful ? n.damage.doubtful_bytes : n.damage.lost_bytes) += length;
  (doubtful ? n.damage.doubtful_ranges : n.damage.ranges).push_back({offset, length});
  return true;
}

UnreadSectorOwner Walk::Place(uint32_t s) {
  UnreadSectorOwner u;
  u.sector = s;
  u.data_error = !unread_.Contains(s);
  const uint32_t per_track = report_.geometry.sectors_per_track;
  if (per_track > 0 && s / per_track <= 0xFFFF) {
    const TrackSidePlace place = report_.geometry.PlaceOf(static_cast<uint16_t>(s / per_track));
    u.place = SectorPlace{place.cylinder, place.head, s % per_track + 1};
  }
  if (!report_.layout) return u;
  if (s >= l_.total_sectors) {
    u.area = DamageArea::kOutside;
  } else if (s == 0) {
    u.area = DamageArea::kBoot;
  } else if (s < l_.reserved_sectors) {
    u.area = DamageArea::kReserved;
  } else if (s < l_.RootStart()) {
    u.area = DamageArea::kFat;
    u.fat_copy = (s - l_.reserved_sectors) / l_.sectors_per_fat + 1;
  } else if (s < l_.DataStart()) {
    u.area = DamageArea::kRoot;
    u.kind = DamageKind::kDirectory;
    u.owner = "/";
    if (!u.data_error) ++nodes_[0].unread_sectors;
  } else {
    u.area = DamageArea::kData;
    const uint32_t cluster = (s - l_.DataStart()) / l_.sectors_per_cluster + kFat12FirstCluster;
    if (!l_.IsCluster(cluster)) return u;  // sectors after the last whole cluster
    u.cluster = cluster;
    if (owner_[cluster] >= 0) {
      Node& n = nodes_[static_cast<size_t>(owner_[cluster])];
      u.kind = n.directory ? DamageKind::kDirectory : DamageKind::kFile;
      u.owner = n.path;
      if (n.directory) {
        if (!u.data_error) ++n.unread_sectors;
      } else {
        u.slack = !AddLoss(n, s, cluster, u.data_error);
      }
      return u;
    }
    const std::optional<uint16_t> entry = Entry(cluster);
    if (!entry) {
      u.kind = DamageKind::kUnknown;
    } else if (*entry == kFat12Free) {
      u.kind = DamageKind::kFree;
    } else if (*entry == kFat12Bad) {
      u.kind = DamageKind::kBad;
    } else {
      u.kind = DamageKind::kLost;
    }
  }
  return u;
}

DamageReport Walk::Run() {
  report_.total_sectors = unread_.total();
  FindLayout();
  if (report_.layout) {
    l_ = *report_.layout;
    MergeFats();
    owner_.assign(size_t{l_.ClusterCount()} + kFat12FirstCluster, -1);
    chain_index_.assign(owner_.size(), 0);
    Node root;
    root.path = "/";
    root.directory = true;
    root.size = 0;
    nodes_.push_back(root);
    std::vector<uint32_t> root_sectors;
    for (uint32_t i = 0; i < l_.RootSectors(); ++i) root_sectors.push_back(l_.RootStart() + i);
    ReadDirectory(0, root_sectors, true);
  }
  for (uint32_t s = 0; s < report_.total_sectors; ++s) {
    if (unread_.Contains(s) || (s < data_errors_.size() && data_errors_[s])) {
      report_.unread.push_back(Place(s));
    }
  }
  for (Node& n : nodes_) {
    if (n.directory) {
      if (n.unread_sectors > 0 || n.entries_unknown) {
        report_.directories.push_back({n.path, n.unread_sectors, n.entries_unknown});
      }
    } else if (n.damage.lost_bytes > 0 || n.damage.doubtful_bytes > 0 || !n.chain_known) {
      n.damage.chain_known = n.chain_known;
      JoinRanges(n.damage.ranges);
      JoinRanges(n.damage.doubtful_ranges);
      report_.files.push_back(n.damage);
    }
  }
  return report_;
}

}  // namespace

UnreadSectors UnreadSectorsOfMarkers(std::span<const uint8_t> disk) {
  const auto sectors = static_cast<uint32_t>(disk.size() / kSector);
  std::optional<Geometry> geometry;
  // Sector 0's marker names C0 H0 S1 whatever the geometry.
  if (sectors > 0 && !IsUnreadSectorMarker(disk.data(), 0, 0, 1)) {
    geometry = BootGeometry(disk.data());
  }
  if (!geometry) {
    const std::vector<Candidate> formats = StandardFormatsOf(sectors);
    if (!formats.empty()) geometry = formats.front().geometry;
  }
  return UnreadSectors::FromMarkers(disk, geometry.value_or(Geometry{}));
}

uint64_t DamageReport::LostBytes() const {
  uint64_t sum = 0;
  for (const DamagedFile& f : files) sum += f.lost_bytes;
  return sum;
}

DamageReport AnalyseDamage(std::span<const uint8_t> disk, const UnreadSectors& unread,
                           const std::vector<bool>& data_errors) {
  return Walk(disk, unread, data_errors).Run();
}

}  // namespace trax
