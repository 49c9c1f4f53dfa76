#pragma once
// Small text helpers shared by the scripts archive and the project driver.

#include <string>
#include <string_view>

namespace tavrel::convert::driver {

// The text without the white space (Unicode White_Space property) at both ends.
// Invalid UTF-8 is never white space and stops the trimming.
std::string_view trimUnicodeSpace(std::string_view text);

// True when `name` can only name an entry directly inside one folder: not empty,
// no `/`, `\` or NUL, not `.` or `..`, and no drive prefix such as `C:`.
bool isPlainFileName(std::string_view name);

}  // namespace tavrel::convert::driver
