// The Map Properties dialog over copies of the demo and of an XP project:
// what it shows, a resize with new music and a new name written to both files
// with the painted tiles kept and one undo taking the resize back, an XP map
// that gets no field XP maps lack, and a failed write that keeps the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "convert/converter.h"
#include "core/command_surface.h"
#include "tests/ui/maps/maps_test_support.h"
#include "ui/assets/asset_field.h"
#include "ui/assets/asset_picker_dialog.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "ui/shell/theme.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class MapPropertiesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localisation::instance().setLanguage("en");
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override {
    view_.reset();
    model_.reset();
    client_.reset();
  }

  // A copy of `from` with its YAML (unpacked when it holds binary data only).
  void copyProject(const fs::path& from) {
    root_ = fs::path(dir_.path().toStdString()) / "project";
    fs::copy(from, root_, fs::copy_options::recursive);
    if (!fs::exists(root_ / "YAML")) {
      auto unpacked = convert::unpackProject(root_);
      ASSERT_TRUE(unpacked.ok()) << (unpacked ? "" : unpacked.error());
    }
  }
  void start(const QString& engine) {
    // The real core, but a write of `failWrite_` fails as a full disk would.
    client_ = std::make_unique<CoreClient>([this](const std::string& name, const Json& args,
                                                  const core::CallContext& ctx) -> core::CommandResult {
      if (name == "write_project_file" && failWrites_ &&
          args.value("relativePath", std::string()) == "YAML/Map001.yaml")
        return fail("Failed to write YAML/Map001.yaml: Disk full");
      return surface_.call(name, args, ctx);
    });
    model_ = std::make_unique<ProjectModel>(client_.get());
    model_->setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<MapsView>(model_.get());
    view_->resize(1200, 700);
    view_->show();
    QStringList maps;
    for (const auto& e : fs::directory_iterator(root_ / "YAML")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("Map", 0) == 0 && name != "MapInfos.yaml") maps << QString::fromStdString(name);
    }
    maps.sort();
    view_->setProject(maps, engine);
    ASSERT_TRUE(waitFor([&] { return view_->currentFile() == "Map001.yaml" && view_->canvas()->hasMap(); }));
  }
  MapPropertiesDialog* openDialog() {
    EXPECT_TRUE(view_->propertiesButton()->isEnabled());
    view_->propertiesButton()->click();
    return view_->findChild<MapPropertiesDialog*>();
  }
  // Saves and waits for the dialog to close (true) or to show an error (false).
  bool save(MapPropertiesDialog* dialog) {
    QPointer<MapPropertiesDialog> guard(dialog);
    dialog->saveButton()->click();
    EXPECT_TRUE(waitFor([&] { return !guard || !guard->isVisible() || !guard->errorText().isEmpty(); }));
    return !guard || !guard->isVisible();
  }
  // The shell's Save: the view's files, then every document still modified.
  bool saveAll() {
    std::optional<bool> result;
    view_->save([&](bool ok) { result = ok; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    if (!result || !*result) return false;
    for (const std::string& file : model_->modifiedFiles()) {
      std::optional<std::optional<QString>> written;
      model_->save(file, [&](std::optional<QString> error) { written = error; });
      EXPECT_TRUE(waitFor([&] { return written.has_value(); }));
      if (!written || *written) return false;
    }
    return true;
  }
  Json inModel(const std::string& file) { return yaml::toPlain(*model_->find("YAML/" + file)); }
  Json onDisk(const std::string& file) {
    QFile f(QString::fromStdString((root_ / "YAML" / file).string()));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    auto doc = yaml::YamlDocument::parse(f.readAll().toStdString());
    return doc ? yaml::toPlain(*doc) : Json("<unparsable>");
  }
  std::string rawOnDisk(const std::string& file) {
    QFile f(QString::fromStdString((root_ / "YAML" / file).string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  // The cell of tile layer `z` in a written table.
  static int cell(const Json& table, int z, int x, int y) {
    const std::string row = table["data"][static_cast<size_t>(z * table["y"].get<int>() + y)];
    return std::stoi(row.substr(static_cast<size_t>(x) * 5, 4), nullptr, 16);
  }
  void paint(int z, int x, int y, int tile) {
    view_->canvas()->layers().layers[static_cast<size_t>(z)][static_cast<size_t>(y)][static_cast<size_t>(x)] =
        tile;
    ASSERT_TRUE(view_->commitLayers(QRect(x, y, 1, 1)));
  }

  QTemporaryDir dir_;
  fs::path root_;
  core::CommandSurface surface_ = core::makeCommandSurface();
  std::atomic<bool> failWrites_{false};
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
  std::unique_ptr<MapsView> view_;
};

TEST_F(MapPropertiesDialogTest, ResizeMusicAndNameAreOneStepHeldUntilSaveAndOneUndoTakesThemBack) {
  copyProject(fs::path(TAVREL_SOURCE_DIR) / "demo");
  start("vxace");
  paint(0, 1, 1, 0x04d2);    // kept by the shrink
  paint(1, 15, 12, 0x0011);  // cut by it, and back with the undo

  MapPropertiesDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Map Properties - Map001");
  EXPECT_EQ(dialog->tabs()->tabText(1), "Parallax Background");              // no parallax: no dot
  EXPECT_TRUE(dialog->tabs()->tabText(2).startsWith("Audio (BGM / BGS) "));  // the BGM plays
  EXPECT_EQ(dialog->nameEdit()->text(), "Brindle Village");
  EXPECT_EQ(dialog->totalText(), "Total: 300 tiles (640 × 480 px)");
  EXPECT_EQ(dialog->resizeWarning(), "");
  ASSERT_NE(dialog->tilesetCombo(), nullptr);
  EXPECT_EQ(dialog->tilesetCombo()->currentData().toLongLong(), 1);
  // Map 1 may go under map 2 or 3, never under itself.
  QStringList parents;
  for (int i = 0; i < dialog->parentCombo()->count(); ++i) parents << dialog->parentCombo()->itemText(i);
  EXPECT_EQ(parents, (QStringList{"(None - Root Map)", "#002: Moonlit Shore", "#003: Lighthouse Top"}));

  dialog->widthEdit()->setText("10");
  dialog->heightEdit()->setText("8");
  EXPECT_EQ(dialog->totalText(), "Total: 80 tiles (320 × 256 px)");
  EXPECT_EQ(
      dialog->resizeWarning(),
      "Resizing map from 20×15 to 10×8. New tiles will be initialized with empty space; tiles outside new "
      "bounds will be cropped.\n3 events would be left outside the map.");
  dialog->nameEdit()->setText("  Harbour ");
  dialog->chooseBgm("Theme2", 90, 110);
  EXPECT_EQ(dialog->bgmField()->valueText(), "Theme2");
  EXPECT_EQ(dialog->bgmPitchSlider()->value(), 110);
  // Autoplay off: the track and its sliders cannot be changed.
  dialog->autoplayBgmBox()->setChecked(false);
  EXPECT_FALSE(dialog->bgmVolumeSlider()->isEnabled());
  EXPECT_EQ(dialog->tabs()->tabText(2), "Audio (BGM / BGS)");
  dialog->autoplayBgmBox()->setChecked(true);
  EXPECT_TRUE(dialog->bgmVolumeSlider()->isEnabled());
  dialog->chooseParallax("Sky");
  EXPECT_TRUE(dialog->tabs()->tabText(1).startsWith("Parallax Background "));
  // The demo has no parallaxes: the search ends with nothing to show.
  EXPECT_TRUE(waitFor([&] { return dialog->previewStatus() == "No image selected"; }));

  ASSERT_TRUE(save(dialog));
  // Held in the model, unsaved, until Save: the disk has not changed.
  EXPECT_TRUE(view_->isDirty());
  EXPECT_EQ(onDisk("Map001.yaml")["width"], 20);
  EXPECT_EQ(onDisk("MapInfos.yaml")["1"]["name"], "Brindle Village");
  EXPECT_EQ(inModel("MapInfos.yaml")["1"]["name"], "Harbour");
  ASSERT_TRUE(saveAll());
  EXPECT_FALSE(view_->isDirty());
  const Json map = onDisk("Map001.yaml");
  EXPECT_EQ(map["width"], 10);
  EXPECT_EQ(map["height"], 8);
  EXPECT_EQ(map["data"]["x"], 10);
  EXPECT_EQ(map["data"]["y"], 8);
  EXPECT_EQ(map["data"]["z"], 4);
  ASSERT_EQ(map["data"]["data"].size(), 32u);
  EXPECT_EQ(map["data"]["data"][0].get<std::string>().size(), 10u * 5 - 1);
  EXPECT_EQ(cell(map["data"], 0, 1, 1), 0x04d2);
  EXPECT_EQ(map["bgm"], (Json{{"name", "Theme2"}, {"volume", 90}, {"pitch", 110}}));
  EXPECT_EQ(map["parallax_name"], "Sky");
  const std::string raw = rawOnDisk("Map001.yaml");
  EXPECT_NE(raw.find("bgm: !ruby/object:RPG::BGM\n"), std::string::npos);
  EXPECT_NE(raw.find("data: !ruby/object:Table\n"), std::string::npos);
  EXPECT_EQ(onDisk("MapInfos.yaml")["1"]["name"], "Harbour");
  EXPECT_EQ(view_->canvas()->layers().width, 10);

  // One undo: the sizes, every tile of the table and the name come back together.
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(inModel("MapInfos.yaml")["1"]["name"], "Brindle Village");
  const Json back = yaml::toPlain(*view_->mapDocument());
  EXPECT_EQ(back["width"], 20);
  EXPECT_EQ(back["height"], 15);
  EXPECT_EQ(back["data"]["x"], 20);
  EXPECT_EQ(back["data"]["y"], 15);
  EXPECT_EQ(cell(back["data"], 0, 1, 1), 0x04d2);
  EXPECT_EQ(cell(back["data"], 1, 15, 12), 0x0011);
  EXPECT_EQ(back["bgm"]["name"], "Town1");
  EXPECT_EQ(view_->canvas()->layers().width, 20);
  EXPECT_EQ(view_->canvas()->layers().layers[1][12][15], 0x0011);
}

TEST_F(MapPropertiesDialogTest, ClosingWithChangedFieldsAsksSaveDiscardCancel) {
  copyProject(fs::path(TAVREL_SOURCE_DIR) / "demo");
  start("vxace");
  struct Way {
    const char* name;
    std::function<void(MapPropertiesDialog*)> close;
  };
  const Way ways[] = {
      {"Escape", [](MapPropertiesDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"the window's close button", [](MapPropertiesDialog* d) { d->close(); }},
      {"Cancel", [](MapPropertiesDialog* d) { d->cancelButton()->click(); }},
  };
  struct Answer {
    const char* name;
    int button;  // in the question: 1 Save, 2 Discard, 3 Cancel
    bool closes;
    bool keptInModel;
  };
  const Answer answers[] = {
      {"cancel", 3, false, false}, {"discard", 2, true, false}, {"save", 1, true, true}};
  for (const Way& way : ways) {
    // Unchanged fields: closes at once, nothing asked.
    {
      SCOPED_TRACE(std::string(way.name) + ", unchanged");
      QPointer<MapPropertiesDialog> dialog = openDialog();
      ASSERT_TRUE(dialog);
      way.close(dialog);
      EXPECT_TRUE(waitFor([&] { return !dialog; }));
    }
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(way.name) + ", " + answer.name);
      QPointer<MapPropertiesDialog> dialog = openDialog();
      ASSERT_TRUE(dialog);
      dialog->nameEdit()->setText(QStringLiteral("Renamed by %1").arg(answer.name));
      way.close(dialog);
      ASSERT_TRUE(dialog && dialog->isVisible()) << "never closed without asking";
      QuestionDialog* question = dialog->pendingQuestion();
      ASSERT_TRUE(question);
      EXPECT_EQ(question->text(), "Save the changes made in Map Properties - Map001?");
      EXPECT_TRUE(question->button(1)->isDefault());
      question->button(answer.button)->click();
      EXPECT_TRUE(waitFor([&] { return !dialog == answer.closes; }));
      QTest::qWait(10);
      EXPECT_EQ(!dialog, answer.closes);
      const std::string name = inModel("MapInfos.yaml")["1"]["name"];
      EXPECT_EQ(name == QStringLiteral("Renamed by %1").arg(answer.name).toStdString(), answer.keptInModel)
          << name;
      if (!answer.closes) {
        EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Renamed by %1").arg(answer.name));
        dialog->closeWithoutAsking();
        ASSERT_TRUE(waitFor([&] { return !dialog; }));
      }
      if (answer.keptInModel) {
        ASSERT_TRUE(view_->undo());
      }
    }
  }
  EXPECT_EQ(onDisk("MapInfos.yaml")["1"]["name"], "Brindle Village");
}

TEST_F(MapPropertiesDialogTest, AnXpMapKeepsToTheFieldsXpMapsHave) {
  copyProject(fs::path(TAVREL_FIXTURES_DIR) / "xp-pancake");
  start("xp");
  const Json before = onDisk("Map001.yaml");
  ASSERT_TRUE(before.contains("bgs"));
  MapPropertiesDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // XP maps have no scroll type: the field is left out, and cannot be changed either.
  EXPECT_FALSE(dialog->scrollCombo()->isEnabled());
  dialog->scrollCombo()->setCurrentIndex(3);
  dialog->noteEdit()->setPlainText("tag");
  dialog->encounterEdit()->setText("1000");
  dialog->chooseBgs("Rain", 60, 90);
  ASSERT_TRUE(save(dialog));
  ASSERT_TRUE(saveAll());

  const Json map = onDisk("Map001.yaml");
  for (const char* key :
       {"scroll_type", "note", "display_name", "disable_dashing", "parallax_name", "parallax_show"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(map.contains(key));
  }
  EXPECT_EQ(map["encounter_step"], 999);
  // Written into the node the map has, in its own order.
  EXPECT_EQ(nlohmann::json(map["bgs"]), (nlohmann::json{{"name", "Rain"}, {"volume", 60}, {"pitch", 90}}));
  EXPECT_NE(rawOnDisk("Map001.yaml").find("bgs: !ruby/object:RPG::AudioFile\n"), std::string::npos);
  EXPECT_EQ(map["data"], before["data"]);  // no resize asked: the table is untouched
}

// A field the engine's maps lack is not shown at all (not shown disabled).
TEST_F(MapPropertiesDialogTest, EachEngineShowsOnlyTheFieldsItsMapsHave) {
  struct Case {
    const char* project;
    const char* engine;
    bool displayName, note, scroll, parallax;
  };
  const Case cases[] = {
      {"xp-pancake", "xp", false, false, false, false},
      {"vx-examplius", "vx", false, false, true, true},
      {"demo", "vxace", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    TearDown();
    fs::remove_all(fs::path(dir_.path().toStdString()) / "project");
    const std::string project(c.project);
    copyProject(project == "demo" ? fs::path(TAVREL_SOURCE_DIR) / "demo"
                                  : fs::path(TAVREL_FIXTURES_DIR) / project);
    start(c.engine);
    MapPropertiesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto shown = [&](QWidget* field, int tab) {
      if (!field) return false;
      dialog->tabs()->setCurrentIndex(tab);
      return field->isVisibleTo(dialog);
    };
    EXPECT_EQ(shown(dialog->displayNameEdit(), 0), c.displayName);
    EXPECT_EQ(shown(dialog->scrollCombo(), 0), c.scroll);
    EXPECT_EQ(shown(dialog->noteEdit(), 3), c.note);
    EXPECT_EQ(dialog->tabs()->isTabVisible(1), c.parallax);
    EXPECT_EQ(shown(dialog->parallaxField(), 1), c.parallax);
    // What every engine has stays.
    EXPECT_TRUE(shown(dialog->encounterEdit(), 3));
    EXPECT_TRUE(shown(dialog->nameEdit(), 0));
    dialog->reject();
  }
}

// With autoplay off the track can still be chosen, and choosing it turns autoplay on;
// the sliders that wait for it say why.
TEST_F(MapPropertiesDialogTest, AMusicFieldOpensWhileAutoplayIsOffAndChoosingTurnsItOn) {
  copyProject(fs::path(TAVREL_SOURCE_DIR) / "demo");
  fs::create_directories(root_ / "Audio" / "BGM");
  std::ofstream(root_ / "Audio" / "BGM" / "Dawn.ogg", std::ios::binary) << "OggS";
  start("vxace");
  MapPropertiesDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->autoplayBgmBox()->setChecked(false);
  EXPECT_FALSE(dialog->bgmVolumeSlider()->isEnabled());
  EXPECT_EQ(dialog->bgmVolumeSlider()->toolTip(),
            "Turn on \"Autoplay BGM\" to change the volume and pitch. Choosing a track turns it on.");
  EXPECT_EQ(dialog->bgmField()->toolTip(), "\"Autoplay BGM\" is off: choosing a track turns it on.");
  EXPECT_EQ(dialog->bgmField()->disabledReason(), "");

  dialog->bgmField()->openPicker();
  AssetPickerDialog* picker = dialog->bgmField()->picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitFor([&] { return !picker->isListing(); }));
  int row = -1;
  for (size_t i = 0; i < picker->rows().size(); ++i)
    if (picker->rows()[i].kind == assets::PickerRow::Kind::Entry &&
        picker->list().entries()[picker->rows()[i].entry].name == "Dawn")
      row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  picker->chooseRow(row);
  EXPECT_EQ(dialog->bgmField()->valueText(), "Dawn");
  EXPECT_TRUE(dialog->autoplayBgmBox()->isChecked());
  EXPECT_TRUE(dialog->bgmVolumeSlider()->isEnabled());
  EXPECT_EQ(dialog->bgmVolumeSlider()->toolTip(), "");
  ASSERT_TRUE(save(dialog));
  const Json map = inModel("Map001.yaml");  // held unsaved in the model until Save
  EXPECT_EQ(map["autoplay_bgm"], true);
  EXPECT_EQ(map["bgm"]["name"], "Dawn");
}

TEST_F(MapPropertiesDialogTest, AFailedWriteKeepsTheEditUnsavedAndMissingChoicesStay) {
  copyProject(fs::path(TAVREL_SOURCE_DIR) / "demo");
  // The map names a tileset that Tilesets.yaml lacks and a parent that does not exist.
  {
    std::string text = rawOnDisk("Map001.yaml");
    text.replace(text.find("tileset_id: 1"), 13, "tileset_id: 9");
    std::ofstream(root_ / "YAML" / "Map001.yaml", std::ios::binary) << text;
    std::string infos = rawOnDisk("MapInfos.yaml");
    infos.replace(infos.find("parent_id: 0"), 12, "parent_id: 42");
    std::ofstream(root_ / "YAML" / "MapInfos.yaml", std::ios::binary) << infos;
  }
  start("vxace");
  MapPropertiesDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->tilesetCombo()->currentText(), "#009: (Unnamed) (missing)");
  EXPECT_EQ(dialog->parentCombo()->currentText(), "#042 (missing)");

  failWrites_ = true;
  dialog->widthEdit()->setText("12");
  // The dialog hands the edit to the model and closes; the write comes with Save.
  ASSERT_TRUE(save(dialog));
  EXPECT_FALSE(saveAll());
  EXPECT_EQ(onDisk("Map001.yaml")["width"], 20);
  // The failed write keeps the edit, unsaved.
  EXPECT_TRUE(view_->isDirty());
  EXPECT_TRUE(model_->modified("YAML/Map001.yaml"));
  EXPECT_EQ(inModel("Map001.yaml")["width"], 12);

  // Once the disk takes it, Save writes it; the unlisted choices stay as they were.
  failWrites_ = false;
  ASSERT_TRUE(saveAll());
  const Json map = onDisk("Map001.yaml");
  EXPECT_EQ(map["width"], 12);
  EXPECT_EQ(map["data"]["x"], 12);
  EXPECT_EQ(map["tileset_id"], 9);
  EXPECT_EQ(onDisk("MapInfos.yaml")["1"]["parent_id"], 42);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// The dialog opens at one width each time, and its field labels read as
// labels, smaller than the dialog's own title.
TEST_F(MapPropertiesDialogTest, OpensAtOneWidthWithLabelsBelowItsTitle) {
  Theme::apply(*qApp, ThemeMode::Dark, "blue");
  copyProject(fs::path(TAVREL_SOURCE_DIR) / "demo");
  start("vxace");
  MapPropertiesDialog* first = openDialog();
  ASSERT_NE(first, nullptr);
  const int width = first->width();
  int titleSize = 0, largestLabel = 0;
  for (QLabel* label : first->findChildren<QLabel*>()) {
    label->ensurePolished();
    const int size = QFontInfo(label->font()).pixelSize();
    const QString role = label->property("role").toString();
    if (role == QLatin1String("cardTitle")) titleSize = std::max(titleSize, size);
    if (role == QLatin1String("fieldLabel")) largestLabel = std::max(largestLabel, size);
  }
  ASSERT_GT(titleSize, 0);
  ASSERT_GT(largestLabel, 0);
  EXPECT_LT(largestLabel, titleSize);
  QPointer<MapPropertiesDialog> gone(first);
  first->reject();  // nothing changed: it closes at once
  ASSERT_TRUE(waitFor([&] { return !gone || !gone->isVisible(); }));
  QApplication::processEvents();
  MapPropertiesDialog* second = openDialog();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->width(), width);
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace tavrel::ui
