#pragma once
// UTF-8 checks and the lossy reading used wherever outside bytes become text.

#include <string>
#include <string_view>

namespace tavrel::utf8 {

bool valid(std::string_view bytes);

// valid() in steps, for bytes that arrive piece by piece: checks `bytes` from
// `from` (where an earlier call stopped) and answers where this check stops:
// the end of `bytes`, or the start of a sequence that the end cuts short;
// std::string_view::npos at an invalid sequence. The whole text is valid when
// the last call, over all of it, stops at its end.
size_t validThrough(std::string_view bytes, size_t from);

// The bytes read as UTF-8, each invalid sequence (its maximal subpart, as the
// Unicode standard recommends) replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace tavrel::utf8
