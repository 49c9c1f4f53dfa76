#pragma once
// What a project's data names, read once for every check: the ids it points
// at (switches, maps, database entries), the pictures and sounds it names, the
// positions it sends players to and the self switches it sets, each with the
// place it is named at. Knows where each engine keeps these in its files and
// in the parameters of its event commands.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/checks/finding.h"
#include "model/checks/project_snapshot.h"

namespace tavrel::model::checks {

enum class RefKind : uint8_t {
  Switch,
  Variable,
  CommonEvent,
  Map,
  Item,
  Weapon,
  Armor,
  Skill,
  State,
  Actor,
  Class,
  Enemy,
  Troop,
  Animation,
  Tileset,
};

// One id, or a range of them from `id` to `last` (Control Switches and
// Control Variables name ranges, which may be hand-written to span billions).
struct RefUse {
  RefKind kind;
  int64_t id = 0;
  Location at;
  int64_t last = 0;  // a range's last id; not above `id`: the id alone
  int64_t end() const { return last > id ? last : id; }
};

// The kinds of file the data names, each with its folder.
enum class AssetType : uint8_t {
  Character,
  Face,
  Battler,
  Animation,
  Icon,
  Picture,
  Tileset,
  Autotile,
  Parallax,
  Panorama,
  Fog,
  Battleback,
  Battleback1,
  Battleback2,
  Windowskin,
  Title,
  Title1,
  Title2,
  Gameover,
  Transition,
  SystemGraphic,
  Bgm,
  Bgs,
  Me,
  Se,
};

std::string_view assetFolder(AssetType type);
bool isAudio(AssetType type);
// Every asset type the engine names files of.
std::vector<AssetType> assetTypes(rpg::Engine engine);

// Where the engine looks for a name: the folder (with the sub-folders the name
// leads into) and the file's own name. None for a name that would lead out of
// its folder ("..", an absolute path) or has an empty part.
struct AssetPlace {
  std::string folder;
  std::string base;
};
std::optional<AssetPlace> assetLocation(AssetType type, std::string_view name);

struct AssetUse {
  AssetType type;
  std::string name;
  Location at;
};

// A place on a map the data sends someone to.
struct PositionUse {
  int64_t map = 0;
  int64_t x = 0;
  int64_t y = 0;
  Location at;
};

struct SelfSwitchUse {
  std::string letter;
  Location at;
};

struct ProjectUses {
  std::vector<RefUse> refs;
  std::vector<AssetUse> assets;
  std::vector<PositionUse> positions;
  std::vector<SelfSwitchUse> selfSwitches;
  // Switches and variables named in scripts and script commands
  // ($game_switches[3]) and variables shown in messages (\V[3]): uses,
  // though no field holds them.
  std::vector<int64_t> scriptSwitches;
  std::vector<int64_t> scriptVariables;
};

// What the whole snapshot names; without `withDigests`, only what its files
// not digested name.
ProjectUses collectUses(const ProjectSnapshot& snapshot, bool withDigests = true);

// Every command list of the project with the place it is at (line 0): each
// map event page, common event and troop page (of the maps not digested).
void forEachCommandList(const ProjectSnapshot& snapshot,
                        const std::function<void(const Location& at, const Json& list)>& visit);

// The map files among the snapshot's data, by id.
std::vector<std::pair<int64_t, std::string>> mapFilesOf(const ProjectSnapshot& snapshot);

// Shared readers of plain values.
int64_t intField(const Json& object, std::string_view key, int64_t fallback = 0);
std::string stringField(const Json& object, std::string_view key);
bool boolField(const Json& object, std::string_view key);

}  // namespace tavrel::model::checks
