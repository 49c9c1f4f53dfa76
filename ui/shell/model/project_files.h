#pragma once
// How the document operations that write at once (switch and variable renames,
// slot counts, common-event renames) reach the project's files: paths relative
// to the project root. The window implements it over the core's file commands;
// tests use an in-memory one.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::ui {

class ProjectFiles {
 public:
  virtual ~ProjectFiles() = default;
  virtual Result<std::string> read(const std::string& relativePath) = 0;
  // Replaces the whole file.
  virtual Status write(const std::string& relativePath, std::string_view content) = 0;
};

}  // namespace tavrel::ui
