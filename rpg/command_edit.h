#pragma once
// Block-aware edits of a command list, as the engines' editors make them: a
// command goes in with the rows that continue and close it, a selection
// grows to whole commands (a block opener brings its block, a closing or
// branch row brings its opener's), and copied commands travel as JSON that
// is checked like any other hostile input before it is pasted.
//
// Every list here ends with the end command (ensureEndCommand); no edit
// removes it or moves anything after it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rpg/event_command.h"
#include "rpg/schema.h"

namespace tavrel::rpg {

// First and last row (inclusive) of one command with everything that
// belongs to it.
struct RowRange {
  size_t first = 0;
  size_t last = 0;
  size_t count() const { return last - first + 1; }
  bool operator==(const RowRange&) const = default;
};

// Rows that only continue the command before them (text lines, comment and
// script lines, route steps).
bool isContinuationCode(int64_t code);
// Rows that open a branch of a block or close it (When, Else, End Branch,
// If Win, …): never edited or removed on their own.
bool isBranchCode(int64_t code);

// The command the row at `row` belongs to, with its continuation rows and,
// for a block opener, everything up to its closing row. An empty row or the
// end command is a range of its own.
RowRange commandExtent(std::span<const EventCommand> list, size_t row);

// The rows a selection acts on: every selected row grown to its command's
// extent, overlapping and touching ranges joined, sorted. Empty rows alone
// and the end command are left out: there is nothing to edit there.
std::vector<RowRange> selectionRanges(std::span<const EventCommand> list, std::span<const size_t> rows);
// How many commands the ranges hold, as a confirmation counts them (empty
// rows not counted).
size_t commandCount(std::span<const EventCommand> list, std::span<const RowRange> ranges);

// A new command of `code` with `parameters` at `indent`, followed by the
// rows the engine's editor writes with it: its text line, the empty row and
// closing row of a block, a row per choice, the battle branches.
struct NewCommandOptions {
  bool elseBranch = false;  // Conditional Branch: with its Else branch
  // The parameters of the rows that continue the command (a shop's goods
  // after the first).
  std::vector<Json> continuation = {};
};
std::vector<EventCommand> newCommandRows(int64_t code, const Json& parameters, Engine engine, int64_t indent,
                                         const NewCommandOptions& options = {});

// A Show Choices block given new parameters: a When branch per choice (a
// branch that stays keeps its commands and takes its choice's new text, a
// new one gets an empty row), the cancel branch when cancelling has a
// branch of its own, and the closing row. `removed` counts the commands
// held by the branches that go. None when `row` is no Show Choices whose
// block has the engines' shape.
struct ReshapedBlock {
  std::vector<EventCommand> rows;
  size_t removed = 0;
};
std::optional<ReshapedBlock> reshapeChoices(std::span<const EventCommand> list, size_t row,
                                            const Json& parameters, Engine engine);

// A Conditional Branch given new parameters with its Else branch on or off:
// an Else that comes gets an empty row before End Branch; one that goes
// counts its commands in `removed`. None when `row` is no Conditional
// Branch whose block has the engines' shape.
std::optional<ReshapedBlock> reshapeElse(std::span<const EventCommand> list, size_t row,
                                         const Json& parameters, bool elseBranch);
// A Battle Processing given new parameters: its outcome branches (If Win,
// If Escape when it can escape, If Lose when it continues when lost) as the
// flags now say, each kept with its commands or new with an empty row; no
// branches at all when neither flag is set. None when `row` is no battle
// whose block has the engines' shape.
std::optional<ReshapedBlock> reshapeBattle(std::span<const EventCommand> list, size_t row,
                                           const Json& parameters, Engine engine);
// Whether the Conditional Branch at `row` has its Else branch.
bool hasElseBranch(std::span<const EventCommand> list, size_t row);

// Where rows inserted "above `row`" go, and at which indent: above a
// continuation row they go above its command; above a branch or closing
// row they go inside the branch that ends there.
struct InsertPlace {
  size_t index = 0;
  int64_t indent = 0;
};
InsertPlace insertPlace(std::span<const EventCommand> list, size_t row);

// Inserts `rows` at `place`, shifted so that the shallowest of them takes
// the place's indent. Returns the range they now take.
RowRange insertRows(std::vector<EventCommand>& list, const InsertPlace& place,
                    std::vector<EventCommand> rows);
// The rows of `ranges`, in order.
std::vector<EventCommand> copyRows(std::span<const EventCommand> list, std::span<const RowRange> ranges);
// Removes the rows of `ranges`; returns how many rows went.
size_t removeRows(std::vector<EventCommand>& list, std::span<const RowRange> ranges);
// Inserts a copy of `range` right after it; returns the copy's range.
RowRange duplicateRows(std::vector<EventCommand>& list, const RowRange& range);

// Moving one command (with its block) past its neighbour at the same level:
// none when there is no such neighbour (the first or last command of its
// block, or of the list).
std::optional<RowRange> moveUpTarget(std::span<const EventCommand> list, const RowRange& range);
std::optional<RowRange> moveDownTarget(std::span<const EventCommand> list, const RowRange& range);
// Swaps `range` with the neighbour the targets above name; returns its new range.
RowRange swapWith(std::vector<EventCommand>& list, const RowRange& range, const RowRange& neighbour);
// Moves `ranges` so that they go above `row` (as insertPlace says, at its
// indent), keeping their order. Refused (none, nothing changed) when `row`
// lies inside one of them.
std::optional<RowRange> moveRowsTo(std::vector<EventCommand>& list, std::span<const RowRange> ranges,
                                   size_t row);

// The clipboard form of copied rows: {"format": "tavrel-commands",
// "engine": "vxace", "commands": [{"i": …, "c": …, "p": […]}, …]}.
inline constexpr std::string_view kClipboardFormat = "tavrel-commands";
std::string commandsToClipboard(std::span<const EventCommand> rows, Engine engine);
// The rows of a clipboard text, with their indents made relative (the
// shallowest at 0). Refused with a message when it is not that form, was
// copied from another engine, holds more than `maxRows` rows, a command of
// an unusable shape, or rows that are not whole commands (a closing row
// without its opener, a block without its closing row).
Result<std::vector<EventCommand>> commandsFromClipboard(std::string_view text, Engine engine,
                                                        size_t maxRows = 100000);

}  // namespace tavrel::rpg
