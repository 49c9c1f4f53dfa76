/*
 * Edits event command lists, which are flat rows whose block structure shows just in their codes
 * and indents. The base is finding the whole extent of a command from one of its rows: up to the
 * owning row, then down to the last row that belongs to it. Selecting, moving and reshaping build
 * on those inclusive ranges. The reshape functions leave the list alone and return replacement
 * rows with a count of the commands dropped, while inserting, removing, duplicating and swapping
 * change the vector in place, so row numbers taken earlier may no longer fit. Clipboard text is
 * checked for the same block structure before its rows are accepted.
 */
#include "rpg/command_edit.h"

#include <algorithm>
#include <limits>
#include <map>

namespace tavrel::rpg {

namespace {

// The code of the command a continuation row continues.
int64_t continuedCode(int64_t code) {
  switch (code) {
    case 401:
      return 101;
    case 405:
      return 105;
    case 408:
      return 108;
    case 655:
      return 355;
    case 605:
      return 302;
    case 505:
      return 205;
    case 509:
      return 209;
    default:
      // Callers test for >= 0, so -1 reads as "not a continuation row".
      return -1;
  }
}

// The opener of the block a branch or closing row belongs to.
int64_t openerCode(int64_t code) {
  switch (code) {
    case 402:
    case 403:
    case 404:
      return 102;
    case 411:
    case 412:
      return 111;
    case 413:
      return 112;
    case 601:
    case 602:
    case 603:
    case 604:
      return 301;
    default:
      return -1;
  }
}

// The closing row of the block `code` opens, or -1.
int64_t closingCode(int64_t code) {
  switch (code) {
    case 102:
      return 404;
    case 111:
      return 412;
    case 112:
      return 413;
    default:
      // 301 also ends here, because its branch rows and their closing 604 may be absent. extentEnd
      // treats it separately.
      return -1;
  }
}

bool isEndRow(std::span<const EventCommand> list, size_t row) {
  // A 0 row elsewhere just ends a nested list; the one in last place ends the whole list.
  return row + 1 == list.size() && list[row].code == 0;
}

// The row of the command `row` belongs to (itself when it is one).
size_t ownerRow(std::span<const EventCommand> list, size_t row) {
  const EventCommand& command = list[row];
  if (const int64_t parent = continuedCode(command.code); parent >= 0) {
    // Climbs over the equal rows above, then expects the parent directly over them. In 101, 401,
    // 401 the last row climbs to row 1 and finds its owner at row 0. Without such a parent the row
    // counts as its own owner.
    size_t i = row;
    while (i > 0 && list[i - 1].indent == command.indent && list[i - 1].code == command.code) --i;
    if (i > 0 && list[i - 1].indent == command.indent && list[i - 1].code == parent) return i - 1;
    return row;
  }
  if (const int64_t opener = openerCode(command.code); opener >= 0) {
    // Walks up at the row's own level: deeper rows are bodies of earlier branches, and a shallower
    // row means the enclosing block has been left. For 111, 0, 411, 0, 412 with the 0 rows one
    // deeper, the 412 passes the 411 and reaches the 111.
    for (size_t i = row; i-- > 0;) {
      if (list[i].indent < command.indent) break;
      if (list[i].indent > command.indent) continue;
      if (list[i].code == opener) return i;
      // Another branch or a continuation of the same block: keep going up.
      if (openerCode(list[i].code) == opener || continuedCode(list[i].code) >= 0) continue;
      // An unrelated command at this level separates the row from a possible opener, so the row is
      // treated as its own owner.
      break;
    }
  }
  return row;
}

// The last row of the command starting at `row` (not itself a branch or
// continuation row).
size_t extentEnd(std::span<const EventCommand> list, size_t row) {
  const EventCommand& command = list[row];
  const int64_t d = command.indent;
  size_t last = row;
  // Continuation rows of the same indent (a route's steps sit one deeper in
  // some hand-written files: take any continuation code of the command).
  const auto continues = [&](const EventCommand& next) {
    return continuedCode(next.code) == command.code && (next.indent == d || next.indent == d + 1);
  };
  while (last + 1 < list.size() && continues(list[last + 1])) ++last;
  // A 0 row takes in nothing, not even deeper rows that follow it.
  if (command.code == 0) return row;
  const int64_t closing = closingCode(command.code);
  if (closing >= 0) {
    // Looks for the closing row at the opener's level, passing over bodies and the block's other
    // branch rows. If none turns up, last is still at the opener or its continuation rows, and the
    // loop at the end adds just the deeper rows directly below.
    for (size_t i = last + 1; i < list.size(); ++i) {
      if (list[i].indent < d) break;
      if (list[i].indent > d) continue;
      if (list[i].code == closing) return i;
      if (openerCode(list[i].code) == command.code) continue;
      break;
    }
  } else if (command.code == 301) {
    // The battle branches follow at the same indent, closed by 604.
    size_t i = last + 1;
    // Remembers the last branch header met, so a battle without its 604 still reaches that header,
    // and the final loop then adds the header's body. With no branches at all it stays at the
    // command itself.
    size_t end = last;
    for (; i < list.size(); ++i) {
      if (list[i].indent > d) continue;
      if (list[i].indent < d || openerCode(list[i].code) != 301) break;
      end = i;
      if (list[i].code == 604) return i;
    }
    last = end;
  }
  // Whatever sits deeper right after it belongs to it as well.
  while (last + 1 < list.size() && list[last + 1].indent > d) ++last;
  return last;
}

int64_t minIndent(std::span<const EventCommand> rows) {
  int64_t least = std::numeric_limits<int64_t>::max();
  for (const EventCommand& row : rows) least = std::min(least, row.indent);
  // No rows give 0 instead of the starting maximum, so callers can subtract the result from an
  // indent.
  return rows.empty() ? 0 : least;
}

// Whether `rows` (relative indents) are whole commands one after another.
bool wholeCommands(std::span<const EventCommand> rows) {
  // Takes one top-level command per round and jumps past its extent. Requiring indent 0 and
  // refusing branch and continuation rows here also meets what extentEnd asks of its starting row.
  size_t row = 0;
  while (row < rows.size()) {
    if (rows[row].indent != 0) return false;
    if (continuedCode(rows[row].code) >= 0 || openerCode(rows[row].code) >= 0) return false;
    const size_t end = extentEnd(rows, row);
    // An opener whose closing row was not found gets an extent that ends on some other row.
    if (const int64_t closing = closingCode(rows[row].code); closing >= 0 && rows[end].code != closing)
      return false;
    // Every branch and closing row inside has its opener inside too.
    for (size_t i = row + 1; i <= end; ++i) {
      const int64_t opener = openerCode(rows[i].code);
      const size_t owner = ownerRow(rows, i);
      // An owner equal to the row itself means no opener was found; one before `row` lies in an
      // earlier command.
      if (opener >= 0 && (owner == i || owner < row)) return false;
      // Nested openers are held to the same rule as the outer one: their extent has to end on
      // their own closing row.
      if (closingCode(rows[i].code) >= 0 && rows[extentEnd(rows, i)].code != closingCode(rows[i].code))
        return false;
    }
    row = end + 1;
  }
  return true;
}

}  // namespace

bool isContinuationCode(int64_t code) {
  return continuedCode(code) >= 0;
}
bool isBranchCode(int64_t code) {
  return openerCode(code) >= 0;
}

RowRange commandExtent(std::span<const EventCommand> list, size_t row) {
  // An inclusive range cannot be empty, so a row past the end comes back as a range of itself.
  // Callers have to check the bounds on their own.
  if (row >= list.size()) return {row, row};
  const size_t first = ownerRow(list, row);
  // The owner's extent can stop short of the row asked about. In 301, 604, 601 at one level, row 2
  // belongs to row 0, whose extent ends at row 1. Taking the larger value keeps the asked row
  // inside the range.
  return {first, std::max(extentEnd(list, first), row)};
}

// Grows the chosen rows to whole commands and returns ranges that are sorted and apart from each
// other, the form removeRows needs. Choosing a block and a command inside it gives one range, so
// nothing is copied or counted twice.
std::vector<RowRange> selectionRanges(std::span<const EventCommand> list, std::span<const size_t> rows) {
  std::vector<RowRange> grown;
  for (size_t row : rows) {
    if (row >= list.size() || isEndRow(list, row)) continue;
    if (list[row].code == 0) continue;
    RowRange range = commandExtent(list, row);
    // Happens when the list's end row sits deeper than the command. The range cannot become empty,
    // since it starts at a row whose code is not 0.
    if (isEndRow(list, range.last)) --range.last;
    grown.push_back(range);
  }
  std::sort(grown.begin(), grown.end(),
            [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
  std::vector<RowRange> joined;
  for (const RowRange& range : grown) {
    // The + 1 joins ranges that merely touch: {0, 1} and {2, 4} become {0, 4}.
    if (!joined.empty() && range.first <= joined.back().last + 1)
      joined.back().last = std::max(joined.back().last, range.last);
    else
      joined.push_back(range);
  }
  return joined;
}

// Counts commands as a user sees them, not rows: 102, 402, 0, 404 is one command, plus whatever
// stands inside the branch. Overlapping ranges would be counted twice.
size_t commandCount(std::span<const EventCommand> list, std::span<const RowRange> ranges) {
  size_t count = 0;
  for (const RowRange& range : ranges)
    for (size_t i = range.first; i <= range.last && i < list.size(); ++i)
      count += list[i].code != 0 && !isBranchCode(list[i].code) && !isContinuationCode(list[i].code);
  return count;
}

// Builds a command together with the rows its block needs, so the result can be inserted as it
// stands. Parameters that are not an array are replaced by an empty one, and the parts derived
// from them are left out.
std::vector<EventCommand> newCommandRows(int64_t code, const Json& parameters, Engine engine, int64_t indent,
                                         const NewCommandOptions& options) {
  std::vector<EventCommand> rows;
  const auto add = [&](int64_t rowCode, int64_t rowIndent, Json rowParameters) {
    rows.push_back({rowIndent, rowCode, std::move(rowParameters)});
  };
  // Ends a branch body with a 0 row one level deeper, which also gives an otherwise empty branch a
  // row inside it.
  const auto empty = [&] { add(0, indent + 1, Json::array()); };
  add(code, indent, parameters.is_array() ? parameters : Json::array());
  // Gives a pointer into the caller's parameters, or null when there is no such position, so each
  // case tests before reading.
  const auto param = [&](size_t i) -> const Json* {
    return parameters.is_array() && i < parameters.size() ? &parameters[i] : nullptr;
  };
  switch (code) {
    case 101:
      // XP keeps the first line in the command itself; VX and VX Ace write
      // the setup and the text lines after it.
      if (engine != Engine::Xp) add(401, indent, Json::array({"Hello!"}));
      break;
    case 105:
      if (engine != Engine::Xp) add(405, indent, Json::array({""}));
      break;
    case 302:
      // A continuation value that is not an array still gets its row, with empty parameters.
      for (const Json& good : options.continuation) add(605, indent, good.is_array() ? good : Json::array());
      break;
    case 102: {
      const Json* choices = param(0);
      const Json* cancel = param(1);
      const size_t count = choices && choices->is_array() ? choices->size() : 0;
      // On VX Ace, choices Yes and No with cancel value 3 give eight rows: the 102, two 402 rows
      // with a 0 row after each, a 403 with its 0 row, and the 404. Another cancel value leaves
      // out the 403 pair.
      for (size_t i = 0; i < count; ++i) {
        add(402, indent, Json::array({static_cast<int64_t>(i), (*choices)[i]}));
        empty();
      }
      // Cancel as its own branch: VX Ace counts choices + 1, the others 5.
      const int64_t branch = engine == Engine::VxAce ? static_cast<int64_t>(count) + 1 : 5;
      if (cancel && cancel->is_number_integer() && cancel->get<int64_t>() == branch) {
        add(403, indent, Json::array());
        empty();
      }
      add(404, indent, Json::array());
      break;
    }
    case 111:
      // Else is no parameter: it is there when its row is.
      empty();
      if (options.elseBranch) {
        add(411, indent, Json::array());
        empty();
      }
      add(412, indent, Json::array());
      break;
    case 112:
      empty();
      add(413, indent, Json::array());
      break;
    case 301: {
      // XP: troop, can escape, can lose; VX and VX Ace name the troop
      // through a designation first.
      const size_t flags = engine == Engine::Xp ? 1 : 2;
      const Json* escape = param(flags);
      const Json* lose = param(flags + 1);
      const bool canEscape = escape && escape->is_boolean() && escape->get<bool>();
      const bool canLose = lose && lose->is_boolean() && lose->get<bool>();
      // The 601 branch comes with either flag. With neither, the command is a single row without a
      // 604.
      if (canEscape || canLose) {
        add(601, indent, Json::array());
        empty();
        if (canEscape) {
          add(602, indent, Json::array());
          empty();
        }
        if (canLose) {
          add(603, indent, Json::array());
          empty();
        }
        add(604, indent, Json::array());
      }
      break;
    }
    default:
      break;
  }
  // The route code depends on the engine at run time, so it cannot be a case of the switch above.
  if (code == setMoveRouteCode(engine)) {
    // A route's steps follow it, one row each, as the engines' editors list
    // them (the closing step has none).
    const Json* route = param(1);
    const Json* steps = route && route->is_object() && route->contains("list") ? &(*route)["list"] : nullptr;
    if (steps && steps->is_array())
      for (size_t i = 0; i < steps->size(); ++i) {
        const Json& step = (*steps)[i];
        // The object test has to come before value(), which throws on other types. A step without
        // a code falls back to -1 and so is not taken for the closing one. Steps with codes 1, 1,
        // 0 give two rows.
        const bool closing = i + 1 == steps->size() && step.is_object() && step.value("code", Json(-1)) == 0;
        if (!closing) add(moveRouteStepCode(engine), indent, Json::array({step}));
      }
  }
  return rows;
}

// Builds the rows that replace the whole extent of the choice command at `row`, carrying existing
// branch bodies over. Branches are matched by choice number, not by text, so a renamed choice
// keeps its body. A block of unexpected shape gives nullopt, because rebuilding it could lose
// rows.
std::optional<ReshapedBlock> reshapeChoices(std::span<const EventCommand> list, size_t row,
                                            const Json& parameters, Engine engine) {
  if (row >= list.size() || list[row].code != 102 || !parameters.is_array() || parameters.empty() ||
      !parameters[0].is_array())
    return std::nullopt;
  const RowRange block = commandExtent(list, row);
  const int64_t indent = list[row].indent;
  // The branches as they are: each header row with the rows inside it.
  struct Branch {
    size_t header;
    RowRange body;  // empty when first > last
  };
  std::map<int64_t, Branch> whens;
  std::optional<Branch> cancelBranch;
  std::optional<size_t> end;
  for (size_t i = row + 1; i <= block.last; ++i) {
    const EventCommand& header = list[i];
    // The loop steps from header to header, since i jumps past each body. A deeper row met here
    // has no header above it, and the block is refused.
    if (header.indent != indent) return std::nullopt;
    size_t last = i;
    while (last + 1 <= block.last && list[last + 1].indent > indent) ++last;
    // For a header with nothing under it last equals i, so the body starts one past its end and
    // loops over it do nothing.
    const Branch branch{i, {i + 1, last}};
    if (header.code == 402) {
      const Json& p = header.parameters;
      // A repeated choice number is refused, as one of the two bodies would have no place in the
      // result.
      if (!p.is_array() || p.empty() || !p[0].is_number_integer() || whens.count(p[0].get<int64_t>()))
        return std::nullopt;
      whens.emplace(p[0].get<int64_t>(), branch);
    } else if (header.code == 403 && !cancelBranch) {
      cancelBranch = branch;
    } else if (header.code == 404 && i == block.last) {
      end = i;
    } else {
      return std::nullopt;
    }
    i = last;
  }
  if (!end) return std::nullopt;
  const Json& choices = parameters[0];
  const size_t count = choices.size();
  // Has to agree with the cancel value newCommandRows uses. It follows the new number of choices,
  // so on VX Ace going from two choices to three moves it from 3 to 4.
  const int64_t cancelNumber = engine == Engine::VxAce ? static_cast<int64_t>(count) + 1 : 5;
  const bool cancelled = parameters.size() > 1 && parameters[1].is_number_integer() &&
                         parameters[1].get<int64_t>() == cancelNumber;
  ReshapedBlock out;
  out.rows.push_back({indent, 102, parameters});
  const auto keep = [&](const Branch& branch) {
    for (size_t i = branch.body.first; i <= branch.body.last; ++i) out.rows.push_back(list[i]);
  };
  for (size_t k = 0; k < count; ++k) {
    const auto found = whens.find(static_cast<int64_t>(k));
    // A choice number with no branch yet gets a fresh header and an empty body.
    if (found == whens.end()) {
      out.rows.push_back({indent, 402, Json::array({static_cast<int64_t>(k), choices[k]})});
      out.rows.push_back({indent + 1, 0, Json::array()});
      continue;
    }
    EventCommand header = list[found->second.header];
    // Replaces just the text; the header's number and further parameters stay as they were.
    if (header.parameters.size() > 1) header.parameters[1] = choices[k];
    out.rows.push_back(std::move(header));
    keep(found->second);
    // What is left in the map after the loop are the dropped choices. Going from three choices to
    // two leaves number 2.
    whens.erase(found);
  }
  if (cancelled) {
    if (cancelBranch) {
      out.rows.push_back(list[cancelBranch->header]);
      keep(*cancelBranch);
    } else {
      out.rows.push_back({indent, 403, Json::array()});
      out.rows.push_back({indent + 1, 0, Json::array()});
    }
  }
  // The old closing row is reused with whatever parameters it had.
  out.rows.push_back(list[*end]);
  // What goes: the branches of choices no longer there, and the cancel
  // branch when cancelling no longer has one.
  std::vector<RowRange> gone;
  for (const auto& [choice, branch] : whens)
    if (branch.body.first <= branch.body.last) gone.push_back(branch.body);
  if (cancelBranch && !cancelled && cancelBranch->body.first <= cancelBranch->body.last)
    gone.push_back(cancelBranch->body);
  // The headers are not in these ranges and would not count as commands anyway. A caller can use
  // the count to tell how much content the change would discard.
  out.removed = commandCount(list, gone);
  return out;
}

namespace {

// The Else and End Branch rows of the Conditional Branch at `row`, when its
// block is of the engines' shape: nothing at its level between them but
// those two.
struct BranchRows {
  std::optional<size_t> otherwise;
  // 0 stands for "not found": the search starts below the opener, so row 0 cannot be the closing
  // row.
  size_t end = 0;
};
std::optional<BranchRows> branchRows(std::span<const EventCommand> list, size_t row) {
  if (row >= list.size() || list[row].code != 111) return std::nullopt;
  const RowRange block = commandExtent(list, row);
  const int64_t indent = list[row].indent;
  BranchRows out;
  for (size_t i = row + 1; i <= block.last; ++i) {
    if (list[i].indent > indent) continue;
    if (list[i].indent < indent) return std::nullopt;
    // Accepts one Else, and not in the block's last row, because the closing row has to follow it.
    if (list[i].code == 411 && !out.otherwise && i < block.last) {
      out.otherwise = i;
    } else if (list[i].code == 412 && i == block.last) {
      out.end = i;
    } else {
      return std::nullopt;
    }
  }
  if (out.end == 0) return std::nullopt;
  return out;
}

}  // namespace

// Does for battles what reshapeChoices does for choices: bodies are kept by branch code and the
// replacement rows are returned. Headers are written anew, in the order 601, 602, 603, whatever
// order the old block had.
std::optional<ReshapedBlock> reshapeBattle(std::span<const EventCommand> list, size_t row,
                                           const Json& parameters, Engine engine) {
  if (row >= list.size() || list[row].code != 301 || !parameters.is_array()) return std::nullopt;
  const RowRange block = commandExtent(list, row);
  const int64_t indent = list[row].indent;
  // The branches there are: header row, then the rows inside it.
  std::map<int64_t, RowRange> bodies;
  std::optional<size_t> end;
  for (size_t i = row + 1; i <= block.last; ++i) {
    const int64_t code = list[i].code;
    if (list[i].indent != indent) return std::nullopt;
    size_t last = i;
    while (last + 1 <= block.last && list[last + 1].indent > indent) ++last;
    // Each branch code may occur once; a second one makes the block unreadable for this purpose.
    if (code >= 601 && code <= 603 && !bodies.count(code) && !end) {
      bodies.emplace(code, RowRange{i + 1, last});
    } else if (code == 604 && i == block.last) {
      end = i;
    } else {
      return std::nullopt;
    }
    i = last;
  }
  // A battle with no branches and no 604 is a valid plain command, while branches without a
  // closing row are not.
  if (!bodies.empty() && !end) return std::nullopt;
  const size_t flags = engine == Engine::Xp ? 1 : 2;
  // As the game reads them: anything but nothing and false is on.
  const auto flag = [&](size_t i) {
    return i < parameters.size() && !parameters[i].is_null() &&
           !(parameters[i].is_boolean() && !parameters[i].get<bool>());
  };
  const bool escape = flag(flags), lose = flag(flags + 1);
  ReshapedBlock out;
  out.rows.push_back({indent, 301, parameters});
  std::vector<RowRange> gone;
  // Writes one branch if wanted, with its old body or an empty one. An unwanted branch that had a
  // body is noted in `gone` for the count.
  const auto branch = [&](int64_t code, bool wanted) {
    const auto found = bodies.find(code);
    if (!wanted) {
      if (found != bodies.end() && found->second.first <= found->second.last) gone.push_back(found->second);
      return;
    }
    out.rows.push_back({indent, code, Json::array()});
    if (found == bodies.end()) {
      out.rows.push_back({indent + 1, 0, Json::array()});
      return;
    }
    for (size_t i = found->second.first; i <= found->second.last; ++i) out.rows.push_back(list[i]);
  };
  const bool branches = escape || lose;
  // The 601 branch exists as long as either flag is on. With escape on and lose off the rows are
  // 301, 601, 602, 604 plus bodies; turning both off drops the 601 body too.
  branch(601, branches);
  branch(602, escape);
  branch(603, lose);
  // A battle that had no branches before has no closing row to reuse, so one is made.
  if (branches) out.rows.push_back(end ? list[*end] : EventCommand{indent, 604, Json::array()});
  out.removed = commandCount(list, gone);
  return out;
}

bool hasElseBranch(std::span<const EventCommand> list, size_t row) {
  const auto rows = branchRows(list, row);
  // Also false when the row is no 111 or its block has an unexpected shape.
  return rows && rows->otherwise;
}

// Returns the block with new parameters and with or without its Else, keeping the first body in
// either case. An Else that is already there is copied whole, so asking for it again changes
// nothing in it.
std::optional<ReshapedBlock> reshapeElse(std::span<const EventCommand> list, size_t row,
                                         const Json& parameters, bool elseBranch) {
  const auto rows = branchRows(list, row);
  if (!rows) return std::nullopt;
  const int64_t indent = list[row].indent;
  ReshapedBlock out;
  out.rows.push_back({indent, 111, parameters});
  // The first body ends before the Else when there is one, and before the closing row otherwise.
  const size_t thenEnd = rows->otherwise ? *rows->otherwise : rows->end;
  for (size_t i = row + 1; i < thenEnd; ++i) out.rows.push_back(list[i]);
  if (elseBranch) {
    if (rows->otherwise) {
      for (size_t i = *rows->otherwise; i < rows->end; ++i) out.rows.push_back(list[i]);
    } else {
      out.rows.push_back({indent, 411, Json::array()});
      out.rows.push_back({indent + 1, 0, Json::array()});
    }
  } else if (rows->otherwise) {
    // Runs from the Else header to the row before the 412. With the Else at row 3 and the end at
    // row 6 it is {3, 5}; the header and 0 rows in it do not add to the count.
    const RowRange gone{*rows->otherwise, rows->end - 1};
    out.removed = commandCount(list, std::span<const RowRange>(&gone, 1));
  }
  out.rows.push_back(list[rows->end]);
  return out;
}

// Says where rows dropped at `row` go: in front of it, at the indent they should take. A row past
// the end means the last row, so new rows land before the end command.
InsertPlace insertPlace(std::span<const EventCommand> list, size_t row) {
  if (list.empty()) return {0, 0};
  row = std::min(row, list.size() - 1);
  // Inserting between a command and its continuation rows would cut them apart, so the place moves
  // up to the owner.
  if (isContinuationCode(list[row].code)) row = ownerRow(list, row);
  const EventCommand& at = list[row];
  // At the branch row's own indent the new rows would stand between the branches, and extentEnd
  // would stop there without reaching the closing row. One level deeper keeps them inside the
  // block.
  if (isBranchCode(at.code)) return {row, at.indent + 1};
  return {row, at.indent};
}

RowRange insertRows(std::vector<EventCommand>& list, const InsertPlace& place,
                    std::vector<EventCommand> rows) {
  // Moves all rows by the same amount, so their nesting relative to each other is kept: indents 2,
  // 3, 2 placed at indent 1 become 1, 2, 1.
  const int64_t shift = place.indent - minIndent(rows);
  for (EventCommand& row : rows) row.indent += shift;
  const size_t at = std::min(place.index, list.size());
  const size_t count = rows.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(rows.begin()),
              std::make_move_iterator(rows.end()));
  // With no rows this is still {at, at}, which looks the same as one inserted row.
  return {at, count == 0 ? at : at + count - 1};
}

// Indents are copied unchanged; insertRows or commandsToClipboard adjusts them later.
std::vector<EventCommand> copyRows(std::span<const EventCommand> list, std::span<const RowRange> ranges) {
  std::vector<EventCommand> rows;
  for (const RowRange& range : ranges)
    for (size_t i = range.first; i <= range.last && i < list.size(); ++i) rows.push_back(list[i]);
  return rows;
}

size_t removeRows(std::vector<EventCommand>& list, std::span<const RowRange> ranges) {
  size_t removed = 0;
  // Erases from the back so the earlier ranges keep their row numbers. This needs ranges in
  // ascending order without overlap, as selectionRanges returns them.
  for (size_t k = ranges.size(); k-- > 0;) {
    const RowRange& range = ranges[k];
    if (range.first >= list.size()) continue;
    // The end command stays.
    size_t last = std::min(range.last, list.size() - 1);
    // A range of nothing but the end row is skipped, and a longer one is cut short by a row. In a
    // list of five rows, {3, 4} removes row 3 alone and counts 1.
    if (isEndRow(list, last)) {
      if (last == range.first) continue;
      --last;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(range.first),
               list.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    removed += last - range.first + 1;
  }
  return removed;
}

RowRange duplicateRows(std::vector<EventCommand>& list, const RowRange& range) {
  // The rows are copied out first because a vector cannot insert a range of its own elements. The
  // range has to lie within the list; it is not checked here.
  std::vector<EventCommand> copy(list.begin() + static_cast<std::ptrdiff_t>(range.first),
                                 list.begin() + static_cast<std::ptrdiff_t>(range.last) + 1);
  const size_t at = range.last + 1;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
  return {at, at + copy.size() - 1};
}

namespace {

// Whether the row starts an ordinary command (something a move can pass).
bool isCommandStart(std::span<const EventCommand> list, size_t row) {
  return row < list.size() && list[row].code != 0 && !isBranchCode(list[row].code) &&
         !isContinuationCode(list[row].code);
}

}  // namespace

// Gives the command above that the range can trade places with, or nullopt at the start of its
// list or branch.
std::optional<RowRange> moveUpTarget(std::span<const EventCommand> list, const RowRange& range) {
  if (range.first == 0 || range.first >= list.size()) return std::nullopt;
  const int64_t indent = list[range.first].indent;
  const RowRange before = commandExtent(list, range.first - 1);
  // For the first command in a branch, the row above is the branch header, whose block reaches
  // past the range. The extent then does not end right before it, and the move is refused.
  if (before.last + 1 != range.first || !isCommandStart(list, before.first)) return std::nullopt;
  if (list[before.first].indent != indent) return std::nullopt;
  return before;
}

std::optional<RowRange> moveDownTarget(std::span<const EventCommand> list, const RowRange& range) {
  const size_t next = range.last + 1;
  // A 0 row or a branch row here means the range is the last command at its level.
  if (next >= list.size() || !isCommandStart(list, next)) return std::nullopt;
  if (list[next].indent != list[range.first].indent) return std::nullopt;
  return commandExtent(list, next);
}

// Trades two touching ranges with a single rotation and returns where `range` ended up. With range
// {0, 0} and neighbour {1, 3}, the neighbour moves to the front and the result is {3, 3}.
RowRange swapWith(std::vector<EventCommand>& list, const RowRange& range, const RowRange& neighbour) {
  const bool up = neighbour.first < range.first;
  const size_t first = up ? neighbour.first : range.first;
  const size_t last = up ? range.last : neighbour.last;
  const size_t middle = up ? range.first : neighbour.first;
  std::rotate(list.begin() + static_cast<std::ptrdiff_t>(first),
              list.begin() + static_cast<std::ptrdiff_t>(middle),
              list.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  if (up) return {first, first + range.count() - 1};
  return {first + neighbour.count(), last};
}

std::optional<RowRange> moveRowsTo(std::vector<EventCommand>& list, std::span<const RowRange> ranges,
                                   size_t row) {
  if (ranges.empty() || list.empty()) return std::nullopt;
  // The place is worked out while the row numbers still fit the list, and corrected after the
  // removal.
  InsertPlace place = insertPlace(list, row);
  for (const RowRange& range : ranges)
    if (place.index > range.first && place.index <= range.last) return std::nullopt;
  std::vector<EventCommand> rows = copyRows(list, ranges);
  size_t before = 0;
  for (const RowRange& range : ranges)
    if (range.last < place.index) before += range.count();
  removeRows(list, ranges);
  // Rows taken out ahead of the target shift it up: moving {1, 2} to index 5 makes the place 3.
  place.index -= before;
  return insertRows(list, place, std::move(rows));
}

std::string commandsToClipboard(std::span<const EventCommand> rows, Engine engine) {
  Json commands = Json::array();
  const int64_t base = minIndent(rows);
  // Iterates by value, so lowering the indents does not touch the caller's rows.
  for (EventCommand row : rows) {
    row.indent -= base;
    commands.push_back(eventCommandToJson(row));
  }
  Json out = Json::object();
  out["format"] = kClipboardFormat;
  out["engine"] = engineName(engine);
  out["commands"] = std::move(commands);
  // With the replace handler, invalid UTF-8 in a string is substituted; the default handler would
  // throw.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads back what commandsToClipboard writes. The rows returned have indents relative to their
// shallowest row, ready for insertRows to shift.
Result<std::vector<EventCommand>> commandsFromClipboard(std::string_view text, Engine engine,
                                                        size_t maxRows) {
  // No command list the engines write comes near these.
  constexpr size_t kMaxText = 64u << 20;
  constexpr size_t kMaxDepth = 64;
  if (text.size() > kMaxText) return fail("too much text");
  // Nesting is checked on the text first: the parser itself must not be
  // handed a value deep enough to exhaust the stack.
  size_t open = 0;
  // Brackets inside strings are text and do not count. The escape flag keeps a \" from ending the
  // string too early.
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      if (++open > kMaxDepth) return fail("values nested too deeply");
    } else if ((ch == ']' || ch == '}') && open > 0) {
      // The kind of bracket is not compared; mismatched pairs are left for the parser to reject.
      --open;
    }
  }
  // With exceptions off, malformed text comes back as a discarded value.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("not event commands");
  const auto format = parsed.find("format");
  if (format == parsed.end() || !format->is_string() || format->get<std::string>() != kClipboardFormat)
    return fail("not event commands");
  const auto source = parsed.find("engine");
  // The same code can lay out its parameters differently in another engine, as 301 does, so the
  // rows are not carried across.
  if (source == parsed.end() || !source->is_string() || source->get<std::string>() != engineName(engine))
    return fail("commands of another engine");
  const auto commands = parsed.find("commands");
  if (commands == parsed.end() || !commands->is_array() || commands->empty()) return fail("no commands");
  if (commands->size() > maxRows) return fail("too many commands");
  std::vector<EventCommand> rows;
  rows.reserve(commands->size());
  for (const Json& value : *commands) {
    if (!value.is_object()) return fail("a command that is not a mapping");
    const auto code = value.find("c");
    const auto indent = value.find("i");
    const auto parameters = value.find("p");
    if (code == value.end() || !code->is_number_integer() || indent == value.end() ||
        !indent->is_number_integer() || parameters == value.end() || !parameters->is_array())
      return fail("a command without its code, indent or parameters");
    const int64_t c = code->get<int64_t>();
    const int64_t i = indent->get<int64_t>();
    // Also catches unsigned numbers too big for int64_t, which turn negative in the conversion.
    // The small limit on indents keeps later additions to them from overflowing.
    if (c < 0 || c > 999 || i < 0 || i > 1000) return fail("a command out of range");
    rows.push_back({i, c, *parameters});
  }
  const int64_t base = minIndent(rows);
  for (EventCommand& row : rows) row.indent -= base;
  // Depth never jumps by more than one level from one row to the next.
  for (size_t k = 1; k < rows.size(); ++k)
    if (rows[k].indent > rows[k - 1].indent + 1) return fail("rows that are not whole commands");
  // Comes after the indents are made relative, because it expects commands to start at level 0. A
  // lone 401 or 404 fails, as does a 102 without its 404.
  if (!wholeCommands(rows)) return fail("rows that are not whole commands");
  return rows;
}

}  // namespace tavrel::rpg
