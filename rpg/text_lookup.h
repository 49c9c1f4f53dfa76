#pragma once
// How the Qt-free layers ask for a visible text: a catalogue key and the
// values of its {{name}} placeholders. The window answers in the user's
// language, the command line in English.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tavrel::rpg {

using TextVariables = std::map<std::string, std::string, std::less<>>;
using TextLookup = std::function<std::string(std::string_view key, const TextVariables& variables)>;

}  // namespace tavrel::rpg
