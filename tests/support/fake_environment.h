#pragma once

#include <map>
#include <string>
#include <utility>

#include "drives/drive_selection.h"

namespace trax::testing {

// Environment variables from a map, as the drive selection looks them up.
class Environment {
 public:
  explicit Environment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  EnvironmentLookup Lookup() const {
    return [this](const char* name) -> const char* {
      auto found = values_.find(name);
      return found == values_.end() ? nullptr : found->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace trax::testing
