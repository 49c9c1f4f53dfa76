// Finding and replacing in scripts: the options, the regular expressions'
// groups, the limits that keep a search from holding the window, and the
// search over several scripts with the lines it shows.
#include "ui/scripts/model/script_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::ui::scripts {
namespace {

// Compiles the query, runs it over the text and returns the matched slices in order, so a table of
// cases can compare plain strings. The reason a search stopped is dropped here; tests that care
// about it call findAll themselves.
std::vector<std::string> found(std::string_view text, std::string_view query, SearchOptions options,
                               SearchLimits limits = {}) {
  auto pattern = SearchPattern::compile(query, options);
  EXPECT_TRUE(pattern.ok()) << (pattern ? "" : pattern.error());
  std::vector<std::string> out;
  // EXPECT_TRUE records the failure but does not leave the function, so this return keeps the loop
  // from dereferencing a pattern that did not compile.
  if (!pattern) return out;
  for (const TextMatch& m : pattern->findAll(text, limits).matches)
    out.emplace_back(text.substr(m.start, m.end - m.start));
  return out;
}

using Strings = std::vector<std::string>;

TEST(ScriptSearch, OptionsDecideWhatMatches) {
  const std::string text =
      "def refresh\n  @Refresh = refresh_all(x) + [1].size\n  self.refresh?\nend\n# Über über\n";
  // The three flags are positional: match case, whole word, regular expression. Swapping two of
  // them still compiles and silently tests another option.
  const SearchOptions plain, matchCase{true, false, false}, word{false, true, false},
      regex{false, false, true};
  struct Case {
    const char* query;
    SearchOptions options;
    Strings expected;
  };
  const Case cases[] = {
      {"refresh", plain, {"refresh", "Refresh", "refresh", "refresh"}},
      {"refresh", matchCase, {"refresh", "refresh", "refresh"}},
      {"refresh", word, {"refresh", "Refresh", "refresh"}},  // not inside refresh_all
      {"re.resh", plain, {}},                                // a dot is a dot in plain text
      {"re.resh", regex, {"refresh", "Refresh", "refresh", "refresh"}},
      {"(x) + [1].size", plain, {"(x) + [1].size"}},  // punctuation is literal
      {"^end$", regex, {"end"}},                      // anchors are lines
      {"über", plain, {"Über", "über"}},              // case beyond ASCII
      {"über", matchCase, {"über"}},
      {"\\d", regex, {"1"}},
      {"", plain, {}},
  };
  for (const Case& c : cases) {
    // Several cases share a query, so the trace adds the options to tell them apart when one
    // fails.
    SCOPED_TRACE(std::string(c.query) + (c.options.regex ? " regex" : "") +
                 (c.options.wholeWord ? " word" : "") + (c.options.matchCase ? " case" : ""));
    EXPECT_EQ(found(text, c.query, c.options), c.expected);
  }
}

// A match of zero length is dropped. In "baaab", a* also matches emptily beside the letters b, yet
// only the run of three is reported; "^" and a lone lookahead match nothing but empty positions,
// so they give no results.
TEST(ScriptSearch, EmptyMatchesAreSkippedAndBadTextIsStillSearched) {
  const SearchOptions regex{false, false, true};
  EXPECT_EQ(found("baaab", "a*", regex), (Strings{"aaa"}));
  EXPECT_EQ(found("one\ntwo\n", "^", regex), Strings{});
  EXPECT_EQ(found("x(?=y)", "(?=y)", regex), Strings{});
  // A script that is not UTF-8 (Latin-1 "é") is searched around the bad byte.
  const std::string latin1 = "caf\xE9 = refresh";
  auto pattern = SearchPattern::compile("refresh", {});
  ASSERT_TRUE(pattern.ok());
  const auto r = pattern->findAll(latin1);
  ASSERT_EQ(r.matches.size(), 1u);
  // Offsets count bytes of the original text: "caf", the single bad byte and " = " take 0 to 6, so
  // the match is 7 up to but not including 14.
  EXPECT_EQ(r.matches[0], (TextMatch{7, 14}));
}

TEST(ScriptSearch, ABadRegularExpressionSaysWhatAndWhere) {
  auto bad = SearchPattern::compile("(ab", {false, false, true});
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("missing closing parenthesis"), std::string::npos) << bad.error();
  // The pattern is three characters long, so offset 3 is its end, where the parenthesis is still
  // open.
  EXPECT_NE(bad.error().find("at offset 3"), std::string::npos) << bad.error();
  // The same text as plain text is fine.
  EXPECT_TRUE(SearchPattern::compile("(ab", {}).ok());
}

TEST(ScriptSearch, EveryLimitStopsTheSearchAndSaysWhich) {
  // Already set before any search starts, so the cancelled case needs no second thread. The limits
  // hold only its address, so it has to outlive the cases.
  std::atomic<bool> cancelled{true};
  // A deadline that has already passed makes the time limit trip without the test waiting.
  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  struct Case {
    const char* name;
    std::string text;
    const char* query;
    bool regex;
    SearchLimits limits;
    SearchStop stop;
    size_t matches;
  };
  // The final b makes (a+)+$ fail after the run of 40, and a backtracking matcher could try about
  // 2^39 ways of splitting that run before giving up.
  const std::string runaway = std::string(40, 'a') + "b";
  const Case cases[] = {
      {"backtracking without end", runaway, "(a+)+$", true, {}, SearchStop::TooComplex, 0},
      {"nested without end",
       std::string(30, 'a') + "!",
       "^(\\w+\\s?)*$",
       true,
       {},
       SearchStop::TooComplex,
       0},
      {"too large", std::string(11, 'a'), "a", false, {.maxTextBytes = 10}, SearchStop::TooLarge, 0},
      {"exactly the limit", "a a", "a", false, {.maxMatches = 2}, SearchStop::Complete, 2},
      {"one more than the limit", "a a a", "a", false, {.maxMatches = 2}, SearchStop::TooManyMatches, 2},
      {"cancelled", "a a", "a", false, {.cancel = &cancelled}, SearchStop::Cancelled, 0},
      {"out of time", "a a", "a", false, {.deadline = past}, SearchStop::OutOfTime, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pattern = SearchPattern::compile(c.query, {false, false, c.regex});
    ASSERT_TRUE(pattern.ok());
    const TextSearch r = pattern->findAll(c.text, c.limits);
    EXPECT_EQ(r.stop, c.stop);
    EXPECT_EQ(r.matches.size(), c.matches);
    // Replace-all replaces everything or nothing.
    const auto replaced = pattern->replaceAll(c.text, "z", c.limits);
    // The match limit bounds what findAll lists, not what replaceAll changes: "a a a" with a limit
    // of 2 lists two matches, but all three are replaced and the result is Complete. The other
    // stops leave a count of 0 and pass on the same reason.
    if (c.stop == SearchStop::Complete || c.stop == SearchStop::TooManyMatches) {
      EXPECT_EQ(replaced.stop, SearchStop::Complete);
      EXPECT_EQ(replaced.text.find('a'), std::string::npos);
    } else {
      EXPECT_EQ(replaced.stop, c.stop);
      EXPECT_EQ(replaced.count, 0u);
    }
  }
}

// Each case checks the count as well as the text, since "xaaay" must count one replacement for the
// run and none for the empty matches around it. In the "$$1" case the two absent groups vanish,
// leaving the three spaces between them.
TEST(ScriptSearch, ReplacementsUseTheGroupsOfRegularExpressionsOnly) {
  struct Case {
    const char* text;
    const char* query;
    bool regex;
    const char* replacement;
    const char* result;
    size_t count;
  };
  const Case cases[] = {
      {"a=1, b=22", "(\\w+)=(\\d+)", true, "$2=$1", "1=a, 22=b", 2},
      {"a=1", "(?<key>\\w+)=(?<value>\\d+)", true, "${value}:${key}", "1:a", 1},
      {"a=1", "(\\w)=(\\d)", true, "$$1 ${9} $3 \\1", "$1   \\1", 1},  // "$$" is "$"; no group is nothing
      {"cost $1", "$1", false, "$2", "cost $2", 1},                    // plain text: "$" is a dollar
      {"Hp hp HP", "hp", false, "mp", "mp mp mp", 3},
      {"xaaay", "a*", true, "-", "x-y", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto pattern = SearchPattern::compile(c.query, {false, false, c.regex});
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    const auto r = pattern->replaceAll(c.text, c.replacement);
    EXPECT_EQ(r.text, c.result);
    EXPECT_EQ(r.count, c.count);
  }
  // One match at a time: a match that no longer matches there gets nothing.
  auto pattern = SearchPattern::compile("(\\w+)=(\\d+)", {false, false, true});
  ASSERT_TRUE(pattern.ok());
  const std::string text = "x, a=1";
  const TextSearch r = pattern->findAll(text);
  ASSERT_EQ(r.matches.size(), 1u);
  EXPECT_EQ(pattern->replacementFor(text, r.matches[0], "$2=$1"), "1=a");
  // The match was found in the other text, at offsets 3 to 6. Here "a=b" stands at the same place
  // and has no digit, so the answer is nullopt, which stays distinct from a valid empty
  // replacement.
  EXPECT_EQ(pattern->replacementFor("x, a=b", r.matches[0], "$2=$1"), std::nullopt);
}

TEST(ScriptSearch, AllScriptsGiveLinesAndPreviewsAndStopAtTheHitLimit) {
  const std::string actor = "class Game_Actor\n    def hp\n      @hp\n    end\nend\n";
  const std::string longLine = "x = [" + std::string(100, '1') + ", hp, " + std::string(200, '2') + "]\r\n";
  const std::string huge(401, 'h');
  const std::vector<ScriptSource> scripts = {{"0001_Game_Actor.rb", actor},
                                             {"0002_Empty.rb", ""},
                                             {"0003_Long.rb", longLine},
                                             {"0004_Huge.rb", huge}};
  auto pattern = SearchPattern::compile("hp", {});
  ASSERT_TRUE(pattern.ok());
  SearchLimits limits;
  // The huge script is 401 bytes, one over, while the long line with its break is 314 and still
  // searched.
  limits.maxTextBytes = 400;
  const ScriptsSearch all = searchScripts(scripts, *pattern, 100, limits);
  // A script skipped for its size does not change the overall stop; it is named in tooLarge
  // instead.
  EXPECT_EQ(all.stop, SearchStop::Complete);
  EXPECT_EQ(all.scriptsWithHits, 2u);
  EXPECT_EQ(all.tooLarge, (Strings{"0004_Huge.rb"}));
  ASSERT_EQ(all.hits.size(), 3u);
  struct Expected {
    size_t script, line;
    std::string preview;
  };
  const std::string ellipsis = "\u2026";
  // Script indices count from 0 and include the empty script, while lines count from 1. Previews
  // lose their indentation. The long line is cut to 160 characters between the ellipses, with the
  // hit 48 in: 46 ones and ", " before it, then "hp, " and 108 twos.
  const Expected expected[] = {
      {0, 2, "def hp"},
      {0, 3, "@hp"},
      {2, 1, ellipsis + std::string(48 - 2, '1') + ", hp, " + std::string(160 - 48 - 4, '2') + ellipsis},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ScriptHit& hit = all.hits[i];
    EXPECT_EQ(hit.script, expected[i].script);
    EXPECT_EQ(hit.line, expected[i].line);
    EXPECT_EQ(hit.preview, expected[i].preview);
    // previewAt is relative to the trimmed and cut preview, including the bytes of a leading
    // ellipsis, whereas match.start below is relative to the whole script.
    EXPECT_EQ(hit.preview.substr(hit.previewAt, hit.previewLength), "hp");
    EXPECT_EQ(scripts[hit.script].text.substr(hit.match.start, 2), "hp");
  }

  // Two hits listed of three: cut, and said so; exactly as many as found is no cut.
  const ScriptsSearch cut = searchScripts(scripts, *pattern, 2, limits);
  EXPECT_EQ(cut.hits.size(), 2u);
  EXPECT_EQ(cut.stop, SearchStop::TooManyMatches);
  const ScriptsSearch exact = searchScripts(scripts, *pattern, 3, limits);
  EXPECT_EQ(exact.hits.size(), 3u);
  EXPECT_EQ(exact.stop, SearchStop::Complete);
}

TEST(ScriptSearch, LineIndexFindsLinesWithoutTheirBreaks) {
  // Lines start at offsets 0, 3, 6 and 7. The third is empty and the last has no break.
  const std::string text = "a\r\nbc\n\nd";
  LineIndex lines(text);
  EXPECT_EQ(lines.lineCount(), 4u);
  EXPECT_EQ(lines.lineOf(0), 0u);
  EXPECT_EQ(lines.lineOf(2), 0u);  // the "\n" belongs to its line
  EXPECT_EQ(lines.lineOf(3), 1u);
  EXPECT_EQ(lines.lineOf(7), 3u);
  // Both "\r" and "\n" are removed. Unlike the line of a hit, the index counts from 0.
  EXPECT_EQ(lines.lineText(text, 0), "a");
  EXPECT_EQ(lines.lineText(text, 2), "");
  EXPECT_EQ(lines.lineText(text, 3), "d");
}

}  // namespace
}  // namespace tavrel::ui::scripts
