/*
 * Turns events that cover several map cells into sets of single-cell events and back. Marker
 * comments are parsed by masterMarker and ghostMarker, and wideSize weighs them against an event's
 * fields and name. collapseWideEvents folds ghosts into their masters and records their ids in a
 * GhostMap; expandWideEvents takes that map back, so that ghosts can get their old ids again.
 * Between the two, refoldGhosts keeps the folded form in step with changes to the stored one.
 */
#include "ui/maps/model/wide_events.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace tavrel::ui::maps {

namespace {

// A small cursor over a marker's text; every match ignores case.
struct Scan {
  std::string_view text;
  size_t at = 0;

  void spaces() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  // `w` must be given in lower case, as only the text's side is lowered. The cursor moves on a
  // full match only, so after a failed word another form can be tried from the same place, as
  // masterMarker does with "width=".
  bool word(std::string_view w) {
    if (text.size() - at < w.size()) return false;
    for (size_t i = 0; i < w.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[at + i])) != w[i]) return false;
    at += w.size();
    return true;
  }
  // A decimal number of at most nine digits (more is no number here).
  std::optional<int64_t> number() {
    const size_t start = at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // A tenth digit fails the whole number instead of cutting it off, so a result is at most
      // 999999999 and fits an int.
      if (at - start == 9) return std::nullopt;
      value = value * 10 + (text[at++] - '0');
    }
    if (at == start) return std::nullopt;
    return value;
  }
};

// Clamps in 64 bits before narrowing, so a huge field value gives 20 and not a wrapped int.
int clampSide(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 1, kWideLimit));
}

bool isMasterText(std::string_view text) {
  return masterMarker(text).has_value();
}

bool isGhostText(std::string_view text) {
  return ghostMarker(text).has_value();
}

// Reads integers only: a float, string or null under `key` gives `fallback`, just as a missing key
// does.
int64_t intOf(const Json& object, const char* key, int64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
  return fallback;
}

// Any 18 digits fit an int64_t, so the loop needs no overflow check. A sign, space or letter makes
// the key non-numeric; such events are carried along by the folding but neither fold nor get a
// size.
std::optional<int64_t> keyNumber(std::string_view key) {
  if (key.empty() || key.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The comment text of a command, if it is a 108/408 whose first parameter is a string.
const std::string* commentText(const Json& command) {
  if (!command.is_object()) return nullptr;
  // A command may use the short keys c and p or the long ones, and each is looked up on its own.
  // The -1 for a missing code matches neither comment code.
  const int64_t code = intOf(command, command.contains("c") ? "c" : "code", -1);
  if (code != 108 && code != 408) return nullptr;
  auto params = command.find(command.contains("p") ? "p" : "parameters");
  if (params == command.end() || !params->is_array() || params->empty() || !(*params)[0].is_string())
    return nullptr;
  // Points into `command`, so it is good only while that Json lives unchanged.
  return &(*params)[0].get_ref<const std::string&>();
}

// Null as soon as a step is missing or of the wrong type; otherwise a pointer into `event`,
// through which expandWideEvent replaces the list in place.
Json* firstPageList(Json& event) {
  auto pages = event.find("pages");
  if (pages == event.end() || !pages->is_array() || pages->empty() || !(*pages)[0].is_object())
    return nullptr;
  auto list = (*pages)[0].find("list");
  return list != (*pages)[0].end() && list->is_array() ? &*list : nullptr;
}

// `list` without the commands whose comment text `drop` accepts.
template <typename Drop>
Json withoutMarkers(const Json& list, Drop drop) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& command : list) {
    const std::string* text = commentText(command);
    if (text && drop(*text)) continue;
    out.push_back(command);
  }
  return out;
}

// Uses the short keys, which commentText looks for first, so a marker written here is found again
// on reading.
Json comment(std::string text) {
  return Json{{"i", 0}, {"c", 108}, {"p", Json::array({std::move(text)})}};
}

// Starts from a copy, so fields outside the table survive. A graphic that is no object becomes
// just tile_id 0 and an empty character_name, the two keys written in every case.
Json blankGraphic(const Json& graphic) {
  static const std::pair<const char*, Json> kBlank[] = {
      {"tile_id", 0}, {"character_name", ""}, {"character_index", 0}, {"direction", 2}, {"pattern", 0}};
  Json out = graphic.is_object() ? graphic : Json::object();
  // Only the keys the engine's graphic has: XP's has no character_index.
  for (const auto& [key, value] : kBlank)
    if (out.contains(key) || std::string_view(key) == "tile_id" || std::string_view(key) == "character_name")
      out[key] = value;
  return out;
}

}  // namespace

// "@wide_ghost:" fails at the first word because the colon must follow "wide" at once, so a
// ghost's text is not taken for a master's. Text after the second number is ignored. "@wide: 0,50"
// gives 1 x 20 through clampSide.
std::optional<WideSize> masterMarker(std::string_view text) {
  Scan s{text};
  if (!s.word("@wide:")) return std::nullopt;
  s.spaces();
  if (s.word("width=")) {
    auto w = s.number();
    if (!w || !s.word(",")) return std::nullopt;
    s.spaces();
    if (!s.word("height=")) return std::nullopt;
    auto h = s.number();
    if (!h) return std::nullopt;
    return WideSize{clampSide(*w), clampSide(*h)};
  }
  auto w = s.number();
  if (!w) return std::nullopt;
  s.spaces();
  if (!s.word(",")) return std::nullopt;
  s.spaces();
  auto h = s.number();
  if (!h) return std::nullopt;
  return WideSize{clampSide(*w), clampSide(*h)};
}

// Numbers take no sign, so offsets are never negative, and the second one must follow its comma
// without a space. Whether the master exists is left to the callers.
std::optional<GhostMark> ghostMarker(std::string_view text) {
  Scan s{text};
  if (!s.word("@wide_ghost:")) return std::nullopt;
  s.spaces();
  if (!s.word("master=")) return std::nullopt;
  auto master = s.number();
  if (!master || !s.word(",")) return std::nullopt;
  s.spaces();
  if (!s.word("offset=")) return std::nullopt;
  auto dx = s.number();
  if (!dx || !s.word(",")) return std::nullopt;
  auto dy = s.number();
  if (!dy) return std::nullopt;
  // An offset beyond the largest size cannot belong to a wide event.
  if (*dx >= kWideLimit || *dy >= kWideLimit) return std::nullopt;
  // Offsets are at most 19 here, so the casts lose nothing and a size grown to offset + 1 stays
  // within kWideLimit without another clamp.
  return GhostMark{*master, static_cast<int>(*dx), static_cast<int>(*dy)};
}

std::optional<WideSize> sizeFromName(std::string_view name) {
  // Tries each bracket in turn with a new Scan: in "Gate [old] [3x2]" the first fails at its
  // number and the second gives 3 x 2.
  for (size_t open = name.find('['); open != std::string_view::npos; open = name.find('[', open + 1)) {
    Scan s{name, open + 1};
    if (s.word("wide:")) s.spaces();
    auto w = s.number();
    if (!w || !(s.word("x"))) continue;
    auto h = s.number();
    if (!h || !s.word("]")) continue;
    return WideSize{clampSide(*w), clampSide(*h)};
  }
  return std::nullopt;
}

std::vector<std::string> firstPageComments(const Json& event) {
  std::vector<std::string> out;
  if (!event.is_object()) return out;
  // The cast only lets firstPageList serve const events too; it looks things up and writes
  // nothing, and the result is held as const.
  const Json* list = firstPageList(const_cast<Json&>(event));
  if (!list) return out;
  for (const Json& command : *list)
    if (const std::string* text = commentText(command)) out.push_back(*text);
  return out;
}

std::optional<GhostMark> ghostMarkOf(const Json& event) {
  for (const std::string& text : firstPageComments(event))
    if (auto mark = ghostMarker(text)) return mark;
  return std::nullopt;
}

std::optional<WideSize> wideSize(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  // Optionals tell a missing side from a side of 1. Width 4 alone with the name "Gate [3x2]"
  // becomes 3 x 2; without a tag it becomes 4 x 1.
  std::optional<int64_t> w, h;
  if (auto it = event.find("width"); it != event.end() && it->is_number()) w = intOf(event, "width", 1);
  if (auto it = event.find("height"); it != event.end() && it->is_number()) h = intOf(event, "height", 1);
  for (const std::string& text : firstPageComments(event))
    if (auto m = masterMarker(text)) {
      // Both sides are now set, so the name is no longer looked at.
      w = m->width, h = m->height;
      break;
    }
  if (!w || !h) {
    auto name = event.find("name");
    if (name != event.end() && name->is_string())
      if (auto tag = sizeFromName(name->get_ref<const std::string&>())) w = tag->width, h = tag->height;
  }
  if (!w && !h) return std::nullopt;
  const WideSize size{clampSide(w.value_or(1)), clampSide(h.value_or(1))};
  if (size.width == 1 && size.height == 1) return std::nullopt;
  return size;
}

CollapsedEvents collapseWideEvents(const Json& events) {
  CollapsedEvents out;
  if (!events.is_object()) return out;
  // Which keys are ghosts, and of whom.
  std::map<std::string, GhostMark> marks;
  for (const auto& [key, event] : events.items())
    if (auto mark = ghostMarkOf(event); mark && keyNumber(key)) marks[key] = *mark;
  // Needs every mark gathered first: a master that is itself a ghost does not count, so chains are
  // not folded and no event vanishes into one that is not shown.
  auto masterPresent = [&](int64_t id) {
    const std::string key = std::to_string(id);
    return events.contains(key) && events[key].is_object() && !marks.count(key);
  };
  for (const auto& [key, mark] : marks) {
    if (!masterPresent(mark.master)) continue;
    out.ghosts[mark.master].push_back({*keyNumber(key), mark.dx, mark.dy});
  }
  // `marks` runs in text order, where "10" comes before "9", so the ghosts are sorted by number.
  // GhostIds::take hands recorded ids out in this order.
  for (auto& [master, ghosts] : out.ghosts)
    std::sort(ghosts.begin(), ghosts.end(),
              [](const GhostRecord& a, const GhostRecord& b) { return a.id < b.id; });
  for (const auto& [key, event] : events.items()) {
    if (auto it = marks.find(key); it != marks.end() && masterPresent(it->second.master)) continue;
    Json copy = event;
    if (copy.is_object() && keyNumber(key)) {
      // The ghosts can widen a master but not shrink it: a size of 2 x 1 with a ghost at offset
      // 2,1 grows to 3 x 2.
      WideSize size = wideSize(event).value_or(WideSize{});
      if (auto g = out.ghosts.find(*keyNumber(key)); g != out.ghosts.end())
        for (const GhostRecord& r : g->second) {
          size.width = std::max(size.width, r.dx + 1);
          size.height = std::max(size.height, r.dy + 1);
        }
      copy["width"] = size.width;
      copy["height"] = size.height;
    }
    out.events[key] = std::move(copy);
  }
  return out;
}

// Stops at the first ghost that collapseWideEvents would fold, so foldGhosts copies the mapping
// only when something folds.
bool holdsGhosts(const Json& events) {
  if (!events.is_object()) return false;
  for (const auto& [key, event] : events.items()) {
    auto mark = ghostMarkOf(event);
    if (!mark || !keyNumber(key)) continue;
    auto master = events.find(std::to_string(mark->master));
    if (master != events.end() && master->is_object() && !ghostMarkOf(*master)) return true;
  }
  return false;
}

Json foldGhosts(const Json& events) {
  if (!holdsGhosts(events)) return Json();
  return collapseWideEvents(events).events;
}

// The test must agree with the one in collapseWideEvents, since refoldGhosts relies on this map to
// say which keys `shown` leaves out.
FoldedGhosts foldedGhostsOf(const Json& events) {
  FoldedGhosts out;
  if (!events.is_object()) return out;
  for (const auto& [key, event] : events.items()) {
    auto mark = ghostMarkOf(event);
    if (!mark || !keyNumber(key)) continue;
    const std::string master = std::to_string(mark->master);
    auto it = events.find(master);
    if (it != events.end() && it->is_object() && !ghostMarkOf(*it)) out[key] = master;
  }
  return out;
}

// Works in two passes. The first updates `folded` and collects the touched keys, reading `shown`
// as it was before the change; the second rebuilds each touched entry from `stored`. So `stored`
// must already hold the change, while `folded` and `shown` must still match each other.
std::set<std::string> refoldGhosts(const Json& stored, Json& shown, FoldedGhosts& folded,
                                   const std::set<std::string>& keys) {
  std::set<std::string> touched;
  if (!stored.is_object() || !shown.is_object()) return touched;
  // A present master that is no ghost itself.
  auto masterOf = [&](const std::string& key) -> std::optional<std::string> {
    auto it = stored.find(key);
    if (it == stored.end() || !keyNumber(key)) return std::nullopt;
    auto mark = ghostMarkOf(*it);
    if (!mark) return std::nullopt;
    const std::string master = std::to_string(mark->master);
    auto m = stored.find(master);
    if (m == stored.end() || !m->is_object() || ghostMarkOf(*m)) return std::nullopt;
    return master;
  };
  auto releaseGhostsOf = [&](const std::string& master) {
    for (auto it = folded.begin(); it != folded.end();)
      if (it->second == master) {
        touched.insert(it->first);
        it = folded.erase(it);
      } else {
        ++it;
      }
  };
  for (const std::string& key : keys) {
    touched.insert(key);
    // Cuts the old link before looking for a new one. The old master is touched as well, because a
    // ghost that moved to another master must stop counting towards its size.
    if (auto it = folded.find(key); it != folded.end()) {
      touched.insert(it->second);
      folded.erase(it);
    }
    const auto it = stored.find(key);
    const bool present = it != stored.end() && it->is_object();
    // A master gone, or become a ghost, lets its ghosts go: they are ordinary events now.
    if (!present || ghostMarkOf(*it)) releaseGhostsOf(key);
    if (auto master = masterOf(key)) {
      folded[key] = *master;
      touched.insert(*master);
    } else if (present && !shown.contains(key) && !ghostMarkOf(*it) && keyNumber(key)) {
      // An event new on the map (or no ghost any more) gathers the ghosts that name it.
      for (const auto& [other, event] : stored.items())
        if (!folded.count(other) && other != key)
          if (auto mark = ghostMarkOf(event);
              mark && std::to_string(mark->master) == key && keyNumber(other)) {
            folded[other] = key;
            // Touching the gathered ghost makes the second pass take its own entry out of `shown`.
            touched.insert(other);
          }
    }
  }
  for (const std::string& key : touched) {
    auto it = stored.find(key);
    // A ghost now folded leaves `shown` just as a deleted event does; erasing a key that is not
    // there does nothing.
    if (it == stored.end() || folded.count(key)) {
      shown.erase(key);
      continue;
    }
    Json copy = *it;
    if (copy.is_object() && keyNumber(key)) {
      // Sized afresh from `stored`, not from the entry in `shown`, so a master that lost a ghost
      // does not keep its grown size.
      WideSize size = wideSize(*it).value_or(WideSize{});
      for (const auto& [ghost, master] : folded) {
        if (master != key) continue;
        if (auto g = stored.find(ghost); g != stored.end())
          if (auto mark = ghostMarkOf(*g)) {
            size.width = std::max(size.width, mark->dx + 1);
            size.height = std::max(size.height, mark->dy + 1);
          }
      }
      copy["width"] = size.width;
      copy["height"] = size.height;
    }
    // A key new to `shown` lands at its end, as this Json type keeps insertion order; the order
    // can therefore differ from that of a fresh fold.
    shown[key] = std::move(copy);
  }
  return touched;
}

std::string shownKeyOf(const Json& stored, const Json& shown, const std::string& key) {
  if (shown.is_object() && shown.contains(key)) return key;
  if (!stored.is_object()) return key;
  auto it = stored.find(key);
  if (it == stored.end()) return key;
  if (auto mark = ghostMarkOf(*it)) {
    const std::string master = std::to_string(mark->master);
    if (shown.is_object() && shown.contains(master)) return master;
  }
  return key;
}

// Holds `recorded` by reference, so that map must outlive this object. An event's key and its `id`
// field may differ, and both count as used.
GhostIds::GhostIds(const Json& events, const GhostMap& recorded) : recorded_(recorded) {
  if (events.is_object())
    for (const auto& [key, event] : events.items()) {
      if (auto id = keyNumber(key)) used_.insert(*id);
      if (event.is_object() && event.contains("id")) used_.insert(intOf(event, "id", 0));
    }
  for (const auto& [master, ghosts] : recorded)
    for (const GhostRecord& g : ghosts) reserved_.insert(g.id);
  // Fresh ids start above both sets: with events 1, 2 and 5 and recorded ghosts 8 and 9, the first
  // fresh id is 10. Gaps below are not filled.
  next_ = std::max(used_.empty() ? 0 : *used_.rbegin(), reserved_.empty() ? 0 : *reserved_.rbegin());
}

std::optional<int64_t> GhostIds::take(int64_t master) {
  if (auto it = recorded_.find(master); it != recorded_.end()) {
    // A reference into the map, so the position lasts between calls. It starts at 0 and only moves
    // forward; a recorded id that another event took is passed over for good.
    size_t& at = nextRecorded_[master];
    while (at < it->second.size()) {
      const int64_t id = it->second[at++].id;
      if (!used_.count(id)) {
        used_.insert(id);
        return id;
      }
    }
  }
  // INT32_MAX itself is the last id this can give.
  while (next_ < INT32_MAX) {
    const int64_t id = ++next_;
    if (used_.count(id) || reserved_.count(id)) continue;
    used_.insert(id);
    return id;
  }
  return std::nullopt;
}

std::vector<Json> expandWideEvent(const std::string& key, const Json& source, GhostIds& ids,
                                  const Json& defaultPage) {
  std::vector<Json> out;
  if (!source.is_object()) {
    out.push_back(source);
    return out;
  }
  Json master = source;
  const int64_t id = master.contains("id") ? intOf(master, "id", 0) : keyNumber(key).value_or(0);
  // Read before the fields are erased below; from here on the marker carries the size.
  const int width = clampSide(intOf(master, "width", 1)), height = clampSide(intOf(master, "height", 1));
  master.erase("common_event_id");
  master.erase("width");
  master.erase("height");
  if (width == 1 && height == 1) {
    // A marker left here would bring the old size back on the next read, since it outranks the
    // fields. Ghost markers stay, so an event whose master is gone keeps its link.
    if (Json* list = firstPageList(master)) *list = withoutMarkers(*list, isMasterText);
    out.push_back(std::move(master));
    return out;
  }
  // The marker needs a page to stand in, so an event without one gets the default page first.
  if (!master.contains("pages") || !master["pages"].is_array()) master["pages"] = Json::array();
  if (master["pages"].empty()) master["pages"].push_back(defaultPage);
  Json& first = master["pages"][0];
  if (first.is_object()) {
    Json list = withoutMarkers(first.value("list", Json::array()), isMasterText);
    list.insert(list.begin(), comment("@wide: " + std::to_string(width) + "," + std::to_string(height)));
    first["list"] = std::move(list);
  }
  std::string base;
  if (auto name = master.find("name"); name != master.end() && name->is_string())
    base = name->get<std::string>();
  if (base.empty()) base = "EV" + std::to_string(id);
  std::vector<Json> ghosts;
  // Row order matches the ascending order of recorded ids. A 3 x 2 event takes five ids, for
  // offsets 1,0 then 2,0 then 0,1 then 1,1 then 2,1, so an event of unchanged size whose ghosts
  // were numbered this way gets the same id in each cell.
  for (int dy = 0; dy < height; ++dy)
    for (int dx = 0; dx < width; ++dx) {
      if (dx == 0 && dy == 0) continue;
      auto ghostId = ids.take(id);
      // All or nothing: a master is not returned with only part of its ghosts. Ids taken so far
      // stay used in `ids`.
      if (!ghostId) return {};
      Json ghost = master;
      ghost["id"] = *ghostId;
      ghost["name"] = base + "_ghost_" + std::to_string(dx) + "_" + std::to_string(dy);
      ghost["x"] = intOf(master, "x", 0) + dx;
      ghost["y"] = intOf(master, "y", 0) + dy;
      // Must keep the form ghostMarker reads, with no space between the offsets: "@wide_ghost:
      // master=7, offset=2,1".
      const std::string marker = "@wide_ghost: master=" + std::to_string(id) +
                                 ", offset=" + std::to_string(dx) + "," + std::to_string(dy);
      for (Json& page : ghost["pages"]) {
        if (!page.is_object()) continue;
        page["graphic"] = blankGraphic(page.value("graphic", Json::object()));
        // The ghost was copied after the master got its "@wide:" comment, so that has to go too,
        // or a ghost left without its master would read as a wide event itself.
        Json list = withoutMarkers(page.value("list", Json::array()),
                                   [](const std::string& t) { return isMasterText(t) || isGhostText(t); });
        list.insert(list.begin(), comment(marker));
        page["list"] = std::move(list);
      }
      ghosts.push_back(std::move(ghost));
    }
  out.push_back(std::move(master));
  for (Json& g : ghosts) out.push_back(std::move(g));
  return out;
}

Json expandWideEvents(const Json& events, const GhostMap& recorded, const Json& defaultPage) {
  Json out = Json::object();
  if (!events.is_object()) return out;
  // Built from the whole mapping before anything is written, so a ghost cannot get the id of an
  // event that comes later in the loop.
  GhostIds ids(events, recorded);
  for (const auto& [key, event] : events.items()) {
    std::vector<Json> written = expandWideEvent(key, event, ids, defaultPage);
    if (written.empty()) {
      // No id left for its ghosts: the event stays as it was rather than vanish.
      out[key] = event;
      continue;
    }
    for (size_t i = 0; i < written.size(); ++i) {
      // The first entry is the event itself and keeps its key; the ghosts after it are filed under
      // their new ids.
      const std::string k = i == 0 ? key : std::to_string(intOf(written[i], "id", 0));
      out[k] = std::move(written[i]);
    }
  }
  // Numeric keys in id order; others after them in text order.
  std::vector<std::string> keys;
  for (const auto& [key, event] : out.items()) keys.push_back(key);
  // By number "9" comes before "10", which text order would reverse.
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const auto na = keyNumber(a), nb = keyNumber(b);
    if (na && nb) return *na < *nb;
    if (na || nb) return na.has_value();
    return a < b;
  });
  Json sorted = Json::object();
  // Insertion order is what gets written, so filling a new object in sorted order does the
  // sorting; the values can be moved because `out` is dropped afterwards.
  for (const std::string& key : keys) sorted[key] = std::move(out[key]);
  return sorted;
}

}  // namespace tavrel::ui::maps
