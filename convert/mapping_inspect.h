#pragma once
// A one-line text of a Marshal value, for diagnostics and for tests that check
// what a mapping built: kinds, classes, string markers and dump contents are
// all visible.
//
//   nil true false          i42 (Fixnum)   l-0100000000000000 (Bignum, sign and
//   little-endian magnitude)   f"1.5" (Float text)   "abc"E (String with the
//   UTF-8 marker; "abc" without)   :sym   [a, b]   {k=>v}   #<Cls @a=v>
//   Tone(r, g, b, gray)  Color(r, g, b, alpha)  Table(dims x y z count: 0001 ffff)
//   u<Cls>(hex bytes) for other dumps; <Regexp>, <Struct>, <Class>, <Module>.

#include <cstdint>
#include <string>

#include "convert/marshal/document.h"

namespace tavrel::convert {

std::string inspectNode(const marshal::MarshalDocument& document, uint32_t node);

}  // namespace tavrel::convert
