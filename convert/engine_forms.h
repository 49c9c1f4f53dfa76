#pragma once
// The forms the engines' editors write a value in, where the YAML leaves the
// choice open: a packed document takes them before it is written, so that an
// engine's file unpacked and packed again comes back byte for byte.

#include "convert/marshal/document.h"
#include "rpg/schema.h"

namespace tavrel::convert {

// - XP's and VX's Ruby has no encodings: every String marked UTF-8 goes bare.
// - Objects the engines write once and refer back to are made one node again:
//   a move command of a "Set Move Route" command's route and the command
//   after it that repeats it (codes 209 and 509 on XP, 205 and 505 on VX and
//   VX Ace), and a "Show Choices" choice and the "When" (402) command that
//   repeats its text. Only values equal in every respect are joined.
void applyEngineForms(marshal::MarshalDocument& doc, rpg::Engine engine);

}  // namespace tavrel::convert
