#pragma once
// Class names inside tags (`!ruby/object:NAME`, `!ruby/userdef:NAME`).
//
// A tag is a URI: libyaml writes most bytes outside its URI set as `%XX` and
// reads them back, but it writes `[`, `]` and `,` as they are and then refuses
// them when reading, and it cannot carry a zero byte or bytes that are not
// UTF-8. Those bytes, and `%` itself, are escaped here before the emitter sees
// the tag and unescaped when pack reads it, so every class name survives.

#include <string>
#include <string_view>

namespace tavrel::convert {

inline constexpr std::string_view kObjectTagPrefix = "!ruby/object:";
inline constexpr std::string_view kUserDefinedTagPrefix = "!ruby/userdef:";

// The class name as it goes after a tag prefix. Names made of letters, digits
// and `:` `_` (every real class) come out unchanged.
std::string escapeClassName(std::string_view name);

// The class name of a tag's text after its prefix: `%XX` (two hex digits)
// becomes that byte; any other text stays as written.
std::string unescapeClassName(std::string_view text);

}  // namespace tavrel::convert
