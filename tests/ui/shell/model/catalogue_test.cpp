/*
 * Checks the translation texts from JSON to the screen: parsing into flat dotted keys, filling
 * {{name}} placeholders, and looking up a key with language fallback and plural forms. The shipped
 * English and Italian files are read from the source tree and compared with each other, while the
 * other tests use short inline JSON. Both loading helpers record a parse failure without ending
 * the test and hand back an empty catalogue. The lookup tests share a fixture with two small
 * catalogues, in which English is the fallback whatever the current language is.
 */
#include "ui/shell/model/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tavrel::ui {
namespace {

// A file that cannot be opened yields an empty string, not an error, so the trouble surfaces when
// the text is parsed. Binary mode keeps the bytes as stored.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Needs the source tree at run time, since the path starts at TAVREL_SOURCE_DIR. The failure
// message carries the path, so it shows which language file was refused.
Catalogue loadShipped(const char* code) {
  const std::string path = std::string(TAVREL_SOURCE_DIR) + "/resources/i18n/" + code + ".json";
  auto parsed = Catalogue::fromJson(readText(path));
  EXPECT_TRUE(parsed.ok()) << path << ": " << (parsed.ok() ? "" : parsed.error());
  // The value is moved out, so the parse result must not be read after this line.
  return parsed.ok() ? std::move(parsed.value()) : Catalogue{};
}

Catalogue parse(std::string_view json) {
  auto parsed = Catalogue::fromJson(json);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? std::move(parsed.value()) : Catalogue{};
}

TEST(ShippedCatalogues, HoldTheSameKeysAndPlaceholders) {
  const Catalogue en = loadShipped("en");
  const Catalogue it = loadShipped("it");
  // Guards the loops below: two empty catalogues would agree on everything and pass without a
  // single comparison.
  ASSERT_GT(en.size(), 100u);
  for (const auto& [key, text] : en.texts()) {
    // find gives null for an absent key. The loop notes that and goes on, so one run reports all
    // the missing keys.
    const std::string* other = it.find(key);
    if (!other) {
      ADD_FAILURE() << "it.json lacks " << key;
      continue;
    }
    // The names are compared as sets, so a translation may move or repeat {{file}}, but may not
    // drop or rename it.
    EXPECT_EQ(placeholderNames(text), placeholderNames(*other)) << "placeholders differ for " << key;
    EXPECT_FALSE(other->empty()) << "empty Italian text for " << key;
  }
  // The loop above covers keys missing in Italian and this one covers keys missing in English.
  // Together they require equal key sets.
  for (const auto& [key, text] : it.texts()) EXPECT_TRUE(en.contains(key)) << "en.json lacks " << key;
}

TEST(ShippedCatalogues, QuoteTheWindowTextsAndTranslateThem) {
  const Catalogue en = loadShipped("en");
  const Catalogue it = loadShipped("it");
  struct Case {
    const char* key;
    const char* english;
  };
  // These are the stored texts, with {{file}} and {{mod}} still unfilled, because find does no
  // interpolation.
  const Case cases[] = {
      {"header.saveButton", "Save"},
      {"toast.errorTitle", "Error"},
      {"app.savedChanges", "Saved changes to {{file}}"},
      {"scripts.modifiedBadge", "Modified ({{mod}}+S)"},
      {"welcome.openProject", "Open Project Folder"},
      {"welcome.hint", "Select a project directory containing Data/ or YAML/"},
      {"settings.subtitle", "Configure runner parameters and editor preferences."},
      {"sync.unpackChangesButton", "Unpack Changes"},
      {"sidebar.maps", "Maps & Events"},
      {"common.cancel", "Cancel"},
  };
  for (const Case& c : cases) {
    // Must be fatal, as the next line dereferences what find returns and that is null for an
    // absent key.
    ASSERT_TRUE(en.contains(c.key)) << c.key;
    EXPECT_EQ(*en.find(c.key), c.english) << c.key;
  }
  EXPECT_EQ(*it.find("header.saveButton"), "Salva");
  EXPECT_EQ(*it.find("toast.errorTitle"), "Errore");
  // The keys the window asks for that need texts of our own.
  for (const char* key :
       {"header.selectProjectDirectory", "eventEditor.greaterOrEqual", "eventEditor.variable"}) {
    EXPECT_TRUE(en.contains(key)) << key;
    EXPECT_TRUE(it.contains(key)) << key;
  }
}

TEST(CatalogueParsing, FlattensNestedNamespacesToDottedKeys) {
  const Catalogue c = parse(R"({"a": {"b": "one", "types": {"bgm": "BGM"}}, "top": "t"})");
  // Only texts count: a.b, a.types.bgm and top make 3. The namespaces a and a.types add nothing
  // and cannot be found as keys.
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(*c.find("a.b"), "one");
  EXPECT_EQ(*c.find("a.types.bgm"), "BGM");
  EXPECT_EQ(*c.find("top"), "t");
  EXPECT_EQ(c.find("a"), nullptr);
  EXPECT_EQ(c.find("a.types"), nullptr);
}

TEST(CatalogueParsing, RejectsMalformedFilesWithTheOffendingKey) {
  struct Case {
    const char* json;
    const char* messagePart;
  };
  // Numbers, lists and null are refused as texts, and the message names the full dotted path. A
  // key with a dot in it is refused too: "b.c" inside "a" would flatten to a.b.c, the same key as
  // a nested b holding c.
  const Case cases[] = {
      {R"({"a": {"b": 3}})", "a.b"},
      {R"({"a": {"list": ["x"]}})", "a.list"},
      {R"({"a": null})", "\"a\""},
      {R"(["a"])", "object"},
      {R"({"a": "unterminated)", "not valid JSON"},
      {R"({"a": {"b.c": "x"}})", "a.b.c"},
  };
  for (const Case& c : cases) {
    auto parsed = Catalogue::fromJson(c.json);
    ASSERT_FALSE(parsed.ok()) << c.json;
    // Looks for a fragment, so the wording around the key may change without breaking the test.
    EXPECT_NE(parsed.error().find(c.messagePart), std::string::npos) << c.json << " → " << parsed.error();
  }
}

TEST(Interpolation, FillsPlaceholdersInOnePass) {
  struct Case {
    const char* text;
    TextVariables variables;
    const char* expected;
  };
  // Inserted values are not scanned again: with name set to "{{file}}", the text "Edit: {{name}}"
  // becomes "Edit: {{file}}" although file has a value as well. Blanks inside the braces are
  // ignored, and an unclosed "{{" is ordinary text. An empty value removes its placeholder, unlike
  // a missing one.
  const Case cases[] = {
      {"Saved changes to {{file}}", {{"file", "Items.yaml"}}, "Saved changes to Items.yaml"},
      {"{{a}}-{{b}}-{{a}}", {{"a", "1"}, {"b", "2"}}, "1-2-1"},
      {"spaced {{ file }}", {{"file", "x"}}, "spaced x"},
      // Values are plain text: a value that looks like a placeholder or markup stays as it is.
      {"Edit: {{name}}", {{"name", "{{file}}"}, {"file", "BAD"}}, "Edit: {{file}}"},
      {"Edit: {{name}}", {{"name", "<b>x</b>"}}, "Edit: <b>x</b>"},
      // A missing value leaves the placeholder visible.
      {"Failed to save: {{error}}", {}, "Failed to save: {{error}}"},
      {"open {{ without close", {{"without", "x"}}, "open {{ without close"},
      {"", {{"a", "b"}}, ""},
      {"{{x}}", {{"x", ""}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(interpolate(c.text, c.variables), c.expected) << c.text;
}

TEST(Placeholders, AreCollectedByName) {
  // Blanks are trimmed and repeats fold together, so three placeholders give the two names a and
  // b.
  EXPECT_EQ(placeholderNames("{{a}} and {{ b }} and {{a}}"), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(placeholderNames("no {{ placeholders").empty());
}

TEST(ModifierName, IsCmdOnlyOnApplePlatforms) {
  struct Case {
    const char* platform;
    const char* expected;
  };
  // Letter case does not matter, and the match may lie inside a longer text such as a browser's
  // user agent. An empty platform name gives Ctrl.
  const Case cases[] = {
      {"macos", "Cmd"},
      {"MacIntel", "Cmd"},
      {"iPhone", "Cmd"},
      {"iPad", "Cmd"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15)", "Cmd"},
      {"windows", "Ctrl"},
      {"Win32", "Ctrl"},
      {"ubuntu", "Ctrl"},
      {"debian", "Ctrl"},
      {"", "Ctrl"},
  };
  for (const Case& c : cases) EXPECT_EQ(modifierNameFor(c.platform), c.expected) << c.platform;
}

// The gaps in the Italian catalogue drive the fallback cases: it has no header.onlyEnglish, no
// scripts or moveRoute texts, and no templates.pageCount_one. GoogleTest builds a new fixture for
// each test, so nothing carries over between them.
class Lookup : public ::testing::Test {
 protected:
  // The raw string needs its own delimiter, because the text "Modified ({{mod}}+S)" ends in a
  // parenthesis and a quote, which would close a plain raw string early.
  Catalogue en = parse(R"json({
    "header": {"saveButton": "Save", "onlyEnglish": "English only"},
    "scripts": {"modifiedBadge": "Modified ({{mod}}+S)"},
    "globalSearch": {"usagesCount_one": "{{count}} usage", "usagesCount_other": "{{count}} usages"},
    "moveRoute": {"commandsCount_other": "{{count}} commands"},
    "templates": {"pageCount_one": "one page", "pageCount_other": "{{count}} pages"}
  })json");
  Catalogue it = parse(R"json({
    "header": {"saveButton": "Salva"},
    "globalSearch": {"usagesCount_one": "{{count}} utilizzo", "usagesCount_other": "{{count}} utilizzi"},
    "templates": {"pageCount_other": "{{count}} pagine"}
  })json");

  // Wraps lookup so that a case names only what differs. A null current catalogue stands for
  // having no current language, and leaving out defaultText is not the same as passing an empty
  // one.
  std::string run(const Catalogue* current, std::string_view key, TextVariables vars = {},
                  std::optional<double> count = std::nullopt,
                  std::optional<std::string> defaultText = std::nullopt, std::string_view mod = "Ctrl") {
    LookupRequest request;
    request.key = key;
    request.variables = std::move(vars);
    request.count = count;
    request.defaultText = std::move(defaultText);
    return lookup(current, en, request, mod);
  }
};

TEST_F(Lookup, FallsBackFromCurrentToEnglishToDefaultToKey) {
  EXPECT_EQ(run(&it, "header.saveButton"), "Salva");
  EXPECT_EQ(run(&en, "header.saveButton"), "Save");
  EXPECT_EQ(run(nullptr, "header.saveButton"), "Save");
  EXPECT_EQ(run(&it, "header.onlyEnglish"), "English only");
  EXPECT_EQ(run(&it, "header.onlyEnglish", {}, std::nullopt, "ignored default"), "English only");
  // The key is in neither catalogue, so the default is used, and its placeholders are filled like
  // those of a catalogue text.
  EXPECT_EQ(run(&it, "assetPicker.types.bgm", {}, std::nullopt, "BGM ({{mod}})"), "BGM (Ctrl)");
  EXPECT_EQ(run(&it, "eventEditor.absent"), "eventEditor.absent");
  // An empty default is still a default, distinct from none.
  EXPECT_EQ(run(&it, "eventEditor.absent", {}, std::nullopt, ""), "");
}

TEST_F(Lookup, ModIsAlwaysAvailableAndCallerMayOverrideIt) {
  EXPECT_EQ(run(&en, "scripts.modifiedBadge"), "Modified (Ctrl+S)");
  // Italian lacks this key, so the English text is taken and filled with the modifier name passed
  // in.
  EXPECT_EQ(run(&it, "scripts.modifiedBadge", {}, std::nullopt, std::nullopt, "Cmd"), "Modified (Cmd+S)");
  // A variable named mod beats the modifier argument, which is still Ctrl here.
  EXPECT_EQ(run(&en, "scripts.modifiedBadge", {{"mod", "Alt"}}), "Modified (Alt+S)");
}

// A count of exactly 1 asks for the key with _one, and other counts, including 0 and 1.5, ask for
// _other. The current language is tried with its _other form before English is consulted at all.
TEST_F(Lookup, PluralFormsFollowTheCount) {
  struct Case {
    const Catalogue* current;
    const char* key;
    double count;
    const char* expected;
  };
  const Case cases[] = {
      {&en, "globalSearch.usagesCount", 1, "1 usage"},
      {&en, "globalSearch.usagesCount", 0, "0 usages"},
      {&en, "globalSearch.usagesCount", 2, "2 usages"},
      {&en, "globalSearch.usagesCount", 1.5, "1.5 usages"},
      {&it, "globalSearch.usagesCount", 1, "1 utilizzo"},
      {&it, "globalSearch.usagesCount", 7, "7 utilizzi"},
      // Only an _other form: used for every count.
      {&en, "moveRoute.commandsCount", 1, "1 commands"},
      {&en, "moveRoute.commandsCount", 3, "3 commands"},
      // Italian lacks _one here: its _other form is the Italian text, not the English _one.
      {&it, "templates.pageCount", 1, "1 pagine"},
      {&it, "templates.pageCount", 4, "4 pagine"},
      // Italian lacks the whole key: English plural forms.
      {&it, "moveRoute.commandsCount", 2, "2 commands"},
      // A count on a key without plural forms still fills {{count}} and keeps the key.
      {&en, "header.saveButton", 1, "Save"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.current, c.key, {}, c.count), c.expected) << c.key << " count " << c.count;
}

TEST_F(Lookup, AnExplicitCountTextWinsOverTheFormattedNumber) {
  // The window passes count both as the selector and as a variable; the variable's own
  // text (e.g. "1,000") is what shows.
  EXPECT_EQ(run(&en, "globalSearch.usagesCount", {{"count", "1,000"}}, 1000), "1,000 usages");
}

TEST_F(Lookup, WithoutCountThePluralKeyIsNotFound) {
  // The catalogue holds just the suffixed forms. Without a count no suffix is tried, so the lookup
  // ends at its last resort, the key itself.
  EXPECT_EQ(run(&en, "globalSearch.usagesCount"), "globalSearch.usagesCount");
}

}  // namespace
}  // namespace tavrel::ui
