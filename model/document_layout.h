#pragma once
// How each project file is laid out when written: the line widths per kind.

#include <string>
#include <string_view>

#include "yaml/document.h"

namespace tavrel::model {

// Map files and MapInfos.yaml are never folded; every other file folds long
// scalars at 80 columns (at least 20 columns of content).
yaml::YamlEmitOptions emitOptionsForFile(std::string_view fileName);
std::string serializeDocument(const yaml::YamlDocument& document);  // default settings
std::string serializeDocument(const yaml::YamlDocument& document, std::string_view fileName);

}  // namespace tavrel::model
