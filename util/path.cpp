#include "util/path.h"

#include <vector>

namespace trax {

std::string NormalizePath(const std::string& current_dir, const std::string& name) {
  std::string joined = (!name.empty() && name[0] == '/') ? name : current_dir + "/" + name;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t slash = joined.find('/', i);
    if (slash == std::string::npos) slash = joined.size();
    std::string part = joined.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  // A trailing slash names a directory: kept, so that such a name is never
  // created or opened as a file.
  if (!name.empty() && name.back() == '/') result += '/';
  return result;
}

std::string ParentDirectory(const std::string& absolute_path) {
  size_t slash = absolute_path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return absolute_path.substr(0, slash);
}

}  // namespace trax
