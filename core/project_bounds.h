#pragma once
// Keeps a project's files inside the project. A path is inside when its real
// location (every symbolic link along its existing part resolved) lies under
// the real location of the project root, so a link that stays in the project
// keeps working and one that leads out of it is never followed.

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace tavrel::core {

class ProjectBounds {
 public:
  // The bounds of a resolved project root (a relative root is taken from the
  // working folder). Fails with the system's text when the root's real
  // location cannot be found (a link loop).
  static Result<ProjectBounds> of(const std::filesystem::path& root);

  // Where `path` (a path joined to the root) really is, when that lies inside
  // the project; none when it leads outside or cannot be resolved.
  std::optional<std::filesystem::path> realInside(const std::filesystem::path& path) const;
  bool contains(const std::filesystem::path& path) const { return realInside(path).has_value(); }

  const std::filesystem::path& realRoot() const { return realRoot_; }

 private:
  explicit ProjectBounds(std::filesystem::path realRoot) : realRoot_(std::move(realRoot)) {}
  std::filesystem::path realRoot_;
};

// For a single look: whether `path` lies inside the project at `root`.
bool staysInProject(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace tavrel::core
