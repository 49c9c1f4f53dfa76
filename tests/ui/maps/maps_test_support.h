#pragma once
// What the maps widget tests share.

#include <QTest>
#include <filesystem>
#include <functional>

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

}  // namespace tavrel::ui
