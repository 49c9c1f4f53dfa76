#pragma once
// The blocks that indentation and paired codes give a command list (what a
// list folds), and the folded rows of a list kept across edits.

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "rpg/event_command.h"
#include "rpg/text_lookup.h"

namespace tavrel::rpg {

// The index of the last command of the block the command at `index` opens,
// or none when it opens none.
std::optional<size_t> blockEnd(std::span<const EventCommand> list, size_t index);
// How many commands a folded block from `start` to `end` hides: those after
// the start up to the end, neither code 0 nor a closing code.
size_t foldedCount(std::span<const EventCommand> list, size_t start, size_t end);
// The label of a folded block: "+1 command", "+{{count}} commands".
std::string foldedLabel(size_t count, const TextLookup& text);

// The rows of a list that are folded, by index. Every edit of the list moves
// the indices with the rows they name, so a fold stays on its command.
class FoldState {
 public:
  bool isFolded(size_t row) const { return rows_.count(row) != 0; }
  void fold(size_t row) { rows_.insert(row); }
  void unfold(size_t row) { rows_.erase(row); }
  void toggle(size_t row);
  void clear() { rows_.clear(); }
  const std::set<size_t>& rows() const { return rows_; }

  // A row inserted before `row`: it and those after move down one.
  void inserted(size_t row);
  // The row at `row` removed: its fold goes, those after move up one.
  void removed(size_t row);
  // The row at `from` moved to `to` (the index it has afterwards).
  void moved(size_t from, size_t to);
  // A copy of `row` inserted right after it; the copy is not folded.
  void duplicated(size_t row) { inserted(row + 1); }

  // Whether `row` is hidden inside a folded block of `list`.
  bool isHidden(std::span<const EventCommand> list, size_t row) const;

 private:
  std::set<size_t> rows_;
};

}  // namespace tavrel::rpg
