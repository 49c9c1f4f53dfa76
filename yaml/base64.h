#pragma once
// Base64 (RFC 4648, standard alphabet, padded) for `!binary` scalars.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::yaml {

// One line of base64 text, no line breaks.
std::string encodeBase64(std::string_view bytes);

// The bytes of a base64 text. Blanks and line breaks between the characters are
// skipped (other writers fold long lines); anything else that is not the
// alphabet, and padding anywhere but at the end, gives none.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace tavrel::yaml
