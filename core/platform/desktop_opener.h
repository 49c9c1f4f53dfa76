#pragma once
// The desktop services the core asks for when it shows something to the user.
// The window implements them with its toolkit; the command-line tool with the
// desktop's own opener program (xdg-open, open).

#include <filesystem>

#include "base/result.h"

namespace tavrel::core {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Shows a folder in the file manager.
  virtual Status openFolder(const std::filesystem::path& folder) = 0;
  // Opens a file or folder with the application the desktop associates with it.
  virtual Status openWithDefaultApp(const std::filesystem::path& path) = 0;
  // Shows the item selected inside its parent folder (or at least that folder).
  virtual Status revealInParent(const std::filesystem::path& path) = 0;
};

}  // namespace tavrel::core
