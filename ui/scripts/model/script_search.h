#pragma once
// Finding text in Ruby scripts: a compiled pattern (plain text or a regular
// expression, with match case and whole word), every match in one text, the
// replacement of one match or of all of them, and the search over all the
// project's scripts with the line of each hit.
//
// Bounded on purpose: a script above the size limit is not searched, a match
// count above the limit stops the search, and a regular expression that
// backtracks without end stops at the engine's step limit (or at the
// deadline) instead of holding the window. Each stop is reported, never a
// silent short result. Offsets are bytes of the UTF-8 text, as the code
// editor counts them; text that is not valid UTF-8 is searched all the same.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::ui::scripts {

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;
  bool regex = false;
};

struct SearchLimits {
  size_t maxTextBytes = size_t{16} << 20;  // a larger script is not searched
  size_t maxMatches = 10000;               // per text; more stops the search
  uint32_t matchSteps = 2'000'000;         // the regex engine's budget for one attempt
  uint32_t depthSteps = 100'000;           // its nesting budget
  // Stops a long search between two matches (steady clock); none by default.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
  const std::atomic<bool>* cancel = nullptr;  // set by the owner to abandon the search
};

// Why a search ended.
enum class SearchStop {
  Complete,        // every match was found
  TooManyMatches,  // stopped at maxMatches
  TooComplex,      // the regular expression ran out of steps
  TooLarge,        // the text is above maxTextBytes: not searched
  OutOfTime,       // the deadline passed
  Cancelled,
};

struct TextMatch {
  size_t start = 0;  // byte offsets in the text
  size_t end = 0;
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

struct TextSearch {
  std::vector<TextMatch> matches;
  SearchStop stop = SearchStop::Complete;
};

class SearchPattern {
 public:
  // An empty query compiles to a pattern that matches nothing. A bad regular
  // expression fails with the engine's reason and the offset.
  static Result<SearchPattern> compile(std::string_view query, const SearchOptions& options);

  bool empty() const { return !code_; }
  const SearchOptions& options() const { return options_; }

  // Every match, in order; an empty match is skipped (as editors do), so "^"
  // or "a*" never loops.
  TextSearch findAll(std::string_view text, const SearchLimits& limits = {}) const;

  // What replaces `match` in `text`: the replacement as typed for plain text;
  // for a regular expression "$0".."$99" and "${name}" name the groups and
  // "$$" is a dollar sign. None when the text there no longer matches.
  std::optional<std::string> replacementFor(std::string_view text, TextMatch match,
                                            std::string_view replacement) const;

  // `text` with every match replaced, and how many there were. When the search
  // stops before the end (too complex, too large, out of time) nothing is
  // replaced and `stop` says why, so a replace-all never replaces only part of
  // what it says. The match count is not limited here.
  struct Replaced {
    std::string text;
    size_t count = 0;
    SearchStop stop = SearchStop::Complete;
  };
  Replaced replaceAll(std::string_view text, std::string_view replacement, SearchLimits limits = {}) const;

 private:
  struct Code;
  // Calls `found(ovector, pairs)` for each non-empty match; false from it ends the scan.
  template <class Found>
  SearchStop scan(std::string_view text, const SearchLimits& limits, Found&& found) const;
  void expand(std::string_view text, const size_t* ovector, uint32_t pairs, std::string_view replacement,
              std::string& out) const;

  std::shared_ptr<const Code> code_;
  SearchOptions options_;
};

// The start of each line (byte offsets), to turn offsets into lines.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  // 0-based line of a byte offset, and the offset where that line starts.
  size_t lineOf(size_t offset) const;
  size_t lineStart(size_t line) const { return starts_[line]; }
  size_t lineCount() const { return starts_.size(); }
  // The line's text without its line break.
  std::string_view lineText(std::string_view text, size_t line) const;

 private:
  std::vector<size_t> starts_;
};

// One script as the search reads it.
struct ScriptSource {
  std::string filename;   // "0002_Game_Actor.rb"
  std::string_view text;  // its text (the editor's, for the open script)
};

// One hit, with the line shown for it.
struct ScriptHit {
  size_t script = 0;     // index into the sources
  size_t line = 0;       // 1-based
  TextMatch match;       // in the script's text
  std::string preview;   // the line, cut to a readable length around the match
  size_t previewAt = 0;  // where the match starts in the preview
  size_t previewLength = 0;
};

struct ScriptsSearch {
  std::vector<ScriptHit> hits;  // in script order, then in text order
  size_t scriptsWithHits = 0;
  std::vector<std::string> tooLarge;       // scripts not searched for their size
  SearchStop stop = SearchStop::Complete;  // the first stop other than Complete or TooLarge
};

// Searches each script in turn; at most `maxHits` hits in all. `perScript`
// bounds each script, and its deadline and cancel flag the whole search.
ScriptsSearch searchScripts(const std::vector<ScriptSource>& scripts, const SearchPattern& pattern,
                            size_t maxHits, const SearchLimits& perScript = {});

// ASCII lower case (Ruby identifiers and keywords; other bytes stay), for the
// script list's filter.
std::string foldAscii(std::string_view text);

}  // namespace tavrel::ui::scripts
