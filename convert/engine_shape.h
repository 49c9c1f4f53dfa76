#pragma once
// What the engine must find in a packed file before it is put in place. The
// engine loads each data file expecting a shape of its own (a list for a
// database file, an RPG::Map for a map, a Hash keyed by map ids for the map
// tree) and reads every Table by its header; a file packed into any other
// shape loads into a game that fails later, far from the cause. So such a
// file is refused at pack time, naming what is wrong.

#include <string>
#include <string_view>

#include "convert/marshal/document.h"

namespace tavrel::convert {

// Empty when `doc` (packed from the YAML file named `baseName`, without its
// extension) has the shape the engine reads; else the reason, in words.
std::string engineShapeProblem(const marshal::MarshalDocument& doc, std::string_view baseName);

}  // namespace tavrel::convert
