#pragma once

#include <string>

namespace trax {

// The absolute form of `name` seen from `current_dir` (itself absolute):
// "." and ".." resolved, repeated slashes folded, purely lexically (symbolic
// links are not resolved). ".." at the root stays at the root. A trailing
// slash is kept.
std::string NormalizePath(const std::string& current_dir, const std::string& name);

// The directory part of an absolute path ("/" for a name at the root).
std::string ParentDirectory(const std::string& absolute_path);

}  // namespace trax
