// Compiled by the layer-view tests: the converter's view finds this include,
// the YAML layer's view must not.
#include "convert/pack.h"
