#pragma once
// What the maps widget tests share.

#include <QTest>
#include <functional>

namespace tavrel::ui {

// Runs the event loop until `done` holds, for up to ten seconds; whether it held.
inline bool waitFor(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 10000);
}

}  // namespace tavrel::ui
