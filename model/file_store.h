#pragma once
// Where the project model reads and writes a project's files, by paths relative
// to the project root ("YAML/System.yaml"). The window goes through the core's
// file commands; tests keep files in memory or in a folder.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrel::model {

class FileStore {
 public:
  virtual ~FileStore() = default;
  virtual Result<std::string> read(const std::string& relativePath) = 0;
  // Replaces the whole file; a failure leaves the old content in place.
  virtual Status write(const std::string& relativePath, std::string_view content) = 0;
  // Deletes the file; one that is not there is no error.
  virtual Status remove(const std::string& relativePath) {
    return fail("Cannot delete " + relativePath + " here");
  }
};

}  // namespace tavrel::model
