/*
 * Turns a root into its real location, then answers for a path by making it absolute, asking
 * fileio whether it stays within that root and returning where it really is.
 */
#include "core/project_bounds.h"

#include <system_error>

#include "base/fileio.h"

namespace tavrel::core {
namespace fs = std::filesystem;

namespace {

Result<fs::path> absoluteOf(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return fail(fileio::errorText(ec));
  return absolute;
}

}  // namespace

Result<ProjectBounds> ProjectBounds::of(const fs::path& root) {
  auto absolute = absoluteOf(root);
  if (!absolute) return fail(absolute.error());
  auto real = fileio::realLocation(*absolute);
  if (!real) return fail(real.error());
  return ProjectBounds(std::move(*real));
}

std::optional<fs::path> ProjectBounds::realInside(const fs::path& path) const {
  auto absolute = absoluteOf(path);
  if (!absolute || !fileio::staysWithin(realRoot_, *absolute)) return std::nullopt;
  auto real = fileio::realLocation(*absolute);
  if (!real) return std::nullopt;
  return std::move(*real);
}

// Resolves the root anew on each call. A root that cannot be resolved gives false, the same answer
// as for a path that leads outside.
bool staysInProject(const fs::path& root, const fs::path& path) {
  auto bounds = ProjectBounds::of(root);
  return bounds && bounds->contains(path);
}

}  // namespace tavrel::core
