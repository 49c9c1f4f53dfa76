/*
 * Checks the rules that turn folder listings and sheet sizes into what an asset picker shows. File
 * names go through groupEntries into sorted entries, which markMissingCurrent may extend by one
 * and PickerList turns into rows. The sheet and icon tests are arithmetic between pixels, cells
 * and indices, and the lookup tests cover the paths to try and the media type to report. The cache
 * tests follow a running total of costs, where the order of calls decides what is dropped. Each
 * test builds its own input, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/assets/model/asset_lookup.h"
#include "ui/assets/model/asset_types.h"
#include "ui/assets/model/character_sheet.h"
#include "ui/assets/model/icon_cells.h"
#include "ui/assets/model/lru_cache.h"
#include "ui/assets/model/picker_list.h"

namespace tavrel::ui::assets {
namespace {

using rpg::Engine;

// Keeps the order of the entries, so a comparison with an expected list checks the sorting too.
std::vector<std::string> names(const std::vector<AssetEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// A known type decides alone. For an unknown one a single audio folder is enough, in any position
// and any letter case, as "AUDIO/Extra" in second place shows; with none, the kind is Image.
TEST(AssetTypes, KindFollowsTheTypeThenTheCallersFolders) {
  struct Case {
    const char* type;
    std::vector<std::string> folders;
    AssetKind kind;
  };
  const Case cases[] = {
      {"bgm", {}, AssetKind::Audio},
      {"audio", {}, AssetKind::Audio},
      {"character", {"Audio/BGM"}, AssetKind::Image},  // a known image type stays one
      {"custom", {"Graphics/X", "AUDIO/Extra"}, AssetKind::Audio},
      {"custom", {"Data"}, AssetKind::Image},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(c.type, c.folders), c.kind) << c.type;
  // The order of the folders is part of the expectation. An unknown type gives an empty list, not
  // a default folder.
  EXPECT_EQ(foldersForType("tileset"), (std::vector<std::string>{"Graphics/Tilesets", "Graphics/System"}));
  EXPECT_EQ(foldersForType("audio").size(), 4u);
  EXPECT_TRUE(foldersForType("nothing").empty());
}

// Endings are compared ignoring case. A leading dot refuses a file even when its ending fits, and
// "png" without a dot is a bare name with no ending.
TEST(AssetTypes, AcceptsOnlyTheKindsEndingsAndNeverDotFiles) {
  EXPECT_TRUE(acceptedFile("Town.OGG", AssetKind::Audio));
  EXPECT_TRUE(acceptedFile("Battle.midi", AssetKind::Audio));
  EXPECT_FALSE(acceptedFile("Town.png", AssetKind::Audio));
  EXPECT_TRUE(acceptedFile("Hero.JPEG", AssetKind::Image));
  EXPECT_FALSE(acceptedFile("Hero.gif", AssetKind::Image));
  EXPECT_FALSE(acceptedFile(".hidden.png", AssetKind::Image));
  EXPECT_FALSE(acceptedFile("png", AssetKind::Image));
  EXPECT_EQ(imageMediaType("JPG"), "image/jpeg");
  EXPECT_EQ(imageMediaType("tga"), "image/png");
  EXPECT_EQ(audioMediaType("aac"), "audio/mp4");
  // The ending "mid" is reported as audio/ogg here; it is mediaTypeFor, tested further down, that
  // recognises MIDI by its content.
  EXPECT_EQ(audioMediaType("mid"), "audio/ogg");
}

TEST(AssetGrouping, SoundsOfOneNameBecomeOneEntryPreviewingTheBestEnding) {
  // The MIDI file is listed first; the OGG one still wins the preview.
  auto entries =
      groupEntries({{"Audio/BGM", {"Town.mid", "Town.ogg", "Battle.mid", ".Town.wav"}}}, AssetKind::Audio);
  // Battle was found after Town but sorts before it. The dot file .Town.wav leaves no trace: WAV
  // is missing from the endings checked next.
  ASSERT_EQ(names(entries), (std::vector<std::string>{"Battle", "Town"}));
  EXPECT_EQ(entries[1].extensions, (std::vector<std::string>{"MID", "OGG"}));
  EXPECT_EQ(entries[1].primaryPath, "Audio/BGM/Town.ogg");
  EXPECT_FALSE(onlyMidi(entries[1]));
  EXPECT_EQ(entries[0].primaryPath, "Audio/BGM/Battle.mid");
  EXPECT_TRUE(onlyMidi(entries[0]));
}

// Two files with the same ending tie, and the folder passed first wins the preview. The list of
// folders is sorted on its own, so Audio/ME stands before Audio/SE although the preview comes from
// Audio/SE.
TEST(AssetGrouping, TiesKeepTheFirstFileFoundAcrossFolders) {
  auto audio =
      groupEntries({{"Audio/SE", {"Bell.ogg"}}, {"Audio/ME", {"Bell.ogg", "Bell.wma"}}}, AssetKind::Audio);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].primaryPath, "Audio/SE/Bell.ogg");
  EXPECT_EQ(audio[0].folders, (std::vector<std::string>{"Audio/ME", "Audio/SE"}));
  EXPECT_EQ(audio[0].extensions, (std::vector<std::string>{"OGG", "WMA"}));

  auto images = groupEntries({{"Graphics/Tilesets", {"Inside.jpg"}}, {"Graphics/System", {"Inside.png"}}},
                             AssetKind::Image);
  ASSERT_EQ(images.size(), 1u);
  // The .png found later does not displace the .jpg: between these two the order of the folders
  // decides.
  EXPECT_EQ(images[0].primaryPath, "Graphics/Tilesets/Inside.jpg");
}

TEST(AssetGrouping, SortsIgnoringCaseAndAccents) {
  const std::string decomposed = "e\xCC\x81tude";  // "é" as e + combining acute
  auto entries = groupEntries({{"Graphics/Pictures",
                                {"Zebra.png", "\xC3\x89lan.png", "apple.png", "Eagle.png",
                                 decomposed + ".png", "Fjord.png", "\xC3\x98ster.png"}}},
                              AssetKind::Image);
  // Both spellings of é sort as a plain e, giving eagle, elan, etude, fjord. Ø has no
  // decomposition into a letter and an accent, so it stays a letter of its own and lands behind
  // Zebra. The entries keep their names as spelled on disk; only the sort key is folded.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"apple", "Eagle", "\xC3\x89lan", decomposed, "Fjord",
                                                      "Zebra", "\xC3\x98ster"}));
  EXPECT_EQ(sortKey("\xC3\x89L\xC3\x80N"), "elan");
  EXPECT_EQ(sortKey("\xC5\xBD\xC3\xA1k"), "zak");
}

// The value is trimmed before the search, so "  Town " matches and a blank one adds nothing.
// "town" differs in case, which makes it a missing entry at the front.
TEST(AssetGrouping, ACurrentValueWithoutAnExactMatchComesFirstMarkedMissing) {
  auto entries = groupEntries({{"Audio/BGM", {"Town.ogg"}}}, AssetKind::Audio);
  auto same = entries;
  markMissingCurrent(same, "  Town ");
  EXPECT_EQ(same.size(), 1u);
  markMissingCurrent(same, "   ");
  EXPECT_EQ(same.size(), 1u);
  markMissingCurrent(entries, "town");  // the engine may look names up case-sensitively
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "town");
  EXPECT_TRUE(entries[0].missing);
  // A missing entry has no file behind it, so it must not count as having nothing but MIDI.
  EXPECT_FALSE(onlyMidi(entries[0]));
}

TEST(PickerList, OffersTheTypedNameOnlyWhenNoFileIsCalledSoIgnoringCase) {
  PickerList list(
      groupEntries({{"Audio/BGM", {"Town.ogg", "Dungeon.ogg", "Townsfolk.ogg"}}}, AssetKind::Audio));
  // Writes one letter per row: N for the row that picks nothing, C for the typed name, E for a
  // file. A short string then checks number, kind and order of the rows at once.
  auto kinds = [](const std::vector<PickerRow>& rows) {
    std::string out;
    for (const auto& r : rows)
      out += r.kind == PickerRow::Kind::None ? 'N' : r.kind == PickerRow::Kind::Custom ? 'C' : 'E';
    return out;
  };
  // With no text typed, the three files are listed and no custom row is offered.
  EXPECT_EQ(kinds(list.rows("")), "NEEE");
  EXPECT_EQ(kinds(list.rows(" TOWN ")), "NEE");  // Town and Townsfolk; Town matches ignoring case
  auto custom = list.rows("  Castle ");
  ASSERT_EQ(kinds(custom), "NC");
  EXPECT_EQ(custom[1].customName, "Castle");
  // The typed name comes after the files, and typing selects the first file.
  auto partial = list.rows("own");
  ASSERT_EQ(kinds(partial), "NEEC");
  // A row's entry is an index into entries(), not into the rows: the sorted entries are Dungeon,
  // Town, Townsfolk, so row 1 of this filtered list points at entry 1, past Dungeon.
  EXPECT_EQ(list.entries()[partial[1].entry].name, "Town");
  // Row 0 is the one for nothing, so 1 is the first file, or the typed name when no file matched.
  EXPECT_EQ(PickerList::typedSelection("own", partial), 1);
  EXPECT_EQ(PickerList::typedSelection("  Castle ", custom), 1);     // no file: the typed name
  EXPECT_EQ(PickerList::typedSelection("  ", list.rows("  ")), -1);  // nothing typed: nothing moves
  // find compares exactly, unlike the filter in rows, which ignores case.
  EXPECT_EQ(list.find("Dungeon"), 0);
  EXPECT_EQ(list.find("dungeon"), -1);
}

TEST(PickerList, SlidersMapToClampedPlaybackSettings) {
  EXPECT_DOUBLE_EQ(playbackVolume(80), 0.8);
  EXPECT_DOUBLE_EQ(playbackVolume(250), 1.0);
  EXPECT_DOUBLE_EQ(playbackVolume(-5), 0.0);
  EXPECT_DOUBLE_EQ(playbackRate(150), 1.5);
  EXPECT_DOUBLE_EQ(playbackRate(10), 0.5);
  EXPECT_DOUBLE_EQ(playbackRate(400), 2.0);
}

// The mark counts only at the start of the last path part, after either kind of slash, and "$" may
// follow "!". "A$b" has it inside the name and "!" alone is not enough. Both XP cases are single
// with no "$" at all.
TEST(CharacterSheet, SingleSheetRules) {
  struct Case {
    const char* name;
    Engine engine;
    bool single;
  };
  const Case cases[] = {
      {"$Hero", Engine::VxAce, true},       {"!Door", Engine::VxAce, false},
      {"!$Chest", Engine::Vx, true},        {"People1", Engine::Vx, false},
      {"A$b", Engine::VxAce, false},        {"Sub/$Hero", Engine::VxAce, true},
      {"Sub\\!Door", Engine::VxAce, false}, {"001-Fighter01", Engine::Xp, true},
      {"!Door", Engine::Xp, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isSingleCharacterSheet(c.name, c.engine), c.single) << c.name;
}

TEST(CharacterSheet, CellsAndFramesMapBothWays) {
  // Column 7, row 5 of an 8-character sheet: character 6, pattern 1, facing left.
  EXPECT_EQ(frameAtCell({7, 5}, false, Engine::VxAce), (CharacterFrame{6, 4, 1}));
  // The shared sheet is 12 × 8 cells: four characters across and two down, each with 3 patterns
  // and 4 directions. Column 7 is block 2, pattern 1; row 5 is block 1, direction row 1. That
  // gives character 1 × 4 + 2 = 6 and direction (1 + 1) × 2 = 4.
  EXPECT_EQ(cellOfFrame({6, 4, 1}, false, Engine::VxAce), (Cell{7, 5}));
  for (const auto& [single, engine] :
       {std::pair{false, Engine::VxAce}, std::pair{true, Engine::Vx}, std::pair{true, Engine::Xp}}) {
    // Walking over the whole grid of each layout proves that the two mappings undo each other for
    // every valid cell, not just for the example above.
    const Cell cells = sheetCells(single, engine);
    for (int r = 0; r < cells.row; ++r)
      for (int c = 0; c < cells.column; ++c) {
        const CharacterFrame f = frameAtCell({c, r}, single, engine);
        EXPECT_EQ(cellOfFrame(f, single, engine), (Cell{c, r})) << c << "," << r;
      }
  }
  EXPECT_EQ(sheetCells(false, Engine::Xp), (Cell{4, 4}));
  // A cell outside a 3 × 4 sheet is pulled to the nearest one, column 2 and row 3, which is
  // pattern 2 facing up (8).
  EXPECT_EQ(frameAtCell({9, 9}, true, Engine::Vx), (CharacterFrame{0, 8, 2}));
  // Index 12 becomes 7, the last block at columns 9 to 11 and rows 4 to 7, and pattern 7 becomes
  // 2, hence column 11. Direction 5 is none of 2, 4, 6 and 8 and takes the block's first row, 4.
  EXPECT_EQ(cellOfFrame({12, 5, 7}, false, Engine::VxAce), (Cell{11, 4}));  // index, pattern clamped
  EXPECT_EQ(keptCharacterIndex(5, false), 5);
  // An index past the eight characters falls back to 0 instead of being clamped to 7. A single
  // sheet has only character 0, so there even a valid 5 is dropped.
  EXPECT_EQ(keptCharacterIndex(8, false), 0);
  EXPECT_EQ(keptCharacterIndex(5, true), 0);
}

TEST(CharacterSheet, FrameRectsAndSheetsTooSmallToHoldAFrame) {
  // A frame is 288 / 12 = 24 wide and 256 / 8 = 32 high, and cell (7, 5) starts at 7 × 24 = 168
  // and 5 × 32 = 160.
  EXPECT_EQ(frameRect(288, 256, false, Engine::VxAce, {6, 4, 1}), (PixelRect{168, 160, 24, 32}));
  // The character index 5 plays no part on a single sheet. Pattern 9 is clamped to 2, so x is 2 ×
  // 32 = 64, and direction 8 is row 3, so y is 96.
  EXPECT_EQ(frameRect(96, 128, true, Engine::VxAce, {5, 8, 9}), (PixelRect{64, 96, 32, 32}));
  // XP sheets have four patterns, so pattern 3 is valid and starts at 3 × 32 = 96.
  EXPECT_EQ(frameRect(128, 192, true, Engine::Xp, {0, 6, 3}), (PixelRect{96, 96, 32, 48}));
  EXPECT_EQ(frameRect(11, 256, false, Engine::VxAce, {}), std::nullopt);  // 11 / 12 would be 0 px wide
  EXPECT_EQ(frameRect(2, 256, true, Engine::Vx, {}), std::nullopt);
  EXPECT_EQ(frameRect(288, 7, false, Engine::VxAce, {}), std::nullopt);
  // One pixel per cell is the smallest sheet that still yields a frame.
  EXPECT_NE(frameRect(12, 8, false, Engine::VxAce, {}), std::nullopt);
}

// Below a width of 512 the cells are 24 pixels, from there on 32; either way the expected numbers
// rest on 16 icons per row.
TEST(IconCells, CellSizeFollowsTheSheetWidth) {
  EXPECT_EQ(iconCellSize(384), 24);
  EXPECT_EQ(iconCellSize(0), 24);  // unknown width counts as 384
  EXPECT_EQ(iconCellSize(511), 24);
  EXPECT_EQ(iconCellSize(512), 32);
  const IconGrid big = iconGrid(512, 1000);
  EXPECT_EQ(big.cell, 32);
  // 1000 / 32 leaves 31 full rows and the rest is cut off; 31 × 16 = 496.
  EXPECT_EQ(big.rows, 31);
  EXPECT_EQ(big.total, 496);
  EXPECT_EQ(big.screenCell, 32);
  const IconGrid tiny = iconGrid(384, 10);
  // 10 pixels hold no full row of 24, yet the grid never goes below one row here.
  EXPECT_EQ(tiny.rows, 1);
  EXPECT_EQ(tiny.screenCell, 36);
  // Icon 17 is column 1 of row 1, and icon 33 below is column 1 of row 2. Icon 0 means no icon, so
  // it has no rectangle.
  EXPECT_EQ(iconRect(17, 512), (PixelRect{32, 32, 32, 32}));
  EXPECT_EQ(iconRect(33, 384), (PixelRect{24, 48, 24, 24}));
  EXPECT_EQ(iconRect(0, 384), std::nullopt);
  // Moves stop at both ends instead of wrapping: 3 - 16 gives 0, and 60 + 16 gives 63, the last of
  // 64.
  EXPECT_EQ(movedIconIndex(3, -16, 64), 0);
  EXPECT_EQ(movedIconIndex(60, 16, 64), 63);
  EXPECT_EQ(movedIconIndex(20, 1, 64), 21);
}

TEST(IconCells, XpIconsByName) {
  EXPECT_EQ(xpIconPath("001-Weapon01"), "Graphics/Icons/001-Weapon01.png");
  // A name that already has the ending keeps it as written and gets no second one.
  EXPECT_EQ(xpIconPath("Sword.PNG"), "Graphics/Icons/Sword.PNG");
  // The cut counts characters, not bytes: three characters are five bytes here. The last e is
  // written as \x65 because a plain e would be read as another digit of the escape before it.
  EXPECT_EQ(iconNameAbbreviation("\xC3\x89p\xC3\xA9\x65"), "\xC3\x89p\xC3\xA9");  // "Épée" -> "Épé"
  EXPECT_EQ(iconNameAbbreviation("ab"), "ab");
}

TEST(AssetLookup, TilesetSheetsTryTheFallbackInSystemFirst) {
  // For the sheet's own name Tilesets comes before System, each with .png first and then bare. For
  // the fallback name System comes first and only .png is tried.
  EXPECT_EQ(tilesetSheetCandidates("Dungeon", "TileA"),
            (std::vector<std::string>{"Graphics/Tilesets/Dungeon.png", "Graphics/Tilesets/Dungeon",
                                      "Graphics/System/Dungeon.png", "Graphics/System/Dungeon",
                                      "Graphics/System/TileA.png", "Graphics/Tilesets/TileA.png"}));
  EXPECT_EQ(tilesetSheetCandidates("", "TileB"),
            (std::vector<std::string>{"Graphics/System/TileB.png", "Graphics/Tilesets/TileB.png"}));
  // A JPEG ending decides even against data that begins like a PNG in base64. With no ending the
  // data decides: "/9j/" is how the first bytes of a JPEG look in base64.
  EXPECT_TRUE(parallaxIsJpeg(".JPEG", "iVBOR"));
  EXPECT_TRUE(parallaxIsJpeg("", "/9j/4AAQ"));
  EXPECT_FALSE(parallaxIsJpeg(".png", "iVBOR"));
  // The bare name is the last resort, after the candidates with an ending.
  EXPECT_EQ(audioPlayCandidates({"Audio/BGM"}, "Town").back(), "Audio/BGM/Town");
}

TEST(AssetLookup, ContentDecidesTheMediaTypeNotTheEnding) {
  // The length must be given, since the header contains zero bytes and would otherwise end after
  // "MThd".
  const std::string midi("MThd\0\0\0\x06\0\x01", 10);
  EXPECT_EQ(sniffMedia(midi), MediaContent::Midi);
  EXPECT_EQ(mediaTypeFor(midi, "audio/ogg"), "audio/midi");
  EXPECT_EQ(mediaTypeFor(std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "audio/ogg"), "audio/wav");
  EXPECT_EQ(mediaTypeFor("\x89PNG\r\n\x1a\n....", "image/jpeg"), "image/png");
  EXPECT_EQ(mediaTypeFor("\xFF\xD8\xFF\xE0", "image/png"), "image/jpeg");
  EXPECT_EQ(mediaTypeFor("OggS", "audio/mpeg"), "audio/ogg");
  // Content that is not recognised keeps the type the caller passed in.
  EXPECT_EQ(mediaTypeFor("????", "audio/ogg"), "audio/ogg");
  EXPECT_TRUE(isAudioContent(MediaContent::Midi));
  EXPECT_FALSE(isImageContent(MediaContent::Midi));
  // Files shorter than a magic are of no known kind (and do not stop the look).
  for (std::string_view tiny : {std::string_view(""), std::string_view("B"), std::string_view("\xFF", 1),
                                std::string_view("RIF"), std::string_view("\x89PN")})
    EXPECT_EQ(sniffMedia(tiny), MediaContent::Unknown) << tiny.size();
}

TEST(LruCache, DropsTheLeastRecentlyUsedPastTheBudget) {
  LruCache<int> cache(100);
  cache.put("a", 1, 40);
  cache.put("b", 2, 40);
  // The call matters as well as its result: a find counts as a use and moves "a" ahead of "b".
  ASSERT_NE(cache.find("a"), nullptr);  // "b" is now the least recently used
  // The total would be 120 against a budget of 100, so one value goes and 80 remain.
  cache.put("c", 3, 40);
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_EQ(cache.totalCost(), 80u);
  // The old cost of 40 is taken off before the new 10 is added: 80 - 40 + 10 = 50.
  cache.put("a", 4, 10);  // replacing counts the new cost only
  EXPECT_EQ(cache.totalCost(), 50u);
  EXPECT_EQ(*cache.find("a"), 4);
  cache.put("huge", 5, 500);  // alone over budget: kept, everything else goes
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains("huge"));
  // This put pushes out "huge", as 501 is far over the budget; the three small values together
  // then cost only 3.
  cache.put("x:1", 1, 1);
  cache.put("y:1", 1, 1);
  cache.put("x:2", 1, 1);
  // Returns how many values were dropped. Their costs leave the total too, so only the 1 of "y:1"
  // remains.
  EXPECT_EQ(cache.eraseIf([](const std::string& k) { return k.rfind("x:", 0) == 0; }), 2u);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.totalCost(), 1u);
  cache.clear();
  EXPECT_EQ(cache.totalCost(), 0u);
  EXPECT_EQ(cache.find("y:1"), nullptr);
}

// Values in use elsewhere free nothing when dropped: they stay, the others go
// first, and a new value fits only in the room they leave.
TEST(LruCache, ValuesInUseStayAndLeaveTheirRoomTaken) {
  std::set<int> held;
  LruCache<int> cache(100);
  // The callback reads held by reference, so each later change of the set changes what the cache
  // may drop, without any call to tell it.
  cache.setInUse([&](const int& v) { return held.count(v) != 0; });
  EXPECT_TRUE(cache.fits(500)) << "nothing in use: anything fits, alone";
  cache.put("a", 1, 40);
  cache.put("b", 2, 40);
  held = {1};             // "a" is the least recently used, but in use
  cache.put("c", 3, 40);  // over budget: "b" goes, not "a"
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_EQ(cache.costInUse(), 40u);
  // The room is the budget less what is in use, 100 - 40 = 60; the cost of "c" does not count,
  // because it could be dropped.
  EXPECT_TRUE(cache.fits(60));
  EXPECT_FALSE(cache.fits(61));
  held = {1, 3};
  EXPECT_EQ(cache.costInUse(), 80u);
  EXPECT_FALSE(cache.fits(21));
  // Added to the 80 in use, this size would wrap round to 79 and seem to fit.
  EXPECT_FALSE(cache.fits(size_t(-1)));  // no wrap-around
  held.clear();
  EXPECT_TRUE(cache.fits(100));
  // Dropping one old value would still leave 40 + 90 = 130, so both must go before the total of 90
  // is within budget.
  cache.put("d", 4, 90);  // nothing held: the old ones go as before
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace tavrel::ui::assets
