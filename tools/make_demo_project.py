#!/usr/bin/env python3
"""Writes the demo project (an original VX Ace project) as YAML, scripts and images.

    tools/make_demo_project.py [OUT_DIR]      (default: demo/)

Only the Python standard library is used; the images are drawn here and written
as PNG with zlib. `make run` packs the YAML into Data/ with our own converter.
"""
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "demo")


def q(s):
    """A single-quoted YAML scalar."""
    return "'" + s.replace("'", "''") + "'"


def write(rel, text, binary=False):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if binary else "w", encoding=None if binary else "utf-8", newline=None if binary else "\n") as f:
        f.write(text)


# ---------------------------------------------------------------- images

def png(width, height, pixels):
    """pixels: function (x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels(x, y))
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


PALETTE = [(94, 160, 84), (72, 132, 70), (196, 176, 128), (150, 124, 96), (120, 120, 132), (86, 86, 100),
           (70, 120, 190), (170, 90, 70), (220, 200, 150), (60, 60, 70), (140, 180, 90), (180, 140, 90),
           (100, 150, 170), (200, 120, 150), (130, 100, 160), (230, 230, 230)]


def tile_a5(x, y):
    # 8 columns × 16 rows of 32 px tiles: flat ground, paths, floors and walls.
    tx, ty, px, py = x // 32, y // 32, x % 32, y % 32
    base = PALETTE[(tx + ty * 3) % len(PALETTE)]
    shade = 0.88 if (px // 8 + py // 8) % 2 else 1.0
    if ty % 4 == 3:  # brick rows
        shade = 0.7 if py % 8 == 0 or (px + (py // 8) * 8) % 16 == 0 else 1.0
    if (px * 7 + py * 13 + tx * 5) % 29 == 0:
        shade *= 0.8
    r, g, b = (int(c * shade) for c in base)
    return (r, g, b, 255)


def tile_b(x, y):
    # Decorations on a transparent sheet: trees, rocks, chests, signs.
    tx, ty, px, py = x // 32, y // 32, x % 32, y % 32
    kind = (tx + ty) % 4
    cx, cy = px - 16, py - 16
    if kind == 0:  # tree
        if cx * cx + (cy + 5) ** 2 < 121:
            return (46, 110 + (px % 3) * 10, 52, 255)
        if abs(cx) < 3 and 4 < py - 16 < 15:
            return (110, 76, 46, 255)
    elif kind == 1:  # rock
        if (cx * cx) / 1.4 + (cy - 3) ** 2 < 90:
            return (128 - py, 128 - py, 140 - py, 255)
    elif kind == 2:  # chest
        if 5 < px < 27 and 10 < py < 27:
            if py in (11, 26) or px in (6, 26) or py == 17:
                return (90, 60, 20, 255)
            return (190, 140, 60, 255)
    else:  # sign
        if 6 < px < 26 and 6 < py < 19:
            return (200, 170, 110, 255) if 7 < px < 25 and 7 < py < 18 else (120, 90, 50, 255)
        if 14 < px < 18 and 18 <= py < 29:
            return (120, 90, 50, 255)
    return (0, 0, 0, 0)


def hero(x, y):
    # One character ("$" file): 3 patterns × 4 directions of 32 × 32.
    col, row, px, py = x // 32, y // 32, x % 32, y % 32
    step = (col - 1) * 2
    cx = px - 16
    if (cx * cx + (py - 9) ** 2) < 36:  # head
        if row != 3 and py in (8, 9) and cx in (-2 + (row == 1) * -2 + (row == 2) * 2, 2 + (row == 1) * -2 + (row == 2) * 2):
            return (30, 30, 40, 255)
        return (240, 200, 160, 255) if row != 3 else (90, 60, 40, 255)
    if 15 <= py < 25 and abs(cx) < 7:  # tunic
        return (60, 110, 200, 255)
    if 25 <= py < 31 and (abs(cx - 3 - step) < 2 or abs(cx + 3 + step) < 2):  # legs
        return (60, 50, 40, 255)
    return (0, 0, 0, 0)


def iconset(x, y):
    # 16 icons of 24 × 24 per row: coloured gems.
    ix, iy, px, py = x // 24, y // 24, x % 24, y % 24
    c = PALETTE[(ix + iy * 16) % len(PALETTE)]
    d = abs(px - 12) + abs(py - 12)
    if d < 9:
        k = 1.2 if px < 12 and py < 12 else 0.9
        return tuple(min(255, int(v * k)) for v in c) + (255,)
    return (0, 0, 0, 0)


# ---------------------------------------------------------------- data

AUDIO = "!ruby/object:RPG::{} {{name: '', volume: {}, pitch: 100}}"


def cmd(code, params, indent=0):
    return f"- !ruby/object:RPG::EventCommand\n  i: {indent}\n  c: {code}\n  p: {params}\n"


def indent_block(text, n):
    pad = " " * n
    return "".join(pad + line + "\n" if line else "\n" for line in text.splitlines())


def message(lines, face=""):
    out = cmd(101, f"[{q(face)}, 0, 0, 2]")
    for line in lines:
        out += cmd(401, f"[{q(line)}]")
    return out


END = cmd(0, "[]")

PAGE_CONDITION = """condition: !ruby/object:RPG::Event::Page::Condition
  switch1_valid: false
  switch2_valid: false
  variable_valid: false
  self_switch_valid: {self_valid}
  item_valid: false
  actor_valid: false
  switch1_id: 1
  switch2_id: 1
  variable_id: 1
  variable_value: 0
  self_switch_ch: A
  item_id: 1
  actor_id: 1
"""


def page(commands, character="", index=0, trigger=0, self_valid=False, through=False, tile_id=0):
    text = "- !ruby/object:RPG::Event::Page\n"
    body = PAGE_CONDITION.format(self_valid=str(self_valid).lower())
    body += f"""graphic: !ruby/object:RPG::Event::Page::Graphic
  tile_id: {tile_id}
  character_name: {q(character)}
  character_index: {index}
  direction: 2
  pattern: 1
move_type: 0
move_speed: 3
move_frequency: 3
move_route: !ruby/object:RPG::MoveRoute
  repeat: true
  skippable: false
  wait: false
  list:
  - !ruby/object:RPG::MoveCommand
    code: 0
    parameters: []
walk_anime: true
step_anime: false
direction_fix: false
through: {str(through).lower()}
priority_type: 1
trigger: {trigger}
list:
"""
    body += commands + END
    return text + indent_block(body, 2)


def event(eid, name, x, y, pages):
    return (f"  {eid}: !ruby/object:RPG::Event\n    id: {eid}\n    name: {q(name)}\n    x: {x}\n    y: {y}\n    pages:\n"
            + indent_block("".join(pages), 4))


def table(xs, ys, zs, cell):
    rows = []
    for z in range(zs):
        for y in range(ys):
            rows.append("  - " + " ".join(f"{cell(x, y, z):04x}" for x in range(xs)))
    return f"!ruby/object:Table\n  x: {xs}\n  y: {ys}\n  z: {zs}\n  data:\n" + "\n".join(rows) + "\n"


A5 = 1536


def map_yaml(width, height, ground, wall, deco, events, bgm=""):
    def cell(x, y, z):
        edge = x == 0 or y == 0 or x == width - 1 or y == height - 1
        if z == 0:
            return A5 + (wall if edge else ground(x, y))
        if z == 2 and not edge:
            return deco(x, y)
        return 0
    data = table(width, height, 4, cell)
    text = f"""--- !ruby/object:RPG::Map
display_name: ''
tileset_id: 1
width: {width}
height: {height}
scroll_type: 0
specify_battleback: false
battleback1_name: ''
battleback2_name: ''
autoplay_bgm: {str(bool(bgm)).lower()}
bgm: !ruby/object:RPG::BGM
  name: {q(bgm)}
  volume: 100
  pitch: 100
autoplay_bgs: false
bgs: !ruby/object:RPG::BGS
  name: ''
  volume: 80
  pitch: 100
disable_dashing: false
encounter_list: []
encounter_step: 30
parallax_name: ''
parallax_loop_x: false
parallax_loop_y: false
parallax_sx: 0
parallax_sy: 0
parallax_show: false
note: ''
data: {data}events:
"""
    return text + "".join(events)


def transfer(map_id, x, y):
    return cmd(201, f"[0, {map_id}, {x}, {y}, 0, 0]")


def build_maps():
    village_events = [
        event(1, "Elder Maro", 6, 5, [page(message(["Welcome to Brindle, traveller.", "The lighthouse has been dark",
                                                     "for three nights now."]), "$Demo_Hero")]),
        event(2, "Old Chest", 12, 4, [
            page(message(["You found a Tonic!"]) + cmd(126, "[1, 0, 0, 1]") + cmd(123, "['A', 0]"), "", 0, 0,
                 tile_id=2),
            page(message(["The chest is empty."]), "", 0, 0, self_valid=True)]),
        event(3, "To the Shore", 18, 7, [page(transfer(2, 2, 6), "", 0, 1, through=True)]),
        event(4, "Notice Board", 3, 9, [page(message(["NOTICE: Keeper wanted at the lighthouse.",
                                                      "Ask the elder for the key."]))]),
    ]
    shore_events = [
        event(1, "Back to Brindle", 1, 6, [page(transfer(1, 17, 7), "", 0, 1, through=True)]),
        event(2, "Fisher Lena", 9, 4, [page(message(["The waves are loud tonight.", "Something glimmers by the rocks."]) +
                                            cmd(122, "[1, 1, 1, 0, 1]"), "$Demo_Hero")]),
        event(3, "Lighthouse Door", 15, 2, [page(transfer(3, 7, 9), "", 0, 0)]),
    ]
    tower_events = [
        event(1, "Lamp", 7, 3, [page(message(["You light the great lamp.", "Its beam sweeps across the bay."]) +
                                     cmd(121, "[1, 1, 0]"), "", 0, 0)]),
        event(2, "Stairs Down", 7, 10, [page(transfer(2, 15, 3), "", 0, 1, through=True)]),
    ]

    def grass(x, y):
        return 1 if (x * 3 + y * 5) % 11 == 0 else 0

    def sand(x, y):
        return 16 + ((x + y) % 2)

    def stone(x, y):
        return 40 + ((x * y) % 3 == 0)

    def village_deco(x, y):
        return (x * 7 + y * 3) % 17 == 0 and 1 + (x % 3) * 9 or 0

    def shore_deco(x, y):
        return (x * 5 + y * 11) % 23 == 0 and 2 or 0

    maps = {
        1: ("Brindle Village", map_yaml(20, 15, grass, 27, village_deco, village_events, "Town1")),
        2: ("Moonlit Shore", map_yaml(20, 13, sand, 19, shore_deco, shore_events)),
        3: ("Lighthouse Top", map_yaml(15, 12, stone, 43, lambda x, y: 0, tower_events)),
    }
    infos = ""
    for mid, (name, _) in maps.items():
        parent = 2 if mid == 3 else 0
        infos += (f"{mid}: !ruby/object:RPG::MapInfo\n  name: {q(name)}\n  parent_id: {parent}\n  order: {mid}\n"
                  f"  expanded: {str(mid == 2).lower()}\n  scroll_x: 320\n  scroll_y: 240\n")
    write("YAML/MapInfos.yaml", infos)
    for mid, (_, text) in maps.items():
        write(f"YAML/Map{mid:03d}.yaml", text)


def feature(code, data_id, value):
    return f"  - !ruby/object:RPG::BaseItem::Feature\n    code: {code}\n    data_id: {data_id}\n    value: {value}\n"


def damage(type_, formula):
    return (f"  damage: !ruby/object:RPG::UsableItem::Damage\n    type: {type_}\n    element_id: 0\n"
            f"    formula: {q(formula)}\n    variance: 20\n    critical: false\n")


def effect(code, data_id, v1, v2):
    return (f"  - !ruby/object:RPG::UsableItem::Effect\n    code: {code}\n    data_id: {data_id}\n"
            f"    value1: {v1}\n    value2: {v2}\n")


def params(values):
    return "  params:\n" + "".join(f"  - {v}\n" for v in values)


def build_database():
    actors = [("Ivy", "Lamplighter", 1, "A keeper's apprentice who fears the dark."),
              ("Corin", "Tidewalker", 2, "A fisher who reads the sea like a book."),
              ("Sable", "Scholar", 3, "Studies the old lighthouse records.")]
    text = "- \n"
    for i, (name, nick, cls, desc) in enumerate(actors, 1):
        text += f"""- !ruby/object:RPG::Actor
  id: {i}
  name: {q(name)}
  nickname: {q(nick)}
  class_id: {cls}
  initial_level: 1
  max_level: 99
  character_name: $Demo_Hero
  character_index: 0
  face_name: ''
  face_index: 0
  equips:
  - {i}
  - 0
  - 0
  - {i}
  - 0
  description: {q(desc)}
  note: ''
  features: []
"""
    write("YAML/Actors.yaml", text)

    classes = ["Keeper", "Sailor", "Sage"]
    text = "- \n"
    for i, name in enumerate(classes, 1):
        exp = "  exp_params:\n  - 30\n  - 20\n  - 30\n  - 30\n"
        curve = table(8, 100, 1, lambda x, y, z: (y * (10 + x * 3) + 100) if y else 0).replace("\n", "\n  ")
        text += f"""- !ruby/object:RPG::Class
  id: {i}
  name: {q(name)}
  icon_index: 0
  description: ''
  note: ''
{exp}  params: {curve.rstrip()}
  learnings:
  - !ruby/object:RPG::Class::Learning
    level: 1
    skill_id: {i + 2}
    note: ''
  features:
{feature(23, 0, 1.0)}{feature(22, 0, 0.95)}{feature(41, 1, 0)}{feature(51, i, 0)}{feature(52, i, 0)}"""
    write("YAML/Classes.yaml", text)

    skills = [("Attack", 1, "a.atk * 4 - b.def * 2", 0, 1, "attacks!"),
              ("Guard", 0, "0", 0, 11, "guards."),
              ("Beacon", 1, "a.mat * 3 - b.mdf", 5, 1, "raises the beacon!"),
              ("Undertow", 1, "a.atk * 3", 4, 1, "pulls with the tide!"),
              ("Recall", 3, "a.mat * 2 + 40", 6, 7, "recalls an old remedy.")]
    text = "- \n"
    for i, (name, dtype, formula, mp, scope, msg) in enumerate(skills, 1):
        text += f"""- !ruby/object:RPG::Skill
  id: {i}
  name: {q(name)}
  icon_index: {64 + i}
  description: ''
  note: ''
  features: []
  scope: {scope}
  occasion: {1 if dtype != 3 else 0}
  speed: 0
  success_rate: 100
  repeats: 1
  tp_gain: 0
  hit_type: 1
  animation_id: -1
{damage(dtype, formula)}  effects: []
  stype_id: {0 if i <= 2 else 1}
  mp_cost: {mp}
  tp_cost: 0
  message1: {q(msg)}
  message2: ''
  required_wtype_id1: 0
  required_wtype_id2: 0
"""
    write("YAML/Skills.yaml", text)

    items = [("Tonic", "Restores 200 HP.", 30, 192, 11, 0.0, 200.0),
             ("Sea Salt", "Restores 50 MP.", 60, 193, 12, 0.0, 50.0),
             ("Lamp Oil", "Keeps a lantern burning.", 10, 194, 0, 0.0, 0.0),
             ("Lighthouse Key", "Opens the lighthouse door.", 0, 195, 0, 0.0, 0.0)]
    text = "- \n"
    for i, (name, desc, price, icon, code, v1, v2) in enumerate(items, 1):
        key = i == 4
        eff = effect(code, 0, v1, v2) if code else ""
        text += f"""- !ruby/object:RPG::Item
  id: {i}
  name: {q(name)}
  icon_index: {icon}
  description: {q(desc)}
  note: ''
  features: []
  scope: {0 if key else 7}
  occasion: {3 if key else 0}
  speed: 0
  success_rate: 100
  repeats: 1
  tp_gain: 0
  hit_type: 0
  animation_id: 0
{damage(0, '0')}  effects:{' []' if not eff else ''}
{eff}  itype_id: {2 if key else 1}
  price: {price}
  consumable: {str(not key).lower()}
"""
    write("YAML/Items.yaml", text.replace("effects:\n  itype", "effects: []\n  itype"))

    for fname, cls, rows, extra in [
        ("Weapons", "Weapon", [("Oak Staff", 4, 144), ("Harpoon", 2, 147), ("Quill Blade", 1, 145)],
         "  wtype_id: {kind}\n  animation_id: 1\n"),
        ("Armors", "Armor", [("Oilskin Coat", 4, 169), ("Net Vest", 3, 170), ("Reading Robe", 3, 171)],
         "  atype_id: 1\n"),
    ]:
        text = "- \n"
        for i, (name, kind, icon) in enumerate(rows, 1):
            text += f"""- !ruby/object:RPG::{cls}
  id: {i}
  name: {q(name)}
  icon_index: {icon}
  description: ''
  note: ''
  features: []
  price: {50 * i}
  etype_id: {0 if cls == 'Weapon' else 3}
{params([0, 0, 8 + i * 2 if cls == 'Weapon' else 0, 0 if cls == 'Weapon' else 6 + i, 0, 0, 0, 0])}""" + extra.format(kind=kind)
        write(f"YAML/{fname}.yaml", text)

    enemies = [("Gloom Moth", 60, 8), ("Tide Crab", 110, 14), ("Lantern Wisp", 80, 20)]
    text = "- \n"
    for i, (name, hp, exp) in enumerate(enemies, 1):
        text += f"""- !ruby/object:RPG::Enemy
  id: {i}
  name: {q(name)}
  battler_name: ''
  battler_hue: 0
  note: ''
{params([hp, 0, 10 + i * 3, 8 + i * 2, 6, 6, 10, 10])}  exp: {exp}
  gold: {exp * 2}
  drop_items:
  - !ruby/object:RPG::Enemy::DropItem
    kind: 1
    data_id: 1
    denominator: 4
  - !ruby/object:RPG::Enemy::DropItem
    kind: 0
    data_id: 1
    denominator: 1
  - !ruby/object:RPG::Enemy::DropItem
    kind: 0
    data_id: 1
    denominator: 1
  actions:
  - !ruby/object:RPG::Enemy::Action
    skill_id: 1
    condition_type: 0
    condition_param1: 0
    condition_param2: 0
    rating: 5
  features:
{feature(22, 0, 0.95)}{feature(22, 1, 0.05)}"""
    write("YAML/Enemies.yaml", text)

    text = "- \n"
    for i, (name, _, _) in enumerate(enemies, 1):
        text += f"""- !ruby/object:RPG::Troop
  id: {i}
  name: {q(name + ' x2')}
  members:
  - !ruby/object:RPG::Troop::Member
    enemy_id: {i}
    x: 220
    y: 250
    hidden: false
  - !ruby/object:RPG::Troop::Member
    enemy_id: {i}
    x: 330
    y: 250
    hidden: false
  pages:
  - !ruby/object:RPG::Troop::Page
    condition: !ruby/object:RPG::Troop::Page::Condition
      turn_ending: false
      turn_valid: false
      enemy_valid: false
      actor_valid: false
      switch_valid: false
      turn_a: 0
      turn_b: 0
      enemy_index: 0
      enemy_hp: 50
      actor_id: 1
      actor_hp: 50
      switch_id: 1
    span: 0
    list:
    - !ruby/object:RPG::EventCommand
      i: 0
      c: 0
      p: []
"""
    write("YAML/Troops.yaml", text)

    states = [("Knocked Out", 4, 1, "falls!"), ("Dazzled", 0, 3, "is dazzled by the beam!"),
              ("Soaked", 0, 4, "is soaked through.")]
    text = "- \n"
    for i, (name, restriction, icon, msg) in enumerate(states, 1):
        text += f"""- !ruby/object:RPG::State
  id: {i}
  name: {q(name)}
  icon_index: {icon}
  description: ''
  note: ''
  features: []
  restriction: {restriction}
  priority: {100 - i * 10}
  remove_at_battle_end: {str(i != 1).lower()}
  remove_by_restriction: false
  auto_removal_timing: {0 if i == 1 else 2}
  min_turns: 1
  max_turns: {1 if i == 1 else 3}
  remove_by_damage: false
  chance_by_damage: 100
  remove_by_walking: false
  steps_to_remove: 100
  message1: {q(msg)}
  message2: {q(msg)}
  message3: ''
  message4: ''
"""
    write("YAML/States.yaml", text)

    text = "- \n"
    for i, name in enumerate(["Hit", "Beam Flash"], 1):
        frame = table(1, 8, 1, lambda x, y, z: [0, 0, 0, 100, 0, 0, 255, 1][y]).replace("\n", "\n      ")
        text += f"""- !ruby/object:RPG::Animation
  id: {i}
  name: {q(name)}
  animation1_name: ''
  animation1_hue: 0
  animation2_name: ''
  animation2_hue: 0
  position: 1
  frame_max: 1
  frames:
  - !ruby/object:RPG::Animation::Frame
    cell_max: 1
    cell_data: {frame.rstrip()}
  timings: []
"""
    write("YAML/Animations.yaml", text)

    flags = table(8192, 1, 1, lambda x, y, z: 0x10 if x == 0 else (0x0f if 1536 + 24 <= x < 1536 + 32 or x in (1536 + 19, 1536 + 27, 1536 + 43) else 0x00))
    text = f"""- 
- !ruby/object:RPG::Tileset
  id: 1
  mode: 1
  name: Brindle Coast
  tileset_names:
  - ''
  - ''
  - ''
  - ''
  - Demo_A5
  - Demo_B
  - ''
  - ''
  - ''
  flags: {flags.replace(chr(10), chr(10) + '  ').rstrip()}
  note: ''
"""
    write("YAML/Tilesets.yaml", text)

    text = "- \n"
    for i, (name, trigger, body) in enumerate(
            [("Light Check", 0, cmd(111, "[0, 1, 0]") + cmd(101, "['', 0, 0, 2]", 1) + cmd(401, "['The beam is burning.']", 1) + cmd(0, "[]", 1) + cmd(412, "[]")),
             ("Tide Timer", 2, cmd(122, "[2, 2, 1, 0, 1]") + cmd(230, "[60]"))], 1):
        text += f"""- !ruby/object:RPG::CommonEvent
  id: {i}
  name: {q(name)}
  trigger: {trigger}
  switch_id: {1 if trigger else 1}
  list:
""" + indent_block(body + END, 2)
    write("YAML/CommonEvents.yaml", text)

    switches = ["", "Lamp Lit", "Met Elder", "Key Found"] + [""] * 17
    variables = ["", "Glimmers Seen", "Tide Count", "Oil Left"] + [""] * 17
    names = lambda xs: "".join(f"- {q(x) if x else ''}\n" for x in xs)
    sound = lambda n: f"- !ruby/object:RPG::SE\n  name: {q(n)}\n  volume: 80\n  pitch: 100\n"
    vehicle = lambda n: f"""!ruby/object:RPG::System::Vehicle
  character_name: ''
  character_index: 0
  bgm: !ruby/object:RPG::BGM
    name: ''
    volume: 100
    pitch: 100
  start_map_id: 0
  start_x: 0
  start_y: 0"""
    basic = ["Level", "Lv", "HP", "HP", "MP", "MP", "TP", "TP"]
    params_t = ["Max HP", "Max MP", "Attack", "Defense", "M.Attack", "M.Defense", "Agility", "Luck"]
    etypes = ["Weapon", "Shield", "Head", "Body", "Accessory"]
    commands = ["Fight", "Escape", "Attack", "Guard", "Items", "Skills", "Equip", "Status", "Formation", "Save",
                "Game End", "", "Weapons", "Armors", "Key Items", "Change Equip", "Optimize", "Clear", "New Game",
                "Continue", "Shut Down", "To Title", "Cancel"]
    text = f"""--- !ruby/object:RPG::System
game_title: Lanterns of Brindle
version_id: 20261215
japanese: false
party_members:
- 1
- 2
currency_unit: G
elements:
- ''
- Physical
- Light
- Water
skill_types:
- ''
- Lore
weapon_types:
- ''
- Sword
- Spear
- Staff
armor_types:
- ''
- Clothing
switches:
{names(switches)}variables:
{names(variables)}boat: {vehicle('boat')}
ship: {vehicle('ship')}
airship: {vehicle('airship')}
title1_name: ''
title2_name: ''
opt_draw_title: true
opt_use_midi: false
opt_transparent: false
opt_followers: true
opt_slip_death: false
opt_floor_death: false
opt_display_tp: true
opt_extra_exp: false
window_tone: !ruby/object:Tone
  red: 0.0
  green: 0.0
  blue: 0.0
  gray: 0.0
title_bgm: !ruby/object:RPG::BGM
  name: ''
  volume: 100
  pitch: 100
battle_bgm: !ruby/object:RPG::BGM
  name: ''
  volume: 100
  pitch: 100
battle_end_me: !ruby/object:RPG::ME
  name: ''
  volume: 100
  pitch: 100
gameover_me: !ruby/object:RPG::ME
  name: ''
  volume: 100
  pitch: 100
sounds:
{''.join(sound('') for _ in range(24))}test_battlers: []
test_troop_id: 1
start_map_id: 1
start_x: 9
start_y: 10
terms: !ruby/object:RPG::System::Terms
  basic:
{''.join(f'  - {q(t)}{chr(10)}' for t in basic)}  params:
{''.join(f'  - {q(t)}{chr(10)}' for t in params_t)}  etypes:
{''.join(f'  - {q(t)}{chr(10)}' for t in etypes)}  commands:
{''.join(f'  - {q(t)}{chr(10)}' for t in commands)}battler_name: ''
battler_hue: 0
edit_map_id: 1
battleback1_name: ''
battleback2_name: ''
"""
    write("YAML/System.yaml", text)


SCRIPTS = [
    ("Lantern Config", """# Settings of the demo's own systems.
module LanternConfig
  OIL_PER_STEP = 1
  MAX_OIL = 100
  LOW_OIL_WARNING = 20
end
"""),
    ("", ""),
    ("Game_Lantern", """# The lantern the party carries: it burns oil while walking.
class Game_Lantern
  attr_reader :oil

  def initialize
    @oil = LanternConfig::MAX_OIL
  end

  def burn(steps = 1)
    @oil = [@oil - LanternConfig::OIL_PER_STEP * steps, 0].max
  end

  def refill(amount)
    @oil = [@oil + amount, LanternConfig::MAX_OIL].min
  end

  def low?
    @oil <= LanternConfig::LOW_OIL_WARNING
  end
end
"""),
    ("Game_Party (lantern)", """# Every party carries one lantern.
class Game_Party
  alias lantern_initialize initialize
  def initialize
    lantern_initialize
    @lantern = Game_Lantern.new
  end

  def lantern
    @lantern ||= Game_Lantern.new
  end

  alias lantern_on_player_walk on_player_walk
  def on_player_walk
    lantern_on_player_walk
    lantern.burn
  end
end
"""),
    ("Main", """# The demo starts the standard scene loop.
rgss_main { SceneManager.run }
"""),
]


def build_scripts():
    manifest = ""
    for i, (name, body) in enumerate(SCRIPTS, 1):
        safe = name.replace("/", "_")
        filename = f"{i:04d}_{safe}.rb"
        manifest += f"- id: {7000 + i * 37}\n  name: {q(name)}\n  filename: {q(filename)}\n"
        write(f"Scripts/{filename}", body)
    write("YAML/Scripts.yaml", manifest)


def main():
    build_maps()
    build_database()
    build_scripts()
    write("Game.ini", "[Game]\r\nRTP=\r\nLibrary=System\\RGSS300.dll\r\nScripts=Data\\Scripts.rvdata2\r\nTitle=Lanterns of Brindle\r\n")
    write("Game.rvproj2", b"RPGVXAce 1.00", binary=True)
    write("Graphics/Tilesets/Demo_A5.png", png(256, 512, tile_a5), binary=True)
    write("Graphics/Tilesets/Demo_B.png", png(512, 512, tile_b), binary=True)
    write("Graphics/Characters/$Demo_Hero.png", png(96, 128, hero), binary=True)
    write("Graphics/System/IconSet.png", png(384, 336, iconset), binary=True)
    os.makedirs(os.path.join(OUT, "Data"), exist_ok=True)
    write("Data/.keep", "")


if __name__ == "__main__":
    main()
