/*
 * Brings a BagIt directory up to date after files were added or removed: declaration, payload
 * manifest, bag-info.txt and tag manifest. Each run reads the old manifest and hashes only payload
 * files not listed there, so a large bag is cheap to extend. The tag manifest holds hashes of the
 * other files, so it has to be written last. Errors come back as DOS codes, with the full path of
 * the file concerned in `failed`, and the first one stops the update.
 */
#include "app/traximg/bag.h"

#include <nettle/sha2.h>

#include <map>
#include <set>

#include "app/traximg/whole_file.h"

namespace trax {

namespace {

// Both the read size and the end test in HashFile use this value, so the two have to stay the
// same.
constexpr uint32_t kChunk = 1 << 16;

std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // High half first, so the byte 0x3A gives "3a".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Join(const std::string& top, const std::string& path) { return top + "/" + path; }

struct ManifestLine {
  std::string sha256;
  uint64_t bytes = 0;
};

// The lines of a manifest this program wrote: "HASH  PATH", paths encoded.
std::map<std::string, std::string> ReadManifest(const std::string& text,
                                                std::vector<std::string>& order) {
  // The map serves lookups by encoded path, while `order` keeps the sequence of the file, which
  // the map would lose by sorting.
  std::map<std::string, std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t gap = line.find(' ');
    // A line without a blank has no path and is skipped, which also covers empty lines.
    if (gap == std::string::npos) continue;
    // Skips the whole gap, however many blanks it has; blanks inside the path stay, since only the
    // first run is a separator.
    size_t path_at = gap;
    while (path_at < line.size() && line[path_at] == ' ') ++path_at;
    const std::string path = line.substr(path_at);
    // For a path listed twice the first hash wins, and the path enters `order` once.
    if (lines.emplace(path, line.substr(0, gap)).second) order.push_back(path);
  }
  return lines;
}

// A label's value over several lines: each line after the first begins
// with blanks, as the format folds long values.
std::string FoldedValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    // Dropping CR turns DOS line ends into plain ones: "a\r\nb" becomes "a\n  b".
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

// The Internal-Sender-Description of an earlier bag-info.txt, folded lines
// and all, so a run without a note keeps it.
std::optional<std::string> EarlierDescription(const std::string& text) {
  const std::string label = "Internal-Sender-Description:";
  size_t at = text.find(label);
  // The label counts only at the start of the text or right after a line end, so the same words
  // inside another value are not taken for it.
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return std::nullopt;
  size_t end = text.find('\n', at);
  // Moves `end` on as long as the next line begins with a blank or tab, so it stops at the line
  // end of the last folded line.
  while (end != std::string::npos && end + 1 < text.size() &&
         (text[end + 1] == ' ' || text[end + 1] == '\t')) {
    end = text.find('\n', end + 1);
  }
  // Includes the line end if there is one; a value that ends the file without one comes back
  // without it, and UpdateBag adds it.
  return text.substr(at, (end == std::string::npos ? text.size() : end + 1) - at);
}

}  // namespace

// Keeps one path on one manifest line. The percent sign is encoded too, so that a name which
// really contains "%0A" becomes "%250A" and cannot be confused with an encoded line end.
std::string ManifestPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '\r') {
      out += "%0D";
    } else {
      out += c;
    }
  }
  return out;
}

uint16_t HashFile(FileSystem& files, const std::string& path, std::string& sha256,
                  uint64_t& bytes) {
  const FileSystem::OpenResult opened = files.Open(path, kOpenRead);
  // A failed open leaves `sha256` and `bytes` as they were.
  if (opened.handle < 0) return opened.dos_error;
  sha256_ctx context;
  sha256_init(&context);
  bytes = 0;
  uint16_t error = 0;
  std::vector<uint8_t> buffer(kChunk);
  for (;;) {
    const FileSystem::IoResult read = files.Read(opened.handle, buffer.data(), kChunk);
    if (read.dos_error != 0) {
      // Leaves the loop rather than the function, so the handle is still closed. The hash then
      // covers only what was read before the error, so callers must test the result before using
      // it.
      error = read.dos_error;
      break;
    }
    sha256_update(&context, read.count, buffer.data());
    bytes += read.count;
    // A short read marks the end. A file of exactly 65536 bytes takes a second read, which returns
    // 0 bytes and adds nothing to the hash.
    if (read.count < kChunk) break;
  }
  files.Close(opened.handle);
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  sha256 = Hex(digest, sizeof digest);
  return error;
}

uint16_t UpdateBag(FileSystem& files, const std::string& top,
                   const std::vector<std::string>& payload,
                   const std::vector<std::string>& tag_files, const BagInfo& info,
                   std::string& failed) {
  const auto fail = [&](uint16_t error, const std::string& path) {
    failed = Join(top, path);
    return error;
  };
  const std::string declaration = kBagDeclarationText;
  std::string text;
  // The declaration is written only when it is absent, unreadable or different, so an unchanged
  // one is not replaced.
  if (ReadWholeFile(files, Join(top, kBagDeclaration), text) != 0 || text != declaration) {
    if (const uint16_t e = ReplaceWholeFile(files, Join(top, kBagDeclaration), declaration)) {
      return fail(e, kBagDeclaration);
    }
  }

  const std::string manifest_name = "manifest-sha256.txt";
  std::vector<std::string> order;
  std::map<std::string, std::string> listed;
  // Without a readable manifest `listed` stays empty, and every payload file is hashed anew.
  if (ReadWholeFile(files, Join(top, manifest_name), text) == 0) {
    listed = ReadManifest(text, order);
  }
  // Payload-Oxum counts every payload file; only new ones are hashed.
  uint64_t octets = 0;
  std::string manifest;
  std::set<std::string> wanted;
  // Manifest lines hold encoded paths, so the payload has to be encoded before the two are
  // compared.
  for (const std::string& path : payload) wanted.insert(ManifestPath(path));
  for (const std::string& path : order) {
    if (wanted.count(path) == 0) continue;  // a file no longer in the payload
    // Kept lines go first and in their old order; new files follow in payload order, so the
    // manifest changes as little as possible.
    manifest += listed[path] + "  " + path + "\n";
  }
  for (const std::string& path : payload) {
    const std::string encoded = ManifestPath(path);
    // A listed file keeps its recorded hash and is only asked for its size, which the total below
    // still needs.
    if (listed.count(encoded) != 0) {
      uint16_t error = 0;
      const int64_t size = FileSize(files, Join(top, path), error);
      if (size < 0) return fail(error, path);
      octets += static_cast<uint64_t>(size);
      continue;
    }
    std::string sha256;
    uint64_t bytes = 0;
    if (const uint16_t e = HashFile(files, Join(top, path), sha256, bytes)) return fail(e, path);
    octets += bytes;
    manifest += sha256 + "  " + encoded + "\n";
    // Remembering the new hash keeps a path that occurs twice in `payload` from getting a second
    // line.
    listed[encoded] = sha256;
  }
  if (const uint16_t e = ReplaceWholeFile(files, Join(top, manifest_name), manifest)) {
    return fail(e, manifest_name);
  }

  const std::string info_name = "bag-info.txt";
  std::optional<std::string> description;
  // A given description replaces the old one, even when it is empty; only an absent one lets the
  // earlier text survive.
  if (info.description) {
    description = "Internal-Sender-Description: " + FoldedValue(*info.description) + "\n";
  } else if (ReadWholeFile(files, Join(top, info_name), text) == 0) {
    description = EarlierDescription(text);
    if (description && description->back() != '\n') *description += '\n';
  }
  // Payload-Oxum is the byte total, a dot and the file count: two files of 1000 bytes give
  // "2000.2".
  std::string bag_info = "Bagging-Date: " + info.bagging_date + "\n" +
                         "Payload-Oxum: " + std::to_string(octets) + "." +
                         std::to_string(payload.size()) + "\n" +
                         "Bag-Software-Agent: " + info.software_agent + "\n";
  if (description) bag_info += *description;
  if (const uint16_t e = ReplaceWholeFile(files, Join(top, info_name), bag_info)) {
    return fail(e, info_name);
  }

  std::string tag_manifest;
  // These three are final by now, so their hashes will match what is on the disk. The tag manifest
  // cannot list itself, since writing its own hash would change it.
  std::vector<std::string> tags = {kBagDeclaration, info_name, manifest_name};
  tags.insert(tags.end(), tag_files.begin(), tag_files.end());
  for (const std::string& path : tags) {
    std::string sha256;
    uint64_t bytes = 0;
    if (const uint16_t e = HashFile(files, Join(top, path), sha256, bytes)) return fail(e, path);
    tag_manifest += sha256 + "  " + ManifestPath(path) + "\n";
  }
  const std::string tag_manifest_name = "tagmanifest-sha256.txt";
  if (const uint16_t e = ReplaceWholeFile(files, Join(top, tag_manifest_name), tag_manifest)) {
    return fail(e, tag_manifest_name);
  }
  return 0;
}

}  // namespace trax
