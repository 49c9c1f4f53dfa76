// Missing files and case mismatches: each name is looked up as the engine
// looks it up — in its folder, as written and with each ending the engine
// tries — first in the project, then in the configured RTP.

#include <array>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/checks/check_families.h"

namespace tavrel::model::checks {
namespace {

// Endings are stored without the dot, which find adds. Their order decides which file is named
// when several match only under another case.
constexpr std::array<std::string_view, 4> kImageEndings = {"png", "jpg", "jpeg", "bmp"};
constexpr std::array<std::string_view, 6> kAudioEndings = {"ogg", "mid", "midi", "wav", "mp3", "wma"};

// Folds ASCII letters only and leaves other bytes alone, so multi-byte characters stay intact. Two
// names that differ in the case of an accented letter do not match, and such a file is reported as
// missing.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// One folder's files, by exact name and by name without case.
struct FolderIndex {
  std::unordered_set<std::string> exact;
  // Maps a folded name to the spelling listed in the folder, so that a finding can show the real
  // file name.
  std::unordered_map<std::string, std::string> byFolded;
};

class Lookup {
 public:
  // Keeps the pointer, so the folder map must outlive the lookup. Null means there is no such set
  // of folders, and every find then gives None.
  explicit Lookup(const std::map<std::string, std::vector<std::string>>* folders) : folders_(folders) {}

  enum class Hit { None, Exact, OtherCase };
  // Sets `found` only when it returns OtherCase.
  Hit find(const AssetPlace& place, bool audio, std::string& found) {
    if (!folders_) return Hit::None;
    const FolderIndex& index = indexOf(place.folder);
    std::vector<std::string> candidates = {place.base};
    for (std::string_view ending : audio ? std::span<const std::string_view>(kAudioEndings)
                                         : std::span<const std::string_view>(kImageEndings))
      candidates.push_back(place.base + "." + std::string(ending));
    // All exact candidates are tried before any folded one, so a usable file is never reported for
    // its case. With "hero.png" and "Hero.jpg" in the folder, the image "Hero" is Exact through
    // the jpg, although png comes earlier in the list.
    for (const std::string& c : candidates)
      if (index.exact.count(c)) return Hit::Exact;
    for (const std::string& c : candidates)
      if (auto it = index.byFolded.find(folded(c)); it != index.byFolded.end()) {
        found = it->second;
        return Hit::OtherCase;
      }
    return Hit::None;
  }

 private:
  // Builds a folder's index on its first request and keeps it. A folder that was not listed gets
  // an empty index, so each name in it comes out as None. The returned reference survives later
  // insertions, since an unordered_map does not move its elements.
  const FolderIndex& indexOf(const std::string& folder) {
    auto it = indexes_.find(folder);
    if (it != indexes_.end()) return it->second;
    FolderIndex& index = indexes_[folder];
    if (auto listed = folders_->find(folder); listed != folders_->end())
      for (const std::string& name : listed->second) {
        index.exact.insert(name);
        // emplace keeps the first of several names that fold alike, so the listing order picks the
        // one shown.
        index.byFolded.emplace(folded(name), name);
      }
    return index;
  }

  const std::map<std::string, std::vector<std::string>>* folders_;
  std::unordered_map<std::string, FolderIndex> indexes_;
};

}  // namespace

void checkFiles(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink) {
  Lookup project(&snapshot.folders);
  Lookup rtp(snapshot.rtpFolders ? &*snapshot.rtpFolders : nullptr);
  // What a name came to, worked out once for however many places name it.
  struct Outcome {
    std::string check;  // empty: found
    std::string messageKey;
    rpg::TextVariables variables;
  };
  // The type is part of the key because the same name under another type may lie in another folder
  // and take other endings.
  std::map<std::pair<AssetType, std::string>, Outcome> outcomes;
  auto outcomeOf = [&](AssetType type, const std::string& name) -> Outcome {
    const std::string folder(assetFolder(type));
    const auto place = assetLocation(type, name);
    // A name that leads to no place is missing without a lookup, and the finding names the type's
    // own folder.
    if (!place)
      return {"files.missing", "problems.message.fileMissing", {{"name", name}, {"folder", folder}}};
    std::string found;
    const bool audio = isAudio(type);
    const auto hit = project.find(*place, audio, found);
    if (hit == Lookup::Hit::Exact) return {};
    // A case mismatch in the project settles the matter before the RTP is asked, even if the RTP
    // has the exact name.
    if (hit == Lookup::Hit::OtherCase)
      return {"files.case",
              "problems.message.fileCase",
              {{"name", name}, {"found", found}, {"folder", place->folder}}};
    const auto rtpHit = rtp.find(*place, audio, found);
    if (rtpHit == Lookup::Hit::Exact) return {};
    if (rtpHit == Lookup::Hit::OtherCase)
      return {"files.case",
              "problems.message.fileCaseRtp",
              {{"name", name}, {"found", found}, {"folder", place->folder}}};
    return {"files.missing", "problems.message.fileMissing", {{"name", name}, {"folder", folder}}};
  };
  uses.each(&ProjectUses::assets, [&](const AssetUse& use) {
    auto key = std::make_pair(use.type, use.name);
    auto it = outcomes.find(key);
    // The lookup runs only for a new pair of type and name, but each use still gets its own
    // finding at its own location.
    if (it == outcomes.end()) it = outcomes.emplace(key, outcomeOf(use.type, use.name)).first;
    const Outcome& outcome = it->second;
    if (!outcome.check.empty()) sink.add(outcome.check, use.at, outcome.messageKey, outcome.variables);
  });
}

}  // namespace tavrel::model::checks
