#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace trax {

// A folder kept as a bag of the BagIt packaging format, version 1.0: the
// payload under data/, bagit.txt, bag-info.txt, manifest-sha256.txt and
// tagmanifest-sha256.txt at the top.

struct BagInfo {
  std::string bagging_date;    // YYYY-MM-DD
  std::string software_agent;  // "traximg 2.0d"
  // Internal-Sender-Description; without it an earlier one is kept.
  std::optional<std::string> description;
};

inline constexpr const char* kBagDeclaration = "bagit.txt";
inline constexpr const char* kBagDeclarationText =
    "BagIt-Version: 1.0\n"
    "Tag-File-Character-Encoding: UTF-8\n";

// Brings the bag at `top` up to date with `payload` (paths below the top,
// each starting "data/") and `tag_files` (paths below the top, listed in
// the tag manifest besides the bag's own). Only payload files the manifest
// does not list yet are read and hashed; the lines of earlier ones are
// kept as they are. Each of the bag's files is replaced in one step,
// the tag manifest last. 0, or the DOS error code with `failed` naming the
// file (kWholeFileShort for a full disk).
uint16_t UpdateBag(FileSystem& files, const std::string& top,
                   const std::vector<std::string>& payload,
                   const std::vector<std::string>& tag_files, const BagInfo& info,
                   std::string& failed);

// A path as a manifest line writes it: CR, LF and "%" percent-encoded.
std::string ManifestPath(const std::string& path);

// The SHA-256 of a file's bytes in lower-case hexadecimal, with its size.
uint16_t HashFile(FileSystem& files, const std::string& path, std::string& sha256, uint64_t& bytes);

}  // namespace trax
