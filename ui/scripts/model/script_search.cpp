/*
 * Searches and replaces in script texts with PCRE2, within limits on size, time and effort.
 * compile() makes the pattern, and scan() is the one loop over matches, which findAll() and
 * replaceAll() feed with their own callback. searchScripts() runs findAll() on one script after
 * another and uses LineIndex and makePreview() to turn offsets into lines for the list. Offsets
 * and lengths are in bytes throughout. A search that ends early says why through SearchStop, so
 * callers have to look at it before relying on the result.
 */
#include "ui/scripts/model/script_search.h"

// Has to stand before the include: it makes the plain pcre2_ names mean the 8-bit functions, whose
// offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>

namespace tavrel::ui::scripts {

// Owns the compiled pattern. It is held through a shared_ptr, so the code is freed once, with its
// last holder.
struct SearchPattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

namespace {

constexpr size_t kPreviewBytes = 160;  // longest line shown for a hit
constexpr size_t kPreviewBefore = 48;  // context kept before a match on a long line
// PCRE2 takes the heap limit in KiB, so this is 64 MiB.
constexpr uint32_t kHeapKiB = 64 * 1024;

// UTF-8 continuation bytes have the form 10xxxxxx. In "é", C3 A9, the second byte gives 80 under
// the mask and the first gives C0.
bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The next offset after `at` that starts a character (or the end).
size_t nextCharacter(std::string_view text, size_t at) {
  // Moves on by at least one byte, even at the end of the text, where the result is size + 1.
  // scan() needs that to leave its loop.
  ++at;
  while (at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Backs `at` up to the start of its character.
size_t characterStart(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

// The query as a pattern that matches it literally: every ASCII punctuation
// character escaped (PCRE2 takes "\" before any of them as the character itself).
std::string literalPattern(std::string_view query) {
  std::string out;
  out.reserve(query.size() * 2);
  for (char c : query) {
    const auto u = static_cast<unsigned char>(c);
    // "a.b" becomes "a\.b". Letters and digits stay bare because a backslash would give them a
    // meaning, as in "\d" or "\1", and bytes from 0x80 up because they are parts of longer
    // characters.
    if (u < 0x80 && !std::isalnum(u) && u != ' ') out += '\\';
    out += c;
  }
  return out;
}

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means there is no message for this code or it did not fit, so the bare
  // number is shown.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

// The working memory and limits of a scan. The destructor frees both, hence no copies.
struct MatchState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  MatchState(const pcre2_code* code, const SearchLimits& limits) {
    data = pcre2_match_data_create_from_pattern(code, nullptr);
    context = pcre2_match_context_create(nullptr);
    // Bounds the backtracking of a single match. Past a limit pcre2_match() returns an error,
    // which scan() reports as TooComplex.
    pcre2_set_match_limit(context, limits.matchSteps);
    pcre2_set_depth_limit(context, limits.depthSteps);
    pcre2_set_heap_limit(context, kHeapKiB);
  }
  ~MatchState() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;
};

// Sets `stop` only when it returns true. It is asked between matches and between scripts, so a
// match already running is held back only by the limits in MatchState.
bool stopRequested(const SearchLimits& limits, SearchStop& stop) {
  if (limits.cancel && limits.cancel->load(std::memory_order_relaxed)) {
    stop = SearchStop::Cancelled;
    return true;
  }
  if (limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline) {
    stop = SearchStop::OutOfTime;
    return true;
  }
  return false;
}

}  // namespace

Result<SearchPattern> SearchPattern::compile(std::string_view query, const SearchOptions& options) {
  SearchPattern out;
  out.options_ = options;
  // An empty query is no error: the pattern has no code, and scan() then completes without a
  // match.
  if (query.empty()) return out;
  std::string pattern = options.regex ? std::string(query) : literalPattern(query);
  // A word is letters, digits and "_" (in every script); the query's own ends decide nothing.
  if (options.wholeWord) pattern = "(?<!\\w)(?:" + pattern + ")(?!\\w)";
  // Invalid bytes in a text do not make the match fail as a whole, "\w" covers letters of every
  // script, and "^" and "$" work at each line.
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_MULTILINE;
  if (!options.matchCase) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                   &error, &at, nullptr);
  if (!code) {
    // The offset of the error in what the user typed (whole word adds a prefix).
    const size_t prefix = options.wholeWord ? 10 : 0;
    // The prefix is 7 bytes of lookbehind and 3 of group opening, so offset 14 becomes 4. An error
    // placed in the suffix is capped at the query's length.
    const size_t typed = at > prefix ? at - prefix : 0;
    return fail(errorText(error) + " at offset " + std::to_string(std::min(typed, query.size())));
  }
  // Compiled to machine code where the platform allows: several times faster,
  // and the step limit still holds (the interpreter serves where it does not).
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto held = std::make_shared<Code>();
  held->code = code;
  out.code_ = std::move(held);
  return out;
}

// Hands the non-empty matches to `found` from left to right, without overlaps, along with their
// group offsets. `found` returns false to refuse a match, which ends the scan as TooManyMatches.
template <class Found>
SearchStop SearchPattern::scan(std::string_view text, const SearchLimits& limits, Found&& found) const {
  if (text.size() > limits.maxTextBytes) return SearchStop::TooLarge;
  if (!code_) return SearchStop::Complete;
  MatchState state(code_->code, limits);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  SearchStop stop = SearchStop::Complete;
  size_t offset = 0;
  while (offset <= text.size()) {
    if (stopRequested(limits, stop)) return stop;
    // The whole text goes in with an offset, not a cut piece, so that "^" and lookbehinds see what
    // stands before it.
    const int rc = pcre2_match(code_->code, subject, text.size(), offset, 0, state.data, state.context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // Out of steps, depth or memory (or any other failure): the pattern is too costly here.
    if (rc < 0) return SearchStop::TooComplex;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(state.data);
    const size_t start = ov[0], end = ov[1];
    // Going on from `end` would find the same empty match forever. With "a*" on "baa", the empty
    // match at 0 moves the offset to 1, where 1 to 3 is a hit.
    if (end <= start) {
      // An empty match ("^", "a*", a lookahead) is no hit; move on by one character.
      offset = nextCharacter(text, std::max(start, offset));
      continue;
    }
    if (!found(ov, pcre2_get_ovector_count(state.data))) return SearchStop::TooManyMatches;
    offset = end;
  }
  return SearchStop::Complete;
}

TextSearch SearchPattern::findAll(std::string_view text, const SearchLimits& limits) const {
  TextSearch out;
  out.stop = scan(text, limits, [&](const size_t* ov, uint32_t) {
    // Asked only when a further match exists: with a limit of 3, exactly three matches end as
    // Complete and a fourth as TooManyMatches.
    if (out.matches.size() >= limits.maxMatches) return false;
    out.matches.push_back({ov[0], ov[1]});
    return true;
  });
  return out;
}

// Appends the replacement for one match to `out`. `ov` must come from a match of this pattern on
// the same text. In a literal search "$1" goes in as typed; in a regex "$0" is the whole match.
void SearchPattern::expand(std::string_view text, const size_t* ov, uint32_t pairs,
                           std::string_view replacement, std::string& out) const {
  if (!options_.regex) {
    out += replacement;
    return;
  }
  auto group = [&](uint32_t n) {
    if (n >= pairs || ov[2 * n] == PCRE2_UNSET) return;  // a group that took no part adds nothing
    out += text.substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n]);
  };
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(next))) {
      uint32_t n = static_cast<uint32_t>(next - '0');
      ++i;
      // A second digit counts only if such a group exists. "$12" is group 12 in a pattern with
      // twelve groups, but group 1 followed by "2" in one with three.
      if (i + 1 < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[i + 1])) &&
          n * 10 + static_cast<uint32_t>(replacement[i + 1] - '0') < pairs) {
        n = n * 10 + static_cast<uint32_t>(replacement[i + 1] - '0');
        ++i;
      }
      group(n);
    } else if (next == '{') {
      const size_t close = replacement.find('}', i + 2);
      if (close == std::string_view::npos) {
        // Without a closing brace the "$" stands for itself, and the rest follows as plain text.
        out += c;
        continue;
      }
      const std::string name(replacement.substr(i + 2, close - i - 2));
      // Looked up as a name first. Group names cannot begin with a digit, so "${12}" fails here
      // and is taken as a number below.
      const int n = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
      if (n >= 0) {
        group(static_cast<uint32_t>(n));
      } else if (!name.empty() && std::all_of(name.begin(), name.end(), [](char d) {
                   return std::isdigit(static_cast<unsigned char>(d));
                 })) {
        // Nine digits cannot overflow stoul, and the cap at `pairs` gives a number that group()
        // ignores.
        group(static_cast<uint32_t>(std::min<unsigned long>(std::stoul(name.substr(0, 9)), pairs)));
      } else {
        out += replacement.substr(i, close - i + 1);  // no such group: as typed
      }
      i = close;
    } else {
      out += c;
    }
  }
}

// Matches again at the hit's place, because a TextMatch keeps only the range and not the groups
// the replacement may name. Gives nothing if the text no longer matches there over exactly the
// same range.
std::optional<std::string> SearchPattern::replacementFor(std::string_view text, TextMatch match,
                                                         std::string_view replacement) const {
  if (!code_ || match.end > text.size() || match.start >= match.end) return std::nullopt;
  SearchLimits limits;
  MatchState state(code_->code, limits);
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), match.start,
                             PCRE2_ANCHORED, state.data, state.context);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(state.data);
  if (ov[0] != match.start || ov[1] != match.end) return std::nullopt;
  std::string out;
  expand(text, ov, pcre2_get_ovector_count(state.data), replacement, out);
  return out;
}

SearchPattern::Replaced SearchPattern::replaceAll(std::string_view text, std::string_view replacement,
                                                  SearchLimits limits) const {
  Replaced out;
  // All matches have to be replaced, so a count limit meant for lists must not end the scan. The
  // limits are taken by value for this.
  limits.maxMatches = std::numeric_limits<size_t>::max();
  std::string built;
  size_t copied = 0;
  out.stop = scan(text, limits, [&](const size_t* ov, uint32_t pairs) {
    // First the untouched text since the last match, then the replacement. "a1b2" with "\d" and
    // "#" grows as "a", "#", "b", "#".
    built.append(text.substr(copied, ov[0] - copied));
    expand(text, ov, pairs, replacement, built);
    copied = ov[1];
    ++out.count;
    return true;
  });
  // A half-replaced text is dropped, so the caller must check `stop` before using the text.
  if (out.stop != SearchStop::Complete) {
    out.count = 0;
    return out;
  }
  built.append(text.substr(copied));
  out.text = std::move(built);
  return out;
}

// Stores where each line begins: "a\nb" gives 0 and 2. There is at least one line, and a final
// newline opens an empty last one.
LineIndex::LineIndex(std::string_view text) {
  starts_.push_back(0);
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
    starts_.push_back(i + 1);
}

size_t LineIndex::lineOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::string_view LineIndex::lineText(std::string_view text, size_t line) const {
  const size_t start = std::min(starts_[line], text.size());
  // One less than the next start leaves out the "\n"; the "\r" of a Windows line end goes next.
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

namespace {

// The line of a hit as the results list shows it: without its indentation,
// and around the match when the line is long.
void makePreview(std::string_view line, size_t at, size_t length, ScriptHit& hit) {
  // Expects the match to lie within the line; searchScripts() cuts it to fit.
  size_t from = 0;
  while (from < at && (line[from] == ' ' || line[from] == '\t')) ++from;
  // A match at 200 starts the preview at 152, or a little earlier if that falls inside a
  // character.
  if (at - from > kPreviewBefore) from = characterStart(line, at - kPreviewBefore);
  size_t to = std::min(line.size(), from + std::max(kPreviewBytes, at - from + length));
  to = characterStart(line, to);
  // Backing up to a character's start may have cut into the match, which must stay whole for
  // previewLength to hold.
  if (to < at + length) to = std::min(line.size(), at + length);
  // Dropped indentation alone does not count as a cut and gets no ellipsis.
  const bool cutBefore = from > 0 && line.substr(0, from).find_first_not_of(" \t") != std::string_view::npos;
  const bool cutAfter = to < line.size();
  static const std::string kEllipsis = "\u2026";
  hit.preview.clear();
  if (cutBefore) hit.preview += kEllipsis;
  // Includes the ellipsis, so the position fits the preview and not the line: three bytes in UTF-8
  // and 48 of context make 51.
  hit.previewAt = hit.preview.size() + (at - from);
  hit.previewLength = length;
  hit.preview += line.substr(from, to - from);
  if (cutAfter) hit.preview += kEllipsis;
}

}  // namespace

ScriptsSearch searchScripts(const std::vector<ScriptSource>& scripts, const SearchPattern& pattern,
                            size_t maxHits, const SearchLimits& perScript) {
  ScriptsSearch out;
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (stopRequested(perScript, out.stop)) return out;
    if (out.hits.size() >= maxHits) {
      // Only a hit beyond the limit is a reason to say the list is cut.
      SearchLimits one = perScript;
      // The list is full, so one match in a remaining script is enough to know that it is cut.
      one.maxMatches = 1;
      if (!pattern.findAll(scripts[i].text, one).matches.empty()) {
        out.stop = SearchStop::TooManyMatches;
        return out;
      }
      continue;
    }
    SearchLimits limits = perScript;
    // The room left in the list: with 97 of 100 hits taken, this script may add 3.
    limits.maxMatches = std::min(perScript.maxMatches, maxHits - out.hits.size());
    const TextSearch found = pattern.findAll(scripts[i].text, limits);
    // A script over the size limit is named and passed over; other early stops end the whole
    // search below, after the hits found so far are listed.
    if (found.stop == SearchStop::TooLarge) {
      out.tooLarge.push_back(scripts[i].filename);
      continue;
    }
    if (!found.matches.empty()) {
      ++out.scriptsWithHits;
      const std::string_view text = scripts[i].text;
      const LineIndex lines(text);
      for (const TextMatch& m : found.matches) {
        ScriptHit hit;
        hit.script = i;
        const size_t line = lines.lineOf(m.start);
        // Lines count from 0 in LineIndex and from 1 in a hit.
        hit.line = line + 1;
        hit.match = m;
        const std::string_view lineText = lines.lineText(text, line);
        // May lie past the line's text when the match starts at its line end. For "ab\r\n" a match
        // of "\n" is at 3, cut to 2 with length 0.
        const size_t at = m.start - lines.lineStart(line);
        // A match that runs past the line's end is shown up to it.
        makePreview(lineText, std::min(at, lineText.size()),
                    std::min(m.end - m.start, lineText.size() - std::min(at, lineText.size())), hit);
        out.hits.push_back(std::move(hit));
      }
    }
    if (found.stop != SearchStop::Complete) {
      out.stop = found.stop;  // more hits than may be listed, or the search could not go on
      return out;
    }
  }
  return out;
}

// Changes only A to Z, whatever the locale, so the length and the offsets stay those of the
// original text.
std::string foldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tavrel::ui::scripts
