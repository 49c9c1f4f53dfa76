/*
 * Filters a fixed list of asset entries into picker rows, picks the row that typing selects, and
 * converts slider values for playback. Rows refer to entries by index, so they hold only for the
 * list that made them.
 */
#include "ui/assets/model/picker_list.h"

#include <algorithm>

namespace tavrel::ui::assets {

PickerList::PickerList(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {
  folded_.reserve(entries_.size());
  // Reads entries_, as the parameter has been moved from. folded_ stays index for index with it.
  for (const AssetEntry& e : entries_) folded_.push_back(foldCase(e.name));
}

// With only "Town1" listed, typing "town" gives None, Town1 and a custom "town"; typing "TOWN1"
// gives no custom row, since the comparison ignores case.
std::vector<PickerRow> PickerList::rows(std::string_view filter) const {
  std::vector<PickerRow> out;
  out.push_back({PickerRow::Kind::None, 0, {}});
  const std::string typed = trimmed(filter);
  const std::string needle = foldCase(typed);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (needle.empty() || folded_[i].find(needle) != std::string::npos)
      out.push_back({PickerRow::Kind::Entry, i, {}});
  // After the files: the files are what a keyboard user reaches first.
  if (!typed.empty() && std::find(folded_.begin(), folded_.end(), needle) == folded_.end())
    out.push_back({PickerRow::Kind::Custom, 0, typed});
  return out;
}

// The None row is passed over, and -1 also results when rows holds neither an entry nor a custom
// row.
int PickerList::typedSelection(std::string_view filter, const std::vector<PickerRow>& rows) {
  if (trimmed(filter).empty()) return -1;
  int custom = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind == PickerRow::Kind::Entry) return static_cast<int>(i);
    if (rows[i].kind == PickerRow::Kind::Custom) custom = static_cast<int>(i);
  }
  return custom;
}

// Case matters here, unlike in the filter.
int PickerList::find(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<int>(i);
  return -1;
}

double playbackVolume(int volume) {
  return std::clamp(volume / 100.0, 0.0, 1.0);
}
// The slider's 50..150 gives 0.5..1.5; the clamp only acts on values outside 50..200.
double playbackRate(int pitch) {
  return std::clamp(pitch / 100.0, 0.5, 2.0);
}

}  // namespace tavrel::ui::assets
