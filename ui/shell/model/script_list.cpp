/*
 * Builds the rows of a script list from its stored entries. The setters only store state;
 * visibleRows works out the rows afresh from entries, filter, content lookup and separator switch
 * on each call, so a caller asks again after changing one of them. The default selection and the
 * membership test look at the entries alone and ignore the filter.
 */
#include "ui/shell/model/script_list.h"

#include <algorithm>
#include <cctype>

namespace tavrel::ui {
namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::string scriptLabel(const std::string& filename) {
  constexpr std::string_view ext = ".rb";
  if (filename.size() >= ext.size() && filename.compare(filename.size() - ext.size(), ext.size(), ext) == 0)
    return filename.substr(0, filename.size() - ext.size());
  return filename;
}

void ScriptListModel::setEntries(std::vector<ScriptEntry> entries) {
  entries_ = std::move(entries);
}

size_t ScriptListModel::separatorCount() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const ScriptEntry& e) { return e.isEmpty; }));
}

std::vector<ScriptRow> ScriptListModel::visibleRows() const {
  std::vector<ScriptRow> rows;
  const std::string needle = lower(filter_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ScriptEntry& e = entries_[i];
    if (hideSeparators_ && e.isEmpty) continue;
    if (!needle.empty() && lower(e.filename).find(needle) == std::string::npos) {
      // A script whose name does not match stays when its text does.
      const std::string* text = contents_ ? contents_(e.filename) : nullptr;
      if (!text || text->find(needle) == std::string::npos) continue;
    }
    // The number is taken before the row is added, so the first gets 1. If entry 0 is hidden,
    // entry 1 becomes number 1 but keeps index 1.
    rows.push_back({i, scriptLabel(e.filename), e.isEmpty, static_cast<int>(rows.size()) + 1});
  }
  return rows;
}

std::optional<std::string> ScriptListModel::defaultSelection() const {
  for (const ScriptEntry& e : entries_)
    if (!e.isEmpty) return e.filename;
  if (!entries_.empty()) return entries_.front().filename;
  return std::nullopt;
}

bool ScriptListModel::contains(const std::string& filename) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const ScriptEntry& e) { return e.filename == filename; });
}

}  // namespace tavrel::ui
