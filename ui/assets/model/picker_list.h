#pragma once
// What the asset picker lists for a filter text: "(None)", the matching
// entries, then a row offering the typed name when no file is called so.

#include <string>
#include <string_view>
#include <vector>

#include "ui/assets/model/asset_types.h"

namespace tavrel::ui::assets {

struct PickerRow {
  enum class Kind { None, Custom, Entry };
  Kind kind = Kind::None;
  size_t entry = 0;        // index into the entries, for Kind::Entry
  std::string customName;  // the trimmed filter, for Kind::Custom
};

class PickerList {
 public:
  PickerList() = default;
  explicit PickerList(std::vector<AssetEntry> entries);

  const std::vector<AssetEntry>& entries() const { return entries_; }
  // Rows for `filter`: an entry stays when its lower-case name contains the
  // trimmed filter in lower case.
  std::vector<PickerRow> rows(std::string_view filter) const;
  // The row that typing `filter` selects among its `rows`: the first entry,
  // else the typed name's row; -1 when nothing is typed.
  static int typedSelection(std::string_view filter, const std::vector<PickerRow>& rows);
  // Index of the entry named exactly `name`, or -1.
  int find(std::string_view name) const;

 private:
  std::vector<AssetEntry> entries_;
  std::vector<std::string> folded_;  // lower-case names, computed once per listing
};

// Playback settings from the 0..100 volume and 50..150 pitch sliders.
double playbackVolume(int volume);  // volume / 100 in 0..1
double playbackRate(int pitch);     // pitch / 100 in 0.5..2

}  // namespace tavrel::ui::assets
