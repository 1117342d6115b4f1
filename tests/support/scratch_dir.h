#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trax::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. Tests run in parallel processes,
// so every test makes its own.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers; they fail the running test when the file system does.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace trax::testing
