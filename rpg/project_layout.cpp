#include "rpg/project_layout.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include <optional>
#include <system_error>

#include "base/fileio.h"
#include "base/text_util.h"
#include "base/utf8.h"

namespace tavrel::rpg {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> programPath() {
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return fs::path(buffer);
#else
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
#endif
}

}  // namespace

std::string_view fileExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

fs::path resolveProjectPath(std::string_view text) {
  if (text::isBlank(text)) return {};
  fs::path given{std::string(text)};
  if (given.is_absolute() && fileio::exists(given)) return given;

  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) {
    if (fs::path p = cwd / given; fileio::exists(p)) return p;
    if (fs::path p = cwd.parent_path() / given; fileio::exists(p)) return p;
  }
  if (auto exe = programPath()) {
    for (fs::path dir = exe->parent_path();; dir = dir.parent_path()) {
      if (fs::path p = dir / given; fileio::exists(p)) return p;
      if (dir == dir.parent_path()) break;
    }
  }
  return given;
}

Result<fs::path> resolveProjectArgument(std::string_view text) {
  if (text::isBlank(text)) return fail("Invalid project path: the path is blank");
  if (text.find('\0') != std::string_view::npos)
    return fail("Invalid project path: the path holds a NUL byte");
  return resolveProjectPath(text);
}

Result<fs::path> canonicalProjectPath(const fs::path& root) {
  std::error_code ec;
  // An empty root (a blank projectPath) names no folder: refusing it keeps a
  // pack, unpack or playtest from running on whatever our working folder is.
  if (root.empty()) return fail(fileio::errorText(ENOENT));
  fs::path canonical = fs::canonical(root, ec);
  if (ec) return fail(fileio::errorText(ec));
  return canonical;
}

std::optional<std::string> dataExtensionEvidence(const fs::path& dataDir) {
  // Every path but the file system root and the empty path has a parent; for a
  // bare "Data" it is the empty path, so the joins below name working-folder files.
  if (dataDir.has_relative_path()) {
    fs::path parent = dataDir.parent_path();
    if (fileio::exists(parent / "Game.rvproj2")) return "rvdata2";
    if (fileio::exists(parent / "Game.rxproj")) return "rxdata";
    if (fileio::exists(parent / "Game.rvproj")) return "rvdata";
  }
  if (fileio::exists(dataDir / "System.rvdata2") || fileio::exists(dataDir / "Scripts.rvdata2"))
    return "rvdata2";
  if (fileio::exists(dataDir / "System.rxdata") || fileio::exists(dataDir / "Scripts.rxdata"))
    return "rxdata";
  if (fileio::exists(dataDir / "System.rvdata") || fileio::exists(dataDir / "Scripts.rvdata"))
    return "rvdata";

  std::error_code ec;
  fs::directory_iterator it(dataDir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string_view ext = fileExtension(name);
    if (!utf8::valid(ext)) continue;
    if (ext == "rvdata2" || ext == "rxdata" || ext == "rvdata") return std::string(ext);
  }
  return std::nullopt;
}

std::string detectDataExtension(const fs::path& dataDir) {
  if (auto ext = dataExtensionEvidence(dataDir)) return *ext;
  // No data to go by (a project kept in version control without Data/): the
  // YAML still tells the engine, and packing into another engine's extension
  // would write files the game never reads.
  fs::path root = dataDir.parent_path();
  if (root.empty() && dataDir.has_relative_path()) root = ".";
  const std::string engine = detectEngineType(root);
  if (engine == "xp") return "rxdata";
  if (engine == "vxace") return "rvdata2";
  return "rvdata";
}

std::string detectEngineType(const fs::path& root) {
  // The empty path (a blank projectPath) exists for no one.
  if (!fileio::exists(root)) return "unknown";
  fs::path data = root / "Data";
  fs::path yaml = root / "YAML";
  if (fileio::exists(root / "Game.rvproj2") || fileio::exists(data / "System.rvdata2")) return "vxace";
  if (fileio::exists(root / "Game.rxproj") || fileio::exists(data / "System.rxdata")) return "xp";
  if (fileio::exists(root / "Game.rvproj") || fileio::exists(data / "System.rvdata")) return "vx";

  // Only what Data itself shows: detectDataExtension falls back on this very
  // function when Data shows nothing.
  std::optional<std::string> ext = dataExtensionEvidence(data);
  if (ext == "rvdata2") return "vxace";
  if (ext == "rxdata") return "xp";

  const bool tilesets = fileio::exists(yaml / "Tilesets.yaml");
  const std::string fallback = tilesets ? "vxace" : "vx";
  fs::path system = yaml / "System.yaml";
  if (!fileio::exists(system)) return fallback;
  auto text = fileio::readFile(system);
  if (!text || !utf8::valid(*text)) return fallback;
  if (text->find("words:") != std::string::npos || text->find("magic_number:") != std::string::npos)
    return "xp";
  if (text->find("terms:") != std::string::npos) return "vxace";
  return fallback;
}

}  // namespace tavrel::rpg
