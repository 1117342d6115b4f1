#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace trax {

// The folder of a box of disks: where each disk's files lie, which disks
// it holds, and its catalogue (one JSON line per finished disk).

class BoxFolder {
 public:
  BoxFolder(FileSystem& files, std::string top, std::string prefix, bool bag)
      : files_(files), top_(std::move(top)), prefix_(std::move(prefix)), bag_(bag) {}

  const std::string& top() const { return top_; }
  bool bag() const { return bag_; }
  // Where images, maps and sidecars lie: the top, or data/ in a bag.
  std::string Payload() const { return bag_ ? top_ + "/data" : top_; }
  // "PREFIX-0001": at least four digits.
  std::string Stem(uint32_t number) const;
  std::string Image(uint32_t number) const { return Payload() + "/" + Stem(number) + ".img"; }
  std::string Map(uint32_t number) const { return Image(number) + ".map"; }
  std::string Sidecar(uint32_t number) const { return Payload() + "/" + Stem(number) + ".json"; }
  std::string Catalogue() const { return top_ + "/" + kCatalogueName; }
  // A disk's payload files below the top ("data/PREFIX-0001.img" ...), as
  // far as they exist.
  std::vector<std::string> PayloadOf(uint32_t number) const;

  static constexpr const char* kCatalogueName = "catalogue.jsonl";

  // What the folder holds of each disk, from 1 up to the first number of
  // which nothing is there.
  struct DiskFiles {
    bool image = false, map = false, sidecar = false;
  };
  std::vector<DiskFiles> Scan() const;

 private:
  bool Exists(const std::string& path) const;
  FileSystem& files_;
  std::string top_;
  std::string prefix_;
  bool bag_;
};

// The catalogue, open and locked for the whole run, so two runs never
// write one box.
class Catalogue {
 public:
  explicit Catalogue(FileSystem& files) : files_(files) {}
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Opens (making it, empty and durable, where there is none) and locks the
  // catalogue; a torn last line (a run killed while it appended) is cut
  // off. Then reads which disks it lists and their SHA-256. 0 or the DOS
  // error code.
  uint16_t Open(const std::string& path);
  // One line, the object's compact JSON, appended whole and forced onto
  // storage.
  uint16_t Append(const std::string& json_line);

  // Whether a line names the disk whose files are NAME.img, NAME.json...:
  // the name, not the number, since a folder may hold disks of two prefixes.
  bool Lists(const std::string& name) const { return listed_.count(name) != 0; }
  // The earliest disk listed with this SHA-256.
  std::optional<uint32_t> FirstWith(const std::string& sha256) const;
  // Notes a disk's SHA-256 without a line (for FirstWith).
  void Note(uint32_t number, const std::string& sha256);
  // Whether the line just dropped was torn.
  bool dropped_torn_line() const { return dropped_; }

 private:
  void Take(const std::string& line);
  FileSystem& files_;
  int handle_ = -1;
  std::set<std::string> listed_;
  std::map<std::string, uint32_t> first_with_;
  bool dropped_ = false;
};

}  // namespace trax
