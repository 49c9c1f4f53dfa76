#pragma once
// The desktop services of the command-line tool: the desktop's own opener
// program (xdg-open on Linux and other Unix desktops, open on macOS), started
// detached. A call answers once it is known whether the opener could start.

#include "core/platform/desktop_opener.h"

namespace tavrel::cli {

class SystemOpener final : public core::DesktopOpener {
 public:
  Status openFolder(const std::filesystem::path& folder) override;
  Status openWithDefaultApp(const std::filesystem::path& path) override;
  Status revealInParent(const std::filesystem::path& path) override;
};

}  // namespace tavrel::cli
