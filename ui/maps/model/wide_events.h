#pragma once
// Wide events: one event covering a rectangle of cells. The engines know only
// single-cell events, so a wide event is stored as a master event, marked by
// a comment "@wide: W,H" in its first page, plus one ghost event per further
// cell, marked "@wide_ghost: master=ID, offset=DX,DY". Reading a map folds the
// ghosts into their master's size; writing it spreads the master out again.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui::maps {

using Json = nlohmann::ordered_json;

// The largest side a wide event may have; sizes read from a file are held to it.
inline constexpr int kWideLimit = 20;

struct WideSize {
  int width = 1;
  int height = 1;
  friend bool operator==(const WideSize&, const WideSize&) = default;
};

struct GhostMark {
  int64_t master = 0;
  int dx = 0;
  int dy = 0;
  friend bool operator==(const GhostMark&, const GhostMark&) = default;
};

// The size a master marker's text gives ("@wide: 3,2" or "@wide: width=3,
// height=2", any case), none when the text is no master marker. Sizes are
// clamped to 1..kWideLimit.
std::optional<WideSize> masterMarker(std::string_view text);
// The master and offset a ghost marker's text gives, none when it is none.
std::optional<GhostMark> ghostMarker(std::string_view text);
// The size a name tag gives ("Gate [3x2]", "Gate [Wide: 3x2]"), clamped.
std::optional<WideSize> sizeFromName(std::string_view name);

// The comment texts of page 1's list (108 and 408 commands whose first
// parameter is a string), in order.
std::vector<std::string> firstPageComments(const Json& event);
// The ghost marker of an event's page 1, if any.
std::optional<GhostMark> ghostMarkOf(const Json& event);

// An event's size: its numeric width/height fields, both overridden by a
// master marker on page 1; when one is still missing, the name's tag gives
// both. None when nothing gives a size larger than 1 x 1.
std::optional<WideSize> wideSize(const Json& event);

struct GhostRecord {
  int64_t id = 0;
  int dx = 0;
  int dy = 0;
  friend bool operator==(const GhostRecord&, const GhostRecord&) = default;
};
// Master id -> its ghosts in ascending id order.
using GhostMap = std::map<int64_t, std::vector<GhostRecord>>;

struct CollapsedEvents {
  Json events = Json::object();  // the events mapping without the ghosts, masters sized
  GhostMap ghosts;
};
// A map's events as read: every ghost whose master is among the events is
// taken out and recorded; each remaining event gets `width` and `height`
// (its size, at least its largest ghost offset + 1, at most kWideLimit).
// A ghost whose master is gone stays an ordinary event.
CollapsedEvents collapseWideEvents(const Json& events);

// Whether any event of the mapping is a ghost of a master that is present
// (so that the events as shown differ from the events as stored).
bool holdsGhosts(const Json& events);
// The events as the user sees them: the mapping itself when it holds no
// ghosts, else its collapsed form (null when it holds none, so that callers
// keep using the mapping they have without a copy).
Json foldGhosts(const Json& events);

// Which shown master each folded ghost is drawn in (ghost key -> master key).
using FoldedGhosts = std::map<std::string, std::string>;
// The ghosts foldGhosts folds, as FoldedGhosts.
FoldedGhosts foldedGhostsOf(const Json& events);
// `shown` (the events of `stored` folded, its ghosts in `folded`) brought up
// to date after the events under `keys` changed in `stored`, touching only
// what they reach: the changed events, the masters their ghosts belong to,
// and ghosts that lost or found their master. Gives the shown keys that
// changed (a key no longer shown included).
std::set<std::string> refoldGhosts(const Json& stored, Json& shown, FoldedGhosts& folded,
                                   const std::set<std::string>& keys);

// The key under which `key` is shown in `shown` (the events folded, see
// foldGhosts): the key itself when it is shown, its master's when it is a
// ghost folded into one (looked up in `stored`), else the key (it is gone).
std::string shownKeyOf(const Json& stored, const Json& shown, const std::string& key);

// The ids handed out while spreading wide events over a map.
class GhostIds {
 public:
  // `events`: the mapping whose ids are in use; `recorded`: every master's
  // recorded ghosts, whose ids are kept back for their own master.
  GhostIds(const Json& events, const GhostMap& recorded);
  // The id of one more ghost of `master`: its next recorded id no other event
  // took, else the next free id. None when no id is left.
  std::optional<int64_t> take(int64_t master);

 private:
  std::set<int64_t> used_;
  std::set<int64_t> reserved_;
  std::map<int64_t, size_t> nextRecorded_;
  const GhostMap& recorded_;
  int64_t next_ = 0;
};

// One event as written: its id from the `id` field or `key`, no
// `common_event_id`, no `width`/`height`. A 1 x 1 event loses page 1's master
// markers; a larger one (given a copy of `defaultPage` when it has no page)
// gets "@wide: W,H" first on page 1 and is followed by its ghosts, one per
// further cell in row order, named "<name or EV<id>>_ghost_<dx>_<dy>", each
// page a copy of the master's with a blank graphic and the ghost marker
// first. Empty when no id is left for a ghost.
std::vector<Json> expandWideEvent(const std::string& key, const Json& event, GhostIds& ids,
                                  const Json& defaultPage);

// Every event of `events` (as collapsed) as written, keyed by id in id order.
Json expandWideEvents(const Json& events, const GhostMap& recorded, const Json& defaultPage);

}  // namespace tavrel::ui::maps
