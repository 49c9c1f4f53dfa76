#pragma once
// UTF-8 checks and the lossy reading used wherever outside bytes become text.

#include <string>
#include <string_view>

namespace tavrel::utf8 {

bool valid(std::string_view bytes);

// The bytes read as UTF-8, each invalid sequence (its maximal subpart, as the
// Unicode standard recommends) replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace tavrel::utf8
