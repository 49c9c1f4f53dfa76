// The System section on each engine's fixture: only the engine's own fields,
// edits as steps of the project's history, audio values that keep their
// class (or take the engine's when new), and a save that packs into a System
// Ruby's Marshal reads with the engine's classes.

#include "ui/system/system_view.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "convert/converter.h"
#include "model/system_names.h"
#include "model/system_records.h"
#include "model/system_settings.h"
#include "tests/support/ruby_marshal.h"
#include "tests/ui/system/history_mark.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"
#include "ui/system/map_start_picker.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// Upper bound in milliseconds for loading, saving and map drawing; each wait ends as soon as its
// condition holds.
constexpr int kWait = 20000;
using nlohmann::ordered_json;

// What differs between the engines in these tests: the project, its packed file, the classes
// expected for audio and the keys that must stay out.
struct Fixture {
  const char* name;
  rpg::Engine engine;
  const char* dataFile;
  const char* audioClass;  // what the engine reads for title_bgm and for a sound
  // Compared with battle_end_me and gameover_me, which is why VX and VX Ace have RPG::ME here. The
  // class of a real sound effect is worked out separately in expectedPack.
  const char* seClass;
  // Keys another engine has and this one must not get.
  std::vector<const char*> foreignKeys;
};

const Fixture kFixtures[] = {
    {"xp-pancake",
     rpg::Engine::Xp,
     "Data/System.rxdata",
     "RPG::AudioFile",
     "RPG::AudioFile",
     {"game_title", "opt_followers", "title1_name", "currency_unit"}},
    {"vx-examplius",
     rpg::Engine::Vx,
     "Data/System.rvdata",
     "RPG::BGM",
     "RPG::ME",
     {"opt_followers", "title1_name", "window_tone", "windowskin_name", "cursor_se"}},
    {"vxace-srpg",
     rpg::Engine::VxAce,
     "Data/System.rvdata2",
     "RPG::BGM",
     "RPG::ME",
     {"windowskin_name", "cursor_se", "title_name", "battleback_name"}},
};

// Opens a SystemView on a private, unpacked copy of the fixture. The view uses the model and the
// model uses the client, so the declaration order makes sure that each is destroyed before what it
// points to.
class SystemViewTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / GetParam().name;
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / GetParam().name, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<SystemView>(&model_, GetParam().engine);
    bool loaded = false;
    QObject::connect(view_.get(), &SystemView::loaded, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
    ASSERT_TRUE(loaded);  // a timeout above only returns
  }
  // Reads the root again on each call, so a check made after an edit or undo sees the present
  // tree.
  const yaml::YamlNode* system() const { return model_.find(model::kSystemFile)->root(); }

  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
  std::unique_ptr<SystemView> view_;
};

TEST_P(SystemViewTest, OnlyTheEnginesFieldsAndNoKeyItDoesNotRead) {
  for (const char* key : GetParam().foreignKeys) {
    EXPECT_EQ(view_->fieldWidget(key), nullptr) << key;
    // Marked again for every key, so a step added by one refused key cannot hide behind another.
    // The mark itself changes edit_map_id, which is not among the keys tried.
    markHistory(model_);
    EXPECT_FALSE(view_->setField(key, std::string("x"))) << key;
    EXPECT_EQ(model_.undoTag(), kHistoryMark);
    EXPECT_EQ(system()->get(key), nullptr) << key;
  }
  EXPECT_FALSE(view_->statusLabel()->text().isEmpty());
  // Every field the form has is one the engine's file has.
  for (const model::SystemField& f : model::systemFields(GetParam().engine))
    EXPECT_NE(view_->fieldWidget(std::string(f.key)), nullptr) << f.key;
  // A value of the wrong kind is refused.
  EXPECT_FALSE(view_->setField("start_x", std::string("far")));
}

TEST_P(SystemViewTest, AudioKeepsItsClassAndEditsUndoThroughTheHistory) {
  const yaml::YamlNode* bgm = system()->get("title_bgm");
  ASSERT_NE(bgm, nullptr);
  // Kept as a copy, because it is compared again after the node has been edited, undone and
  // redone.
  const std::string tag = bgm->tag();
  const std::string oldName = bgm->get("name")->text();
  ASSERT_TRUE(view_->setField("title_bgm", ordered_json{{"name", "Theme5"}, {"volume", 70}}));
  // Fetched again, because the pointer taken before the edit may no longer be the node in the
  // tree.
  bgm = system()->get("title_bgm");
  EXPECT_EQ(bgm->tag(), tag);
  EXPECT_EQ(bgm->get("name")->text(), "Theme5");
  EXPECT_EQ(bgm->get("volume")->asInt(), 70);
  ASSERT_TRUE(view_->setField("start_x", 7));
  EXPECT_EQ(system()->get("start_x")->asInt(), 7);
  ASSERT_TRUE(view_->undo());
  // The first undo removes the later edit, start_x, and the second the audio. The old position was
  // not recorded, so the check is only that the 7 is gone.
  EXPECT_NE(system()->get("start_x")->asInt(), 7);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(system()->get("title_bgm")->get("name")->text(), oldName);
  EXPECT_EQ(system()->get("title_bgm")->tag(), tag);
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(system()->get("title_bgm")->get("name")->text(), "Theme5");
  // The same value again is no step.
  markHistory(model_);
  // Only the name is given. Parts left out keep their present value, so the volume stays 70,
  // nothing differs and no step is added.
  ASSERT_TRUE(view_->setField("title_bgm", ordered_json{{"name", "Theme5"}}));
  EXPECT_EQ(model_.undoTag(), kHistoryMark);

  // A hand-written file with no value there: the new one takes the engine's class.
  model::Edit clear;
  // Goes to the model directly, past the view's own checks, to produce a null that the form has to
  // cope with.
  clear.changes.push_back(model::Change::replace(
      model::kSystemFile, {model::PathStep::byKey("battle_end_me")}, yaml::YamlNode::makeNull()));
  ASSERT_TRUE(model_.apply(std::move(clear)).ok());
  ASSERT_TRUE(view_->setField("battle_end_me", ordered_json{{"name", "Victory1"}}));
  const yaml::YamlNode* fresh = system()->get("battle_end_me");
  // With no old value there is no class tag to keep, so it must come from the engine:
  // RPG::AudioFile on XP and RPG::ME on the others.
  EXPECT_EQ(fresh->tag(), std::string("!ruby/object:") + GetParam().seClass);
  EXPECT_EQ(fresh->get("name")->text(), "Victory1");
  // The volume was not given either, so a new audio value starts from the default of 100.
  EXPECT_EQ(fresh->get("volume")->asInt(), 100);
}

TEST_P(SystemViewTest, SavedEditsPackIntoTheEnginesClasses) {
  const std::string me = "gameover_me";
  ASSERT_NE(system()->get(me), nullptr);
  // Null on XP, where game_title is one of the foreign keys; the cast result decides both the
  // typing here and the answer expected from Ruby.
  auto* title = dynamic_cast<QLineEdit*>(view_->fieldWidget("game_title"));
  // Nothing is selected, so the text is added to the present title, and the script checks only how
  // the title ends.
  if (title) QTest::keyClicks(title, QStringLiteral(" Packed"));
  ASSERT_TRUE(view_->setField("title_bgm", ordered_json{{"name", "Packed Theme"}}));
  ASSERT_TRUE(view_->setField(me, ordered_json{{"name", "Packed Over"}, {"pitch", 90}}));
  ASSERT_TRUE(view_->setField("start_map_id", 2));
  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("System"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // The fallback to an empty string covers XP, where the title is nil; it then prints false, in
  // line with "titled" below.
  const std::string script = R"(
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
b = iv[map, :title_bgm]
m = iv[map, :gameover_me]
puts map.class.name, b.class.name, iv[b, :name], m.class.name, iv[m, :name], iv[m, :pitch], iv[map, :start_map_id]
puts (iv[map, :game_title] || '').end_with?(' Packed')
)";
  const std::string titled = title ? "true" : "false";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            std::string("RPG::System\n") + GetParam().audioClass + "\nPacked Theme\n" + GetParam().seClass +
                "\nPacked Over\n90\n2\n" + titled + "\n");
}

// What the Ruby check prints for one engine after the edit of every card.
std::string expectedPack(rpg::Engine engine) {
  // The values below repeat, as text, what the next test sets and the order in which its script
  // prints it. A change to one of the three needs the same change in the others.
  const bool xp = engine == rpg::Engine::Xp, ace = engine == rpg::Engine::VxAce;
  const std::string audio = xp ? "RPG::AudioFile" : "RPG::BGM";
  // This is for the decision sound, a real sound effect, so it is RPG::SE here and not the
  // fixture's seClass.
  const std::string se = xp ? "RPG::AudioFile" : "RPG::SE";
  std::string out = "RPG::System\n" + audio + " Packed Theme\n" + se + " Decision9 70\n";
  out += std::string("currency Coins\n") + "start 2 3 4\n" + "party [1, 5]\n";
  out += "elements Fire\n";
  out += "battler Ghost\n";
  // VX Ace keeps equipment as a list of five slots, of which only index 1 was set to 2. The other
  // two engines keep each piece under its own key, and armor1_id was set to 3.
  out += std::string("tester RPG::System::TestBattler 5 ") + (ace ? "[0, 2, 0, 0, 0]" : "3") + "\n";
  if (!xp) out += "boat RPG::System::Vehicle 5 RPG::BGM Boat Theme\nairship Airship2\n";
  if (ace) out += "tone Tone\nskill_types Arts\nfollowers false\n";
  return out;
}

// Changes something on each card, skips what the engine lacks, then saves and packs once. Every
// value has to survive in a single file, so edits that overwrite each other would show up here.
TEST_P(SystemViewTest, AnEditOfEveryCardPacksIntoTheEnginesClasses) {
  const rpg::Engine engine = GetParam().engine;
  const bool xp = engine == rpg::Engine::Xp, ace = engine == rpg::Engine::VxAce;
  // General, with the options and the window tone where the engine has them.
  ASSERT_TRUE(view_->setCurrency("Coins"));
  if (ace) {
    ASSERT_TRUE(view_->setField("opt_followers", false));
    ASSERT_TRUE(view_->setToneChannel(3, 40));
  }
  // Starting setup: the party's start (one step), a member, the vehicles.
  markHistory(model_);
  // Map, x and y are set together. One undo has to reach the mark again, which proves that the
  // three numbers are a single step.
  ASSERT_TRUE(view_->setStart("", 2, 3, 4));
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  ASSERT_TRUE(view_->redo());
  ASSERT_TRUE(view_->setPartyMembers({1, 5}));
  if (!xp) {
    ASSERT_TRUE(view_->setVehicle("boat", "start_x", 5));
    ASSERT_TRUE(view_->setVehicle("boat", "bgm", ordered_json{{"name", "Boat Theme"}}));
    ASSERT_TRUE(view_->setVehicle("airship", "character_name", std::string("Airship2")));
  }
  // Types, audio, graphics.
  const int64_t elements =
      static_cast<int64_t>(model::typeNames(*model_.find(model::kSystemFile), "elements").size());
  // Growing the list first makes sure that entry 1, named on the next line, exists whatever the
  // fixture holds.
  ASSERT_TRUE(view_->setTypeCount("elements", elements + 2));
  ASSERT_TRUE(view_->setTypeName("elements", 1, "Fire"));
  if (ace) {
    ASSERT_TRUE(view_->setTypeName("skill_types", 1, "Arts"));
  }
  ASSERT_TRUE(view_->setField("title_bgm", ordered_json{{"name", "Packed Theme"}}));
  // Sound 1 is the decision sound: the script reads it from decision_se on XP and from sounds[1]
  // on VX and VX Ace.
  ASSERT_TRUE(view_->setSound(1, ordered_json{{"name", "Decision9"}, {"volume", 70}}));
  ASSERT_TRUE(view_->setField("battler_name", std::string("Ghost")));
  // Battle test: a new member, its level and an equipment slot.
  const size_t before = model::testBattlerCount(*model_.find(model::kSystemFile));
  // A full roster has no room for another member, so one is removed first to let the add below
  // succeed.
  if (before == model::kMaxTestBattlers) {
    ASSERT_TRUE(view_->removeBattler(0));
  }
  ASSERT_TRUE(view_->addBattler());
  // A new member goes to the end, so its index is the new count less one, and the script finds it
  // at [-1].
  const size_t last = model::testBattlerCount(*model_.find(model::kSystemFile)) - 1;
  ASSERT_TRUE(view_->setBattler(last, "level", 0, 5));
  // The third argument is the index inside a list field and the fourth the value. Slot 1 of equips
  // gets 2, while armor1_id is a single number and passes index 0.
  ASSERT_TRUE(ace ? view_->setBattler(last, "equips", 1, 2) : view_->setBattler(last, "armor1_id", 0, 3));
  // Over the limit, so it is refused; the level of 5 set above must still be there in Ruby's
  // output.
  EXPECT_FALSE(view_->setBattler(last, "level", 0, 100));

  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("System"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // The script works out the engine from the data alone: no sounds list means XP, and a window
  // tone means VX Ace. The currency is looked up in each of the three places where an engine may
  // keep it.
  const std::string script = R"(
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
xp = !iv[map, :sounds]
b = iv[map, :title_bgm]
s = xp ? iv[map, :decision_se] : iv[map, :sounds][1]
puts map.class.name, "#{b.class.name} #{iv[b, :name]}", "#{s.class.name} #{iv[s, :name]} #{iv[s, :volume]}"
puts "currency #{xp ? iv[iv[map, :words], :gold] : (iv[map, :currency_unit] || iv[iv[map, :terms], :gold])}"
puts "start #{iv[map, :start_map_id]} #{iv[map, :start_x]} #{iv[map, :start_y]}", "party #{iv[map, :party_members]}"
puts "elements #{iv[map, :elements][1]}", "battler #{iv[map, :battler_name]}"
t = iv[map, :test_battlers][-1]
puts "tester #{t.class.name} #{iv[t, :level]} #{iv[t, :equips] ? iv[t, :equips].inspect : iv[t, :armor1_id]}"
unless xp
  v = iv[map, :boat]
  puts "boat #{v.class.name} #{iv[v, :start_x]} #{iv[v, :bgm].class.name} #{iv[iv[v, :bgm], :name]}"
  puts "airship #{iv[iv[map, :airship], :character_name]}"
end
if iv[map, :window_tone]
  puts "tone #{iv[map, :window_tone].class.name}", "skill_types #{iv[map, :skill_types][1]}"
  puts "followers #{iv[map, :opt_followers]}"
end
)";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            expectedPack(engine));
}

// Checks which cards, sounds and type fields the form offers, then how a type list grows and is
// cut, and on VX Ace how the tone swatch follows its channels.
TEST_P(SystemViewTest, CardsPerEngineAndTheirCounts) {
  const rpg::Engine engine = GetParam().engine;
  const bool xp = engine == rpg::Engine::Xp, ace = engine == rpg::Engine::VxAce;
  EXPECT_EQ(view_->tabs()->count(), 6);
  // Comparing presence with the engine flag checks both directions: the card must be there on VX
  // Ace and must be missing on the other two.
  EXPECT_EQ(view_->card("systemCards.options") != nullptr, ace);
  EXPECT_EQ(view_->card("systemCards.windowTone") != nullptr, ace);
  EXPECT_EQ(view_->card("systemCards.vehicles") != nullptr, !xp);
  EXPECT_EQ(view_->soundSlotCount(), xp ? 12 : engine == rpg::Engine::Vx ? 20 : 24);
  EXPECT_EQ(view_->fieldWidget("currency") != nullptr, true);
  // The type list's names, and a cut that would drop names asks first.
  const auto* doc = model_.find(model::kSystemFile);
  const size_t names = model::typeNames(*doc, "elements").size();
  EXPECT_EQ(view_->typeNameFields().size(), names);
  ASSERT_TRUE(view_->setTypeCount("elements", static_cast<int64_t>(names) + 2));
  EXPECT_EQ(view_->typeNameFields().size(), names + 2);
  const int64_t grown = static_cast<int64_t>(names) + 2;
  // With 8 names at first, grown is 10 and entry 10 is named. Cutting to 9 would drop just that
  // one, so the question carries 1.
  ASSERT_TRUE(view_->setTypeName("elements", grown, "Last"));
  int64_t asked = -1;
  bool allow = false;
  view_->setCutConfirmation([&](int64_t named) {
    asked = named;
    return allow;
  });
  markHistory(model_);
  EXPECT_FALSE(view_->setTypeCount("elements", grown - 1));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  // After a refusal the fields on screen must still match the uncut list, not only the data.
  EXPECT_EQ(view_->typeNameFields().size(), names + 2);
  allow = true;
  ASSERT_TRUE(view_->setTypeCount("elements", grown - 1));
  EXPECT_EQ(model::typeNames(*doc, "elements").size(), names + 1);
  // Cutting only unnamed entries does not ask.
  asked = -1;
  // Returns to the count the fixture had, but at least 1, so that a fixture without names does not
  // ask for a count of 0.
  ASSERT_TRUE(view_->setTypeCount("elements", std::max<int64_t>(static_cast<int64_t>(names), 1)));
  EXPECT_EQ(asked, -1);
  if (ace) {
    view_->showTypeList("weapon_types");
    EXPECT_EQ(view_->typeNameFields().size(), model::typeNames(*doc, "weapon_types").size());
    // The swatch follows the tone; (0, 0, 0, 0) is the plain window blue.
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(view_->setToneChannel(c, 0));
    EXPECT_EQ(view_->toneSwatchColor(), QColor(30, 38, 56));
    // Channel 3 is the gray part. At its maximum the blue tint is gone and the three colour
    // components are equal.
    ASSERT_TRUE(view_->setToneChannel(3, 255));
    EXPECT_EQ(view_->toneSwatchColor(), QColor(38, 38, 38));
    EXPECT_EQ(view_->toneSwatch()->text(), QStringLiteral("OK"));
  }
}

TEST_P(SystemViewTest, AHandWrittenSystemThatHoldsNoRecordRefusesEveryEditAndNothingBreaks) {
  model::Edit list;
  // markHistory reads edit_map_id, which a list at the root does not have, so this step carries
  // the mark itself instead of calling it afterwards.
  list.tag = kHistoryMark;  // the last step, as long as every edit below is refused
  // The empty path addresses the root, so the whole document becomes an empty list.
  list.changes.push_back(model::Change::replace(model::kSystemFile, {}, yaml::YamlNode::makeSequence()));
  ASSERT_TRUE(model_.apply(std::move(list)).ok());
  EXPECT_FALSE(view_->setField("start_x", 3));
  EXPECT_FALSE(view_->setCurrency("G"));
  EXPECT_FALSE(view_->setSound(0, ordered_json{{"name", "x"}}));
  EXPECT_FALSE(view_->setTypeCount("elements", 3));
  EXPECT_FALSE(view_->setTypeName("elements", 1, "x"));
  EXPECT_FALSE(view_->setPartyMembers({1}));
  EXPECT_FALSE(view_->addBattler());
  EXPECT_FALSE(view_->setBattler(0, "level", 0, 2));
  EXPECT_FALSE(view_->setStart("", 1, 2, 3));
  // Both the party's start and a vehicle's are tried, since the second also has to look for a
  // record inside the root.
  EXPECT_FALSE(view_->setStart("boat", 1, 2, 3));
  EXPECT_FALSE(view_->setToneChannel(0, 5));
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  EXPECT_FALSE(view_->statusLabel()->text().isEmpty());
  EXPECT_TRUE(system()->isSequence());
}

// Covers three ways to move the start: the picker dialog, a click on the preview beside the
// numbers, and setStart itself.
TEST_P(SystemViewTest, TheStartIsPickedOnTheDrawnMap) {
  const yaml::YamlNode* root = system();
  // Falls back to map 1 when the stored value is not a number, so that there is still a map to
  // draw.
  const int64_t map = root->get("start_map_id")->asInt().value_or(1);
  MapStartPicker picker(&model_, GetParam().engine, map, 0, 0);
  bool drawn = false;
  // Connected after the picker is built, so the drawing has to finish later, while the wait below
  // runs the event loop.
  QObject::connect(&picker, &MapStartPicker::drawn, [&] { drawn = true; });
  QTRY_VERIFY_WITH_TIMEOUT(drawn, kWait);
  ASSERT_TRUE(drawn);  // a timeout above only returns
  // Half size: 16 pixels a cell.
  const QImage image = picker.preview();
  ASSERT_FALSE(image.isNull());
  // Map files carry the id padded to three digits, so map 1 is YAML/Map001.yaml.
  const yaml::YamlNode* mapFile =
      model_
          .find("YAML/Map" + QStringLiteral("%1").arg(map, 3, 10, QLatin1Char('0')).toStdString() + ".yaml")
          ->root();
  EXPECT_EQ(image.width(), mapFile->get("width")->asInt().value_or(0) * 16);
  auto* preview = picker.findChild<QWidget*>(QStringLiteral("mapStartPreview"));
  ASSERT_NE(preview, nullptr);
  // The point is (40, 52). Divided by 16 and rounded down this is cell (2, 3); the uneven offsets
  // inside the cell show that a click need not hit its corner.
  QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(2 * 16 + 8, 3 * 16 + 4));
  EXPECT_EQ(picker.cell(), QPoint(2, 3));
  // Stays empty until the signal comes, so a missing signal can be told from one that carries
  // zeros.
  std::optional<std::tuple<int64_t, int64_t, int64_t>> got;
  QObject::connect(&picker, &MapStartPicker::picked, [&](int64_t m, int64_t x, int64_t y) {
    got = std::tuple{m, x, y};
  });
  picker.findChild<QPushButton*>(QStringLiteral("mapStartApply"))->click();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, std::make_tuple(map, int64_t{2}, int64_t{3}));
  // The start map beside the numbers: a click there moves the start, as one step.
  MapPreviewPane* beside = view_->startPreview();
  // This preview loads its map by itself, and a click can be turned into a cell only once there is
  // an image.
  QTRY_VERIFY_WITH_TIMEOUT(!beside->image().isNull(), kWait);
  ASSERT_TRUE(!beside->image().isNull());  // a timeout above only returns
  EXPECT_EQ(beside->mapId(), map);
  markHistory(model_);
  // The point is (19, 41), which falls in cell (1, 2). Unlike in the picker there is no button to
  // confirm: the click itself is the edit.
  QTest::mouseClick(beside->findChild<QWidget*>(QStringLiteral("mapStartPreview")), Qt::LeftButton, {},
                    QPoint(1 * 16 + 3, 2 * 16 + 9));
  EXPECT_EQ(system()->get("start_x")->asInt(), 1);
  EXPECT_EQ(system()->get("start_y")->asInt(), 2);
  // A single undo has to take back both coordinates.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  // What the view does with the picker's answer: one step for the three numbers.
  markHistory(model_);
  // The empty name stands for the party; the vehicles are addressed by their key, as with "ship"
  // below.
  ASSERT_TRUE(view_->setStart("", map, 2, 3));
  EXPECT_EQ(system()->get("start_x")->asInt(), 2);
  EXPECT_EQ(system()->get("start_y")->asInt(), 3);
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(model_.undoTag(), kHistoryMark);
  if (GetParam().engine != rpg::Engine::Xp) {
    ASSERT_TRUE(view_->setStart("ship", map, 4, 5));
    EXPECT_EQ(system()->get("ship")->get("start_map_id")->asInt(), map);
    EXPECT_EQ(system()->get("ship")->get("start_y")->asInt(), 5);
  } else {
    // XP has no vehicles, so the same call has to be refused there.
    EXPECT_FALSE(view_->setStart("ship", map, 4, 5));
  }
}

// Runs every test once per row of kFixtures. Hyphens are not allowed in GoogleTest's parameter
// names, so "vxace-srpg" becomes "vxace_srpg".
INSTANTIATE_TEST_SUITE_P(Engines, SystemViewTest, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
}  // namespace tavrel::ui
