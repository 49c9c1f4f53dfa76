#pragma once
// Game data names project files by bare name; these are the rules that turn a
// folder listing into the entries a picker shows: which folders an asset type
// lives in, which endings count, how files sharing a base name group into one
// entry, which of them a preview uses, and how entries sort.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui::assets {

enum class AssetKind : uint8_t { Audio, Image };

// The folders an asset type is searched in, in order; empty for an unknown type.
std::vector<std::string> foldersForType(std::string_view type);
// Audio when the type is one of the sound types or a folder begins with
// "audio" (any case); otherwise image.
AssetKind kindOf(std::string_view type, const std::vector<std::string>& folders);

// The text after the last dot of a file name, in lower case ("" without one).
std::string endingOf(std::string_view fileName);
// Whether a listed file may be offered for the kind (never a dot file).
bool acceptedFile(std::string_view fileName, AssetKind kind);
// Media types by ending (lower case, no dot).
std::string imageMediaType(std::string_view ending);
std::string audioMediaType(std::string_view ending);
// Preview preference of an audio ending: lower is better.
int audioRank(std::string_view ending);
bool isMidiEnding(std::string_view ending);

struct AssetEntry {
  std::string name;                     // file name without its last extension
  std::vector<std::string> extensions;  // upper case, sorted
  std::vector<std::string> folders;     // sorted
  std::string primaryPath;              // folder + "/" + file name; empty when missing
  bool missing = false;
};

struct FolderListing {
  std::string folder;
  std::vector<std::string> files;  // as listed, without folder part
};

// Groups the accepted files of every folder into entries by base name and
// sorts them by `sortKey`. For audio the primary path is the best-ranked
// ending (ties keep the first found); for images the first file found.
std::vector<AssetEntry> groupEntries(const std::vector<FolderListing>& listings, AssetKind kind);

// Puts an entry marked missing first when `current` (trimmed) is not blank and
// no entry has exactly that name (case matters: the engine's lookup may).
void markMissingCurrent(std::vector<AssetEntry>& entries, std::string_view current);

// Text compared when sorting names: lower case with accents dropped (the
// letter's decomposition without its combining marks), so "Élan" sorts with
// "elan". Invalid UTF-8 is compared as it is.
std::string sortKey(std::string_view name);

// Lower case without dropping accents, for comparisons that ignore case only.
std::string foldCase(std::string_view text);

// Whether an entry that has a MIDI primary file has nothing else to preview.
bool onlyMidi(const AssetEntry& entry);

// Trims ASCII blanks at both ends.
std::string trimmed(std::string_view text);

}  // namespace tavrel::ui::assets
