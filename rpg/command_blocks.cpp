#include "rpg/command_blocks.h"

#include "rpg/command_catalogue.h"

namespace tavrel::rpg {

namespace {

// The first command after `index` with `code` at `indent`, stopping at a
// command shallower than the block (the block has ended without it).
std::optional<size_t> closing(std::span<const EventCommand> list, size_t index, int64_t code,
                              int64_t indent) {
  for (size_t i = index + 1; i < list.size(); ++i) {
    if (list[i].indent < indent) return std::nullopt;
    if (list[i].indent == indent && list[i].code == code) return i;
  }
  return std::nullopt;
}

std::optional<size_t> deeperRun(std::span<const EventCommand> list, size_t index) {
  const int64_t indent = list[index].indent;
  size_t last = index;
  while (last + 1 < list.size() && list[last + 1].indent > indent) ++last;
  if (last == index) return std::nullopt;
  return last;
}

}  // namespace

std::optional<size_t> blockEnd(std::span<const EventCommand> list, size_t index) {
  if (index >= list.size()) return std::nullopt;
  const EventCommand& command = list[index];
  const int64_t d = command.indent;
  std::optional<size_t> end;
  switch (command.code) {
    case 0:
      return std::nullopt;
    case 111:
    case 411:
      end = closing(list, index, 412, d);
      break;
    case 112:
      end = closing(list, index, 413, d);
      break;
    case 102:
      end = closing(list, index, 404, d);
      break;
    case 402:
    case 403: {
      // Up to the command before the next branch of the same choice, or its
      // end; the block stops at the first command of this indent that is
      // none of them (a choice whose End Choice is missing).
      for (size_t i = index + 1; i < list.size(); ++i) {
        if (list[i].indent > d) continue;
        if (list[i].indent == d && (list[i].code == 402 || list[i].code == 403 || list[i].code == 404)) {
          if (i - 1 == index) return std::nullopt;
          return i - 1;
        }
        break;
      }
      break;
    }
    default:
      break;
  }
  if (end) return end;
  return deeperRun(list, index);
}

size_t foldedCount(std::span<const EventCommand> list, size_t start, size_t end) {
  size_t count = 0;
  for (size_t i = start + 1; i <= end && i < list.size(); ++i)
    if (list[i].code != 0 && !isClosingCode(list[i].code)) ++count;
  return count;
}

std::string foldedLabel(size_t count, const TextLookup& text) {
  // The catalogue's plural forms: key_one for one, key_other for the rest.
  const char* key = count == 1 ? "commands.folded_one" : "commands.folded_other";
  const std::string number = std::to_string(count);
  if (text) {
    std::string label = text(key, {{"count", number}});
    if (label != key) return label;
  }
  return count == 1 ? "+1 command" : "+" + number + " commands";
}

void FoldState::toggle(size_t row) {
  if (!rows_.erase(row)) rows_.insert(row);
}

void FoldState::inserted(size_t row) {
  std::set<size_t> next;
  for (size_t r : rows_) next.insert(r >= row ? r + 1 : r);
  rows_.swap(next);
}

void FoldState::removed(size_t row) {
  std::set<size_t> next;
  for (size_t r : rows_) {
    if (r == row) continue;
    next.insert(r > row ? r - 1 : r);
  }
  rows_.swap(next);
}

void FoldState::moved(size_t from, size_t to) {
  if (from == to) return;
  const bool wasFolded = isFolded(from);
  removed(from);
  inserted(to);
  if (wasFolded) rows_.insert(to);
}

bool FoldState::isHidden(std::span<const EventCommand> list, size_t row) const {
  for (size_t start : rows_) {
    if (start >= row) break;
    std::optional<size_t> end = blockEnd(list, start);
    if (end && row <= *end) return true;
  }
  return false;
}

}  // namespace tavrel::rpg
