/*
 * Turns folder listings into the sorted entries a picker offers, and holds the tables and text
 * rules this needs. A type name gives its folders and its kind; groupEntries then filters each
 * listed file by kind, merges files that share a base name, picks one path to preview and sorts by
 * an accent-free key. markMissingCurrent belongs after that sort, because it puts its entry in
 * front regardless of order. The letter helpers work on single code points and expect text that
 * has already passed utf8::valid; other text only gets ASCII lower case.
 */
#include "ui/assets/model/asset_types.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/utf8.h"

namespace tavrel::ui::assets {
namespace {

struct TypeFolders {
  std::string_view type;
  std::vector<std::string> folders;
};

// Built once, on the first call, and shared by reference afterwards; foldersForType hands out
// copies, so a caller can change its list without touching the table.
const std::vector<TypeFolders>& typeTable() {
  static const std::vector<TypeFolders> table = {
      {"bgm", {"Audio/BGM"}},
      {"bgs", {"Audio/BGS"}},
      {"me", {"Audio/ME"}},
      {"se", {"Audio/SE"}},
      {"audio", {"Audio/BGM", "Audio/BGS", "Audio/ME", "Audio/SE"}},
      {"parallax", {"Graphics/Parallaxes", "Graphics/Panoramas"}},
      {"panorama", {"Graphics/Parallaxes", "Graphics/Panoramas"}},
      {"title", {"Graphics/Titles1", "Graphics/Titles2", "Graphics/Titles"}},
      {"character", {"Graphics/Characters"}},
      {"face", {"Graphics/Faces"}},
      {"battler", {"Graphics/Battlers"}},
      {"picture", {"Graphics/Pictures"}},
      {"animation", {"Graphics/Animations"}},
      {"tileset", {"Graphics/Tilesets", "Graphics/System"}},
      {"battleback", {"Graphics/Battlebacks", "Graphics/Battlebacks1", "Graphics/Battlebacks2"}},
      {"gameover", {"Graphics/Gameovers", "Graphics/System"}},
      {"icon", {"Graphics/Icons"}},
      {"fog", {"Graphics/Fogs"}},
      {"autotile", {"Graphics/Autotiles"}},
      {"windowskin", {"Graphics/Windowskins", "Graphics/System"}},
      {"transition", {"Graphics/Transitions"}},
  };
  return table;
}

constexpr std::array<std::string_view, 5> kSoundTypes = {"bgm", "bgs", "me", "se", "audio"};
constexpr std::array<std::string_view, 9> kAudioEndings = {"ogg", "mp3", "wav", "mid", "midi",
                                                           "wma", "m4a", "aac", "flac"};
constexpr std::array<std::string_view, 5> kImageEndings = {"png", "jpg", "jpeg", "bmp", "webp"};

// Changes ASCII letters only and ignores the locale. Bytes of multi-byte UTF-8 letters fall
// outside A to Z and pass through unchanged, so the text keeps its length and its encoding.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Only the text is lowered, so the prefix must be passed in lower case or it can never match.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

// Base letters of U+00C0..U+017F after canonical decomposition; '*' where the
// letter does not decompose (Æ, Ø, Ł, Œ, ...).
constexpr std::string_view kLatinBase =
    "AAAAAA*CEEEEIIII*NOOOOO**UUUUY**aaaaaa*ceeeeiiii*nooooo**uuuuy*y"
    "AaAaAaCcCcCcCcDd**EeEeEeEeEeGgGgGgGgHh**IiIiIiIiI***JjKk*LlLlLl*"
    "***NnNnNn***OoOoOo**RrRrRrSsSsSsSsTtTt**UuUuUuUuUuUuWwYyYZzZzZz*";

char32_t lowerLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // U+00D7 is the multiplication sign, which sits among the capitals and has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Has to come before the range test below: 0x178 is even, so the pairing rule there would turn
  // it into 0x179, a different letter.
  if (c == 0x178) return 0xFF;  // Ÿ pairs with ÿ of Latin-1
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs capital and small letters (even, odd), except
    // the run U+0139..U+0148 and U+0179..U+017E, which pair odd and even.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // U+0100 becomes U+0101 by the even rule and U+0139 becomes U+013A by the odd one. U+0138 is a
    // small letter without a capital, so it is left alone despite being even.
    if (oddCapitals ? (c % 2 == 1) : (c % 2 == 0 && c != 0x138)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Picks the shortest form that holds the code point, with six bits in each continuation byte.
// U+00E9 gives C0 | 3 and 80 | 29, the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes valid UTF-8 (checked by the caller) one code point at a time.
char32_t decodeAt(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte alone sets the length, and the bytes after it are read without a bounds check,
  // which is why validity must be established first. C3 A9 has length 2 and gives (3 << 6) | 29 =
  // E9. The index must stand on a lead byte and is left on the next one.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

}  // namespace

std::vector<std::string> foldersForType(std::string_view type) {
  for (const auto& row : typeTable())
    if (row.type == type) return row.folders;
  return {};
}

AssetKind kindOf(std::string_view type, const std::vector<std::string>& folders) {
  // Sound types are tested first because they are rows of the table too, and the loop below calls
  // any row it finds an image.
  if (std::find(kSoundTypes.begin(), kSoundTypes.end(), type) != kSoundTypes.end()) return AssetKind::Audio;
  for (const auto& row : typeTable())
    if (row.type == type) return AssetKind::Image;
  // Folders matter only for a type the table lacks: an unknown type with "Audio/Voices" is audio,
  // while "picture" stays an image whatever its folders are.
  for (const std::string& f : folders)
    if (startsWithIgnoringCase(f, "audio")) return AssetKind::Audio;
  return AssetKind::Image;
}

std::string endingOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  return lower(fileName.substr(dot + 1));
}

bool acceptedFile(std::string_view fileName, AssetKind kind) {
  if (fileName.empty() || fileName.front() == '.') return false;
  if (fileName.rfind('.') == std::string_view::npos) return false;
  const std::string ending = endingOf(fileName);
  if (kind == AssetKind::Audio)
    return std::find(kAudioEndings.begin(), kAudioEndings.end(), ending) != kAudioEndings.end();
  return std::find(kImageEndings.begin(), kImageEndings.end(), ending) != kImageEndings.end();
}

std::string imageMediaType(std::string_view ending) {
  const std::string e = lower(ending);
  if (e == "jpg" || e == "jpeg") return "image/jpeg";
  if (e == "bmp") return "image/bmp";
  if (e == "webp") return "image/webp";
  if (e == "gif") return "image/gif";
  return "image/png";
}

std::string audioMediaType(std::string_view ending) {
  const std::string e = lower(ending);
  if (e == "mp3") return "audio/mpeg";
  if (e == "wav") return "audio/wav";
  if (e == "m4a" || e == "aac") return "audio/mp4";
  if (e == "flac") return "audio/flac";
  return "audio/ogg";
}

// Only the order of the numbers counts. MIDI and WMA rank behind the other listed endings, so they
// become the preview only when none of those shares the name.
int audioRank(std::string_view ending) {
  const std::string e = lower(ending);
  if (e == "ogg") return 1;
  if (e == "mp3") return 2;
  if (e == "wav") return 3;
  if (e == "m4a") return 4;
  if (e == "flac") return 5;
  if (e == "aac") return 6;
  if (e == "mid" || e == "midi") return 10;
  if (e == "wma") return 11;
  return 50;
}

bool isMidiEnding(std::string_view ending) {
  const std::string e = lower(ending);
  return e == "mid" || e == "midi";
}

std::vector<AssetEntry> groupEntries(const std::vector<FolderListing>& listings, AssetKind kind) {
  struct Building {
    AssetEntry entry;
    int rank = 0;
  };
  std::vector<Building> found;
  // Maps a base name to its position in found. Positions stay right when push_back moves the
  // elements to new storage, which pointers would not.
  std::map<std::string, size_t> byName;
  for (const FolderListing& listing : listings) {
    for (const std::string& file : listing.files) {
      if (!acceptedFile(file, kind)) continue;
      const size_t dot = file.rfind('.');
      const std::string name = file.substr(0, dot);
      const std::string ending = endingOf(file);
      const std::string path = listing.folder + "/" + file;
      // Images all rank 0, and the comparison below is strict, so their first file keeps the
      // primary path. For audio, Town.mid (10) followed by Town.ogg (1) switches the path to the
      // ogg, and both endings stay listed.
      const int rank = kind == AssetKind::Audio ? audioRank(ending) : 0;
      auto [it, isNew] = byName.try_emplace(name, found.size());
      if (isNew) {
        found.push_back({AssetEntry{name, {}, {}, path, false}, rank});
      } else if (rank < found[it->second].rank) {
        found[it->second].entry.primaryPath = path;
        found[it->second].rank = rank;
      }
      AssetEntry& e = found[it->second].entry;
      const std::string tag = upper(ending);
      if (std::find(e.extensions.begin(), e.extensions.end(), tag) == e.extensions.end())
        e.extensions.push_back(tag);
      if (std::find(e.folders.begin(), e.folders.end(), listing.folder) == e.folders.end())
        e.folders.push_back(listing.folder);
    }
  }
  std::vector<std::pair<std::string, AssetEntry>> keyed;
  keyed.reserve(found.size());
  for (Building& b : found) {
    std::sort(b.entry.extensions.begin(), b.entry.extensions.end());
    std::sort(b.entry.folders.begin(), b.entry.folders.end());
    // std::move is only a cast at this point; the entry is moved inside emplace_back, after
    // sortKey has already read its name.
    keyed.emplace_back(sortKey(b.entry.name), std::move(b.entry));
  }
  // Names that differ only in case or accents share a key, so the exact name breaks the tie:
  // "Elan" and "Élan" both give "elan", and "Elan" comes first by its bytes. The keys are computed
  // beforehand to avoid rebuilding them for each comparison.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.name < b.second.name;
  });
  std::vector<AssetEntry> out;
  out.reserve(keyed.size());
  for (auto& [key, entry] : keyed) out.push_back(std::move(entry));
  return out;
}

void markMissingCurrent(std::vector<AssetEntry>& entries, std::string_view current) {
  const std::string name = trimmed(current);
  if (name.empty()) return;
  for (const AssetEntry& e : entries)
    if (e.name == name) return;
  // The new entry shifts the others by one, so positions taken before this call no longer fit. Its
  // path, endings and folders are empty, leaving the missing flag to tell it apart.
  entries.insert(entries.begin(), AssetEntry{name, {}, {}, {}, true});
}

std::string sortKey(std::string_view name) {
  if (!utf8::valid(name)) return lower(name);
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    char32_t c = decodeAt(name, i);
    if (c >= 0x300 && c <= 0x36F) continue;  // a combining mark of a decomposed letter
    if (c >= 0xC0 && c <= 0x17F) {
      const char base = kLatinBase[c - 0xC0];
      // The table keeps the letter's case, so lowerLetter still has to run afterwards: U+00C9 is
      // at index 9, gives "E", and ends up as "e". A "*" leaves the letter itself in place, to be
      // lowered like the rest.
      if (base != '*') c = static_cast<unsigned char>(base);
    }
    appendUtf8(out, lowerLetter(c));
  }
  return out;
}

std::string foldCase(std::string_view text) {
  if (!utf8::valid(text)) return lower(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) appendUtf8(out, lowerLetter(decodeAt(text, i)));
  return out;
}

bool onlyMidi(const AssetEntry& entry) {
  if (entry.missing || !isMidiEnding(endingOf(entry.primaryPath))) return false;
  // Extensions are stored in upper case, hence the lowering. WMA is not in the list, so an entry
  // with MID and WMA still counts as only MIDI; its primary is the MIDI file because 10 ranks
  // before 11.
  for (const std::string& ext : entry.extensions) {
    const std::string e = lower(ext);
    if (e == "ogg" || e == "mp3" || e == "wav" || e == "m4a" || e == "flac") return false;
  }
  return true;
}

std::string trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r')) ++b;
  // Stops at b, so text made only of blanks gives an empty string.
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r'))
    --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace tavrel::ui::assets
