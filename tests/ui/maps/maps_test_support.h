#pragma once
// What the maps widget tests share.

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "convert/converter.h"
#include "ui/maps/model/map_tree.h"

namespace tavrel::ui {

// Runs the event loop until `done` holds, for up to ten seconds; whether it held.
inline bool waitFor(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 10000);
}

// A folder `copy` in `parent` holding only what `root` packed (its Data
// folder and project file), for unpacking anew as another machine would.
inline std::filesystem::path copyPackedData(const std::filesystem::path& root,
                                            const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  const fs::path copy = parent / "copy";
  fs::create_directories(copy);
  fs::copy(root / "Data", copy / "Data", fs::copy_options::recursive);
  for (const char* keep : {"Game.ini", "Game.rxproj", "Game.rvproj", "Game.rvproj2"})
    if (fs::exists(root / keep)) fs::copy(root / keep, copy / keep);
  return copy;
}

// A copy of the fixture project `name` in `dir`, unpacked; empty when the
// folder or the unpack failed.
inline std::filesystem::path unpackedFixture(const QTemporaryDir& dir, const std::string& name) {
  namespace fs = std::filesystem;
  if (!dir.isValid()) return {};
  const fs::path root = fs::path(dir.path().toStdString()) / "project";
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / name, root, fs::copy_options::recursive);
  if (!convert::unpackProject(root).ok()) return {};
  return root;
}

// The map files of an unpacked project ("Map001.yaml", ...), in order.
inline QStringList mapFilesOf(const std::filesystem::path& root) {
  QStringList files;
  for (const auto& entry : std::filesystem::directory_iterator(root / "YAML")) {
    const std::string name = entry.path().filename().string();
    if (maps::mapIdFromFileName(name)) files << QString::fromStdString(name);
  }
  files.sort();
  return files;
}

}  // namespace tavrel::ui
