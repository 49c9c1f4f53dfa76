// The project's pictures and sounds in the window: caches, the asset picker,
// the asset field, icons and character frames, over small generated projects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "core/command_surface.h"
#include "ui/assets/asset_field.h"
#include "ui/assets/asset_picker_dialog.h"
#include "ui/assets/audio_preview.h"
#include "ui/assets/character_frame.h"
#include "ui/assets/icon_views.h"
#include "ui/assets/preview_views.h"
#include "ui/assets/project_assets.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {
namespace {

using assets::PickerRow;

// Polls a condition on the calling thread. Each round runs pending events for up to 5 ms, so
// queued callbacks can arrive, then sleeps 2 ms to give other threads time. If the condition stays
// false it gives up after 1000 rounds, a little over two seconds at the least. The predicate is
// called many times, so it must be cheap and free of side effects.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  // Asked once more, so a condition met by the last round of events still counts as success.
  return done();
}

// The real core, with every call it serves written down.
class CountingCore {
 public:
  // The returned function keeps a pointer to this object, so the CountingCore must outlive the
  // client it is given to.
  CoreClient::Backend backend() {
    return [this](const std::string& name, const Json& args, const core::CallContext& ctx) {
      {
        // The lock covers the log entry and is released before the core is called, so a slow call
        // doesn't hold up other calls or a test that is counting.
        std::lock_guard lock(m_);
        std::string entry = name;
        // The path becomes part of the entry, as in "read_file_base64 Audio/BGM/Town.mid", so
        // tests can count reads of one file. Calls without a relativePath are logged by bare name.
        if (args.contains("relativePath")) entry += " " + args["relativePath"].get<std::string>();
        // Logged before the call is served, so a read that fails is counted too.
        calls_.push_back(entry);
      }
      return surface_.call(name, args, ctx);
    };
  }
  // Matches the whole entry. For a call that had a relativePath, the path must be part of the
  // argument, or the count is 0.
  int count(const std::string& call) {
    std::lock_guard lock(m_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }
  // Counts entries that begin with the prefix, which lets a test cover a file under whatever
  // ending it was asked for, or a whole folder.
  int countPrefix(const std::string& prefix) {
    std::lock_guard lock(m_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

 private:
  core::CommandSurface surface_ = core::makeCommandSurface();
  // Guards calls_, which backend calls append to while the counting methods read it.
  std::mutex m_;
  std::vector<std::string> calls_;
};

// Encodes a one-colour PNG in memory. The same arguments give the same bytes, which lets a test
// compare a written file with a second call.
QByteArray pngBytes(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// A sheet whose every frame cell has its own colour, so the cut frame tells
// which cell it came from.
QImage cellSheet(int w, int h, int columns, int rows) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer division gives the cell of a pixel: on a sheet 288 wide with 12 columns, x = 23 is
      // in column 0 and x = 24 in column 1.
      const int cx = x * columns / w, cy = y * rows / h;
      // qRgb keeps the low 8 bits of each channel. With 16 columns the last one gives 300, which
      // wraps to 44, but no two columns up to 16, nor two rows up to 10, end up with the same
      // value.
      image.setPixel(x, y, qRgb(cx * 20, cy * 30, 100));
    }
  return image;
}

// A short PCM WAV file: RIFF header written by hand, then silence.
QByteArray wavBytes() {
  QByteArray b;
  // RIFF numbers are little-endian, so the lowest byte is appended first, whatever the byte order
  // of the host.
  auto u32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
  };
  // At 8000 samples a second this is a tenth of a second of sound, or 1600 bytes at two bytes a
  // sample.
  const quint32 samples = 800;
  b.append("RIFF");
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8
  // of the data chunk's header make 36, plus 1600 of samples, so 1636.
  u32(36 + samples * 2);
  b.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  // Bytes per second, which must agree with the fields around it: 8000 samples of 2 bytes on one
  // channel.
  u32(16000);
  u16(2);
  u16(16);
  b.append("data");
  u32(samples * 2);
  b.append(QByteArray(int(samples * 2), '\0'));
  return b;
}

QByteArray midiBytes() {
  // The length is given because the data contains zero bytes; without it QByteArray would stop at
  // the first one and keep just "MThd".
  return QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xFF\x2F\0", 26);
}

// Gives each test an empty temporary project with a model and client over a real, counting core.
// Tests put files in the folder, drive a widget, and check both what it shows and which files the
// core was asked for.
class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    client_ = std::make_unique<CoreClient>(core_.backend());
    model_ = std::make_unique<ProjectModel>(client_.get());
    // From here on, relative paths in core calls and assets refer to the temporary folder that put
    // and putImage write to.
    model_->setProject(dir_.path());
  }
  // The model holds a pointer to the client, and the client's backend points into core_, so they
  // are taken down from the outermost inwards.
  void TearDown() override {
    model_.reset();
    client_.reset();
  }

  // Writes a file below the project folder and creates its parent folders first. The file is
  // closed on return, so the core can read it at once. A failed ASSERT here leaves this helper but
  // not the test that called it.
  void put(const QString& rel, const QByteArray& bytes) {
    const QString path = dir_.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void putImage(const QString& rel, const QImage& image) {
    const QString path = dir_.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG"));
  }

  // Returns a picker whose folder listing has finished, since rows and preview text depend on it.
  // The dialog is not shown; tests that use the mouse or keyboard focus show it themselves. If the
  // listing times out, the test is marked failed but still gets the picker.
  std::unique_ptr<AssetPickerDialog> openPicker(AssetRequest request) {
    auto picker = std::make_unique<AssetPickerDialog>(model_.get(), std::move(request));
    EXPECT_TRUE(waitFor([&] { return !picker->isListing(); }));
    return picker;
  }

  // Finds the row of a listed file by its exact name. A row stores an index into the picker's
  // entries, not the name itself, and rows of other kinds, such as the custom name, are passed
  // over. The result is -1 if there is none, and it changes when the filter does.
  static int rowOf(const AssetPickerDialog& picker, const std::string& name) {
    const auto& rows = picker.rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == PickerRow::Kind::Entry && picker.list().entries()[rows[i].entry].name == name)
        return static_cast<int>(i);
    return -1;
  }

  // Turns the asynchronous image load into a blocking one. The callback fills locals by reference,
  // so the function waits for it before returning. A null image means the load found nothing
  // usable.
  QImage loadNow(const QString& rel) {
    QImage out;
    bool done = false;
    ProjectAssets::of(model_.get())
        ->loadImage(rel, QStringLiteral("image/png"), nullptr, [&](const QImage& i) {
          out = i;
          done = true;
        });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return out;
  }

  // The members are declared in order of dependence. C++ destroys them in reverse, so the folder
  // and the core outlast the client and model even when TearDown has nothing left to reset.
  QTemporaryDir dir_;
  CountingCore core_;
  std::unique_ptr<CoreClient> client_;
  std::unique_ptr<ProjectModel> model_;
};

TEST_F(AssetsTest, AnOggAndAMidiOfOneNameAreOneEntryThatPreviewsTheOgg) {
  put("Audio/BGM/Town.mid", midiBytes());
  put("Audio/BGM/Town.ogg", QByteArray("OggS") + QByteArray(60, '\0'));
  put("Audio/BGM/Battle.mid", midiBytes());
  auto picker = openPicker({.type = "bgm", .value = "Town"});
  EXPECT_EQ(picker->titleText(), "Select BGM (Background Music)");
  EXPECT_TRUE(picker->subtitleText().startsWith("Audio/BGM")) << picker->subtitleText().toStdString();
  // Three files are on disk, but the count is of names: Town.mid and Town.ogg are one entry.
  EXPECT_TRUE(picker->subtitleText().endsWith("2 files")) << picker->subtitleText().toStdString();
  const int town = rowOf(*picker, "Town");
  ASSERT_GE(town, 0);
  const auto& entry = picker->list().entries()[picker->rows()[town].entry];
  EXPECT_EQ(entry.extensions, (std::vector<std::string>{"MID", "OGG"}));
  EXPECT_EQ(picker->previewInfo(), "Town\nAudio/BGM/Town.ogg");

  // The spy must exist before the click, or it could miss the signal.
  QSignalSpy loaded(picker.get(), &AssetPickerDialog::previewLoaded);
  // Through the row's own Preview button, as a user presses it.
  picker->resize(900, 600);
  // The button's rectangle comes from the laid-out list, so the dialog is sized and shown before
  // the click is aimed at it.
  picker->show();
  QTest::mouseClick(picker->listView()->viewport(), Qt::LeftButton, {},
                    picker->previewButtonRectOf(town).center());
  ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
  EXPECT_EQ(picker->audio()->lastStartedPath(), "Audio/BGM/Town.ogg");
  // The MIDI twin must not even be read: the choice between the two endings is made from the
  // listing.
  EXPECT_EQ(core_.count("read_file_base64 Audio/BGM/Town.mid"), 0);
  EXPECT_TRUE(picker->midiNote().isEmpty());

  // A lone MIDI file shows the note and reads nothing.
  picker->togglePreview(rowOf(*picker, "Battle"));
  // Checked without waiting, because a file listed as .mid is turned down by its ending before any
  // read starts. The key and the plain English text are both compared, so a missing translation
  // would fail too.
  EXPECT_EQ(picker->midiNote(), tr("assetPicker.midiNotSupported"));
  EXPECT_EQ(picker->midiNote(), "MIDI files cannot be previewed");
  // A prefix is used so that a request for Battle under a different ending would be noticed as
  // well.
  EXPECT_EQ(core_.countPrefix("read_file_base64 Audio/BGM/Battle"), 0);
}

TEST_F(AssetsTest, MidiBytesUnderAnotherEndingAreRecognisedByTheirHeader) {
  // The core answers a request for Theme.ogg with the only file of that name:
  // Theme.mid. Field and picker both look at the bytes.
  put("Audio/BGM/Theme.mid", midiBytes());
  AssetField field(model_.get(), "Music", {.type = "bgm", .value = "Theme", .volume = 80});
  EXPECT_EQ(field.volumeText(), "(80%)");
  // The spy listens for the attempt and not for playback, since here the attempt ends without any
  // sound.
  QSignalSpy attempted(&field, &AssetField::playAttempted);
  field.togglePlay();
  ASSERT_TRUE(waitFor([&] { return attempted.count() > 0; }));
  // The request is for the .ogg name although just the .mid exists, so the field can't tell from
  // the path what it will get.
  EXPECT_EQ(core_.count("read_file_base64 Audio/BGM/Theme.ogg"), 1);
  EXPECT_TRUE(field.midiNoteShown());
  EXPECT_FALSE(field.audio()->isPlaying());
  EXPECT_EQ(field.playButton()->toolTip(), "MIDI files cannot be previewed");

  put("Audio/BGM/Disguised.ogg", midiBytes());
  auto picker = openPicker({.type = "bgm"});
  QSignalSpy loaded(picker.get(), &AssetPickerDialog::previewLoaded);
  picker->togglePreview(rowOf(*picker, "Disguised"));
  // Unlike a file listed as .mid, this one has to be read before its header gives it away, so the
  // load signal comes first and the note after it.
  ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
  EXPECT_FALSE(picker->audio()->isPlaying());
  EXPECT_EQ(picker->midiNote(), "MIDI files cannot be previewed");
}

TEST_F(AssetsTest, SlidersChangeThePlayingSoundAtOnce) {
  put("Audio/SE/Bell.wav", wavBytes());
  auto picker = openPicker({.type = "se", .value = "Bell", .volume = 50, .pitch = 100});
  QSignalSpy loaded(picker.get(), &AssetPickerDialog::previewLoaded);
  picker->togglePreview(rowOf(*picker, "Bell"));
  ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
  EXPECT_EQ(picker->audio()->lastStartedPath(), "Audio/SE/Bell.wav");
  // The request's volume of 50 is a percentage, and the player's volume runs from 0 to 1.
  EXPECT_DOUBLE_EQ(picker->audio()->outputVolume(), 0.5);
  picker->volumeSlider()->setValue(30);
  picker->pitchSlider()->setValue(150);
  // Read straight after the sliders move, with no events run in between, so the change must reach
  // the player directly: 30 becomes 0.3 and a pitch of 150 a rate of 1.5.
  EXPECT_DOUBLE_EQ(picker->audio()->outputVolume(), 0.3);
  EXPECT_DOUBLE_EQ(picker->audio()->playbackRate(), 1.5);
  QSignalSpy chosen(picker.get(), &AssetPickerDialog::chosen);
  picker->chooseRow(rowOf(*picker, "Bell"));
  ASSERT_EQ(chosen.count(), 1);
  // The choice carries the sliders' present values, not the 50 and 100 the picker was opened with.
  EXPECT_EQ(chosen[0][1].toMap(), (QVariantMap{{"volume", 30}, {"pitch", 150}}));
  EXPECT_FALSE(picker->audio()->isPlaying());
}

TEST_F(AssetsTest, ATypedNameWithoutAFileCanBeChosenAsTyped) {
  put("Audio/ME/Fanfare.ogg", QByteArray("OggS"));
  auto picker = openPicker({.type = "me"});
  picker->filterEdit()->setText("  Victory Jingle ");
  // The filter hides Fanfare, which leaves the row for no asset and, after it, the offer to use
  // the typed name.
  ASSERT_EQ(picker->rows().size(), 2u);
  ASSERT_EQ(picker->rows()[1].kind, PickerRow::Kind::Custom);
  // The spaces around the typed text are trimmed for the label, for the empty message and for the
  // name that is chosen.
  EXPECT_EQ(picker->listView()->model()->index(1, 0).data().toString(), "Use custom name \"Victory Jingle\"");
  EXPECT_EQ(picker->emptyText(), "No files found matching \"Victory Jingle\"");
  QSignalSpy chosen(picker.get(), &AssetPickerDialog::chosen);
  picker->chooseRow(1);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toString(), "Victory Jingle");

  // A name that matches ignoring case is no custom name.
  auto again = openPicker({.type = "me"});
  again->filterEdit()->setText("fanfare");
  ASSERT_EQ(again->rows().size(), 2u);
  EXPECT_EQ(again->rows()[1].kind, PickerRow::Kind::Entry);
}

// The picker is used from the keyboard: type, Down into the list, Enter.
TEST_F(AssetsTest, TypingSelectsTheFirstFileDownEntersTheListAndEnterPicks) {
  // "own" occurs in Town and Townsfolk but not in Dungeon, the starting value, so typing it must
  // move the selection.
  for (const char* name : {"Dungeon", "Town", "Townsfolk"})
    put(QString("Audio/BGM/%1.ogg").arg(name), "OggS");
  struct Case {
    const char* typed;
    std::vector<Qt::Key> keys;  // after typing, in the filter and then wherever focus went
    const char* chosen;
  };
  // Typing "own" leaves four rows: no asset, Town, Townsfolk and the typed name. Town is already
  // selected, so the first Down just moves the focus into the list, the second reaches Townsfolk
  // and the third the typed name.
  const std::vector<Case> cases = {
      {"own", {Qt::Key_Return}, "Town"},  // first real match, Enter in the filter
      {"own", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "Townsfolk"},  // Down enters the list on Town
      {"Castle", {Qt::Key_Return}, "Castle"},                              // no file: the typed name
      {"own", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "own"},  // the typed name is last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.chosen);
    auto picker = openPicker({.type = "bgm", .value = "Dungeon"});
    picker->show();
    picker->activateWindow();
    // Keys are sent to the application's focus widget, which exists only once the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
    picker->filterEdit()->setFocus();
    QSignalSpy chosen(picker.get(), &AssetPickerDialog::chosen);
    QTest::keyClicks(picker->filterEdit(), c.typed);
    for (Qt::Key key : c.keys) {
      // Looked up again for each key, because Down moves the focus from the filter to the list and
      // later keys must follow it.
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClick(target, key);
      if (key == Qt::Key_Down) {
        EXPECT_TRUE(picker->listView()->hasFocus());
      }
    }
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), c.chosen);
  }
}

// An assigned name whose file is gone reads as missing in every kind of preview;
// only an empty value is "no asset assigned".
TEST_F(AssetsTest, APreviewNamesAMissingFileAsMissingNotAsUnassigned) {
  put("Audio/BGM/Town.ogg", "OggS");
  putImage("Graphics/Pictures/Sky.png", QImage(4, 4, QImage::Format_ARGB32));
  struct Case {
    const char* type;
    const char* value;
    const char* info;
  };
  const Case cases[] = {
      {"bgm", "Lost", "Lost\nMissing from project folder"},
      {"bgm", "", "(None)\nNo asset assigned"},
      {"picture", "Lost", "Lost\nMissing from project folder"},
  };
  // The text is compared as soon as the listing is done, with no wait for an image, so a missing
  // file must be recognised from the listing alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    auto picker = openPicker({.type = c.type, .value = c.value});
    EXPECT_EQ(picker->previewInfo(), c.info);
  }
}

TEST_F(AssetsTest, ADisabledFieldSaysWhyAndOpensNothing) {
  AssetField field(model_.get(), "Music", {.type = "bgm", .value = "Town"});
  EXPECT_EQ(field.disabledReason(), "");
  field.setDisabled(true, "Locked by the tileset");
  EXPECT_EQ(field.disabledReason(), "Locked by the tileset");
  EXPECT_EQ(field.clearButton()->toolTip(), "Locked by the tileset");
  field.openPicker();
  // openPicker on a disabled field must return without creating a dialog.
  EXPECT_EQ(field.picker(), nullptr);
  // Enabling the field also drops the old reason, and the clear button gets its usual tooltip
  // back.
  field.setDisabled(false);
  EXPECT_EQ(field.disabledReason(), "");
  EXPECT_EQ(field.clearButton()->toolTip(), "Clear selection");
}

TEST_F(AssetsTest, AValueWithoutItsFileIsListedFirstAsMissing) {
  putImage("Graphics/Pictures/Sky.png", QImage(4, 4, QImage::Format_ARGB32));
  // The value differs from Sky.png in case alone and still counts as missing, so names are
  // compared exactly here. The rows are then no asset, the missing "sky" and the real Sky.
  auto picker = openPicker({.type = "picture", .value = "sky"});
  ASSERT_GE(picker->rows().size(), 3u);
  const auto& first = picker->list().entries()[picker->rows()[1].entry];
  EXPECT_EQ(first.name, "sky");
  EXPECT_TRUE(first.missing);
  // The model also exposes the missing flag, under this role, to whatever draws the row.
  EXPECT_TRUE(picker->listView()->model()->index(1, 0).data(Qt::UserRole + 2).toBool());
  EXPECT_EQ(picker->previewInfo(), "sky\nMissing from project folder");
  // The missing value has a row of its own but isn't counted as a file.
  EXPECT_EQ(picker->subtitleText(), "Graphics/Pictures  •  1 file");

  auto empty = openPicker({.type = "fog"});
  EXPECT_EQ(empty->emptyText(), "No compatible files found in Graphics/Fogs");
  EXPECT_EQ(empty->titleText(), "Select Fog");
  // A type with no title of its own still gets one that fits audio, and an explicit title, as
  // below, replaces the one that goes with the type.
  auto custom = openPicker({.type = "jingles", .folders = {"Audio/Jingles"}});
  EXPECT_EQ(custom->titleText(), "Select Audio Track");
  auto titled = openPicker({.type = "bgm", .title = "Battle Music"});
  EXPECT_EQ(titled->titleText(), "Battle Music");
}

TEST_F(AssetsTest, ImagePreviewDecodesOnlyTheSelectionAndZooms) {
  putImage("Graphics/Pictures/Wide.png", QImage(30, 10, QImage::Format_ARGB32));
  putImage("Graphics/Pictures/Tall.png", QImage(5, 40, QImage::Format_ARGB32));
  auto picker = openPicker({.type = "picture", .value = "Wide"});
  // The size line appears once the image is decoded, so waiting for the text also waits for the
  // load.
  ASSERT_TRUE(waitFor([&] { return picker->previewInfo() == "Wide\n30 × 10px"; }))
      << picker->previewInfo().toStdString();
  EXPECT_EQ(core_.countPrefix("read_file_base64 Graphics/Pictures/Tall"), 0);
  picker->selectRow(rowOf(*picker, "Tall"));
  ASSERT_TRUE(waitFor([&] { return picker->previewInfo() == "Tall\n5 × 40px"; }));
  picker->setZoom(2);
  CheckerImageView* view = nullptr;
  // findChildren also returns subclasses, and the character sheet view is one, so it has to be
  // filtered out to get the plain image view.
  for (auto* v : picker->findChildren<CheckerImageView*>())
    if (!qobject_cast<CharacterSheetView*>(v)) view = v;
  ASSERT_NE(view, nullptr);
  // A 5 × 40 picture at zoom 2.
  EXPECT_EQ(view->sizeHint(), QSize(10, 80));
  picker->selectRow(0);
  EXPECT_EQ(picker->selectedName(), "");
  EXPECT_EQ(picker->footerText(), "Selected: (None)");
}

TEST_F(AssetsTest, CharacterSheetsChooseFramesByCellAndKeepOnlyValidIndices) {
  putImage("Graphics/Characters/Actor1.png", cellSheet(288, 256, 12, 8));
  putImage("Graphics/Characters/$Hero.png", cellSheet(96, 128, 3, 4));
  putImage("Graphics/Characters/!Door.png", cellSheet(288, 256, 12, 8));
  // Index 9 cannot exist on any sheet: it starts at 0.
  auto picker = openPicker({.type = "character", .value = "Actor1", .characterIndex = 9});
  EXPECT_EQ(picker->frame().index, 0);
  ASSERT_TRUE(waitFor([&] { return !picker->sheetView()->image().isNull(); }));
  EXPECT_TRUE(picker->previewInfo().startsWith("8-Character Sheet (4×2)\n288 × 256px"));
  picker->resize(900, 700);
  picker->show();
  // Column 7, row 5 of the 12 × 8 cells. Each character takes 3 columns and 4 rows, so this is
  // block (2, 1), which is index 1 × 4 + 2 = 6. Within the block it is column 1, the pattern, and
  // row 1, which is direction 4, as rows 0 to 3 stand for 2, 4, 6 and 8.
  const QRect cell = picker->sheetView()->cellRect({7, 5});
  QTest::mouseClick(picker->sheetView(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(picker->frame(), (assets::CharacterFrame{6, 4, 1}));
  EXPECT_EQ(picker->footerText(), "Selected: Actor1 (#6) (Left (4), Center (1))");

  picker->selectRow(rowOf(*picker, "!Door"));  // "!" alone keeps 8 characters
  EXPECT_EQ(picker->frame().index, 6);
  picker->selectRow(rowOf(*picker, "$Hero"));
  // A "$" sheet holds one character, so the index 6 carried over from the previous sheet falls
  // back to 0.
  EXPECT_EQ(picker->frame().index, 0);
  ASSERT_TRUE(waitFor([&] { return picker->previewInfo().startsWith("Single Character ($)\n96 × 128px"); }));
  QSignalSpy chosen(picker.get(), &AssetPickerDialog::chosen);
  // A double click both picks the cell and confirms the dialog. Column 2 is pattern 2 and row 3 is
  // direction 8.
  QTest::mouseDClick(picker->sheetView(), Qt::LeftButton, {}, picker->sheetView()->cellRect({2, 3}).center());
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toString(), "$Hero");
  EXPECT_EQ(chosen[0][1].toMap(), (QVariantMap{{"characterIndex", 0}, {"direction", 8}, {"pattern", 2}}));

  // Every XP sheet holds one character of 4 patterns.
  auto xp =
      openPicker({.type = "character", .engine = rpg::Engine::Xp, .value = "Actor1", .characterIndex = 3});
  // Index 3 would be valid on an eight-character sheet; with this engine the same file is cut into
  // 4 × 4 cells for one character, so it becomes 0.
  EXPECT_EQ(xp->frame().index, 0);
  ASSERT_TRUE(waitFor([&] { return !xp->sheetView()->image().isNull(); }));
  EXPECT_EQ(xp->sheetView()->cells(), (assets::Cell{4, 4}));
}

TEST_F(AssetsTest, ASheetTooNarrowForAFrameCountsAsMissing) {
  // Twelve columns in 11 pixels give a cell width of 11 / 12 = 0 in whole pixels, so there is no
  // frame to cut.
  putImage("Graphics/Characters/Thin.png", QImage(11, 256, QImage::Format_ARGB32));
  AssetField field(model_.get(), "Sprite", {.type = "character", .value = "Thin"});
  ASSERT_TRUE(waitFor([&] { return core_.countPrefix("read_file_base64 Graphics/Characters/Thin") > 0; }));
  // The count rises when the read begins, so events are run once more to let a result reach the
  // field.
  QCoreApplication::processEvents();
  EXPECT_TRUE(field.shownFrame().isNull());
  auto picker = openPicker({.type = "character", .value = "Thin"});
  ASSERT_TRUE(waitFor([&] { return picker->previewInfo().endsWith("Missing from project folder"); }))
      << picker->previewInfo().toStdString();
  EXPECT_TRUE(picker->sheetView()->image().isNull());
  QImage sheet(11, 256, QImage::Format_ARGB32);
  sheet.fill(Qt::red);
  QImage target(20, 20, QImage::Format_ARGB32);
  target.fill(Qt::transparent);
  QPainter p(&target);
  drawCharacterFrame(p, QRectF(0, 0, 20, 20), sheet,
                     {"Thin", rpg::Engine::VxAce, {}, 0});  // no crash, no red
  // The painter must be finished with the image before its pixels are read.
  p.end();
  EXPECT_NE(target.pixelColor(10, 10), QColor(Qt::red));
}

TEST_F(AssetsTest, TheFieldShowsTheChosenFrameIndexAndClears) {
  putImage("Graphics/Characters/People.png", cellSheet(288, 256, 12, 8));
  AssetField field(
      model_.get(), "Sprite",
      {.type = "character", .value = "People", .characterIndex = 5, .direction = 6, .pattern = 2});
  ASSERT_TRUE(waitFor([&] { return !field.shownFrame().isNull(); }));
  EXPECT_EQ(field.indexText(), "#5");
  // A picture type has no volume, so the label stays empty.
  EXPECT_EQ(field.volumeText(), "");
  // Character 5 is block (1, 1): columns 3..5, rows 4..7; pattern 2, facing right.
  const QImage frame = field.shownFrame();
  EXPECT_EQ(frame.size(), QSize(24, 32));
  // Column 3 + 2 = 5 and row 4 + 2 = 6, since direction 6 is the third row of a block. The cells
  // are 24 × 32, so the frame starts at pixel (120, 192).
  EXPECT_EQ(frame.pixel(0, 0), cellSheet(288, 256, 12, 8).pixel(5 * 24, 6 * 32));
  // A new value with "$" can't keep index 5: the request goes back to 0 and the label disappears,
  // even though no such file exists.
  field.setValue("$Solo");
  EXPECT_EQ(field.indexText(), "");
  EXPECT_EQ(field.request().characterIndex, 0);
  QSignalSpy chosen(&field, &AssetField::chosen);
  field.clearButton()->click();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toString(), "");
  EXPECT_EQ(field.valueText(), "(None)");

  AssetField disabled(model_.get(), "Sprite", {.type = "character"});
  disabled.setDisabled(true);
  disabled.openPicker();
  EXPECT_EQ(disabled.picker(), nullptr);
}

TEST_F(AssetsTest, FieldOpensThePickerAndTakesItsChoice) {
  put("Audio/BGS/Rain.ogg", QByteArray("OggS"));
  AssetField field(model_.get(), "Ambience", {.type = "bgs", .value = "", .volume = 70, .pitch = 90});
  EXPECT_EQ(field.valueText(), "(None)");
  // The field itself is not shown, so isVisible would be false for any child. isVisibleTo asks
  // whether the button would appear if the field did.
  EXPECT_FALSE(field.playButton()->isVisibleTo(&field));
  field.openPicker();
  ASSERT_NE(field.picker(), nullptr);
  AssetPickerDialog* picker = field.picker();
  ASSERT_TRUE(waitFor([&] { return !picker->isListing(); }));
  EXPECT_EQ(picker->volumeSlider()->value(), 70);
  picker->chooseRow(rowOf(*picker, "Rain"));
  EXPECT_EQ(field.valueText(), "Rain");
  EXPECT_TRUE(field.playButton()->isVisibleTo(&field));
  EXPECT_EQ(field.playButton()->toolTip(), "Click to preview audio");
  EXPECT_EQ(field.volumeText(), "(70%)");
}

TEST_F(AssetsTest, EscapeClosesThePickerThroughTheDialogStackWithoutAChoice) {
  auto picker = openPicker({.type = "bgm"});
  QSignalSpy chosen(picker.get(), &AssetPickerDialog::chosen);
  picker->show();
  ASSERT_TRUE(picker->isVisible());
  // Taken while the picker is open, so it includes the picker, and closing must bring it down by
  // exactly one.
  const size_t before = DialogStack::instance().size();
  EXPECT_GE(before, 1u);
  EXPECT_TRUE(DialogStack::instance().closeTop());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(DialogStack::instance().size(), before - 1);
}

TEST_F(AssetsTest, AWrittenImageIsNotServedFromTheCache) {
  put("Graphics/Pictures/Sign.png", pngBytes(4, 4, Qt::red));
  EXPECT_EQ(loadNow("Graphics/Pictures/Sign.png").pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(loadNow("Graphics/Pictures/Sign.png").pixelColor(0, 0), QColor(Qt::red));
  // Two loads but one read: the second came from the cache.
  EXPECT_EQ(core_.count("read_file_base64 Graphics/Pictures/Sign.png"), 1);
  bool written = false;
  model_->writeBinary("Graphics/Pictures/Sign.png", pngBytes(4, 4, Qt::blue).toStdString(),
                      [&](std::optional<QString> error) {
                        EXPECT_FALSE(error) << error->toStdString();
                        written = true;
                      });
  ASSERT_TRUE(waitFor([&] { return written; }));
  // Checked before the next load, to show that the write itself removed the old picture.
  EXPECT_TRUE(ProjectAssets::of(model_.get())->cachedImage("Graphics/Pictures/Sign.png").isNull());
  EXPECT_EQ(loadNow("Graphics/Pictures/Sign.png").pixelColor(0, 0), QColor(Qt::blue));
  // The bytes on disk are the PNG as given, not text.
  QFile f(dir_.filePath("Graphics/Pictures/Sign.png"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), pngBytes(4, 4, Qt::blue));
}

TEST_F(AssetsTest, AMissingSpriteIsReadOnceUntilWrittenOrReloaded) {
  auto* assets = ProjectAssets::of(model_.get());
  for (int i = 0; i < 3; ++i) {
    bool done = false;
    // Starts as a real 1 × 1 image, so a null one afterwards proves that the callback delivered
    // it.
    QImage got(1, 1, QImage::Format_ARGB32);
    assets->characterSheet("Ghost", nullptr, [&](const QImage& image) {
      got = image;
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(got.isNull());
  }
  // Three requests led to one read, so the failure is remembered as well as a success would be.
  EXPECT_EQ(core_.count("read_file_base64 Graphics/Characters/Ghost.png"), 1);
  // Written through the model: the negative entry goes, the new sheet shows.
  bool written = false;
  model_->writeBinary("Graphics/Characters/Ghost.png", pngBytes(96, 128, Qt::green).toStdString(),
                      [&](std::optional<QString>) { written = true; });
  ASSERT_TRUE(waitFor([&] { return written; }));
  bool done = false;
  QImage got;
  assets->characterSheet("Ghost", nullptr, [&](const QImage& image) {
    got = image;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(got.size(), QSize(96, 128));
  // A file added behind the program's back shows after a reload.
  model_->setProject(dir_.path());
  // Setting the same folder again still empties the cache, remembered failures included, so the
  // next request goes back to disk.
  EXPECT_EQ(assets->cachedEntries(), 0u);
}

TEST_F(AssetsTest, DecodedImagesDropTheirTextAndTheCacheStaysWithinItsBudget) {
  // A separate instance with a budget of 5000 bytes, so that a few small pictures are enough to
  // fill it.
  ProjectAssets assets(model_.get(), 5000);
  for (const char* name : {"A", "B", "C"})
    put(QString("Graphics/Pictures/%1.png").arg(name), pngBytes(20, 20, Qt::red));
  for (const char* name : {"A", "B", "C"}) {
    bool done = false;
    assets.loadImage(QString("Graphics/Pictures/%1.png").arg(name), "image/png", nullptr,
                     [&](const QImage&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }
  // 1600 bytes per decoded picture; base64 text is not kept beside it.
  EXPECT_EQ(assets.cachedEntries(), 3u);
  // 20 × 20 pixels at 4 bytes each make 1600, so three pictures take 4800 and just fit.
  EXPECT_EQ(assets.cachedBytes(), 3u * 1600u);
  put("Graphics/Pictures/D.png", pngBytes(20, 20, Qt::red));
  bool done = false;
  assets.loadImage("Graphics/Pictures/D.png", "image/png", nullptr, [&](const QImage&) { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }));
  // A fourth picture would bring the total to 6400, so one has to go. It is A, the first one
  // loaded, while the newcomer stays.
  EXPECT_LE(assets.cachedBytes(), 5000u);
  EXPECT_TRUE(assets.cachedImage("Graphics/Pictures/A.png").isNull());
  EXPECT_FALSE(assets.cachedImage("Graphics/Pictures/D.png").isNull());
}

TEST_F(AssetsTest, TilesetSheetsAndParallaxesFollowTheirLookupOrder) {
  auto* assets = ProjectAssets::of(model_.get());
  put("Graphics/Tilesets/TileA.png", pngBytes(8, 8, Qt::red));
  put("Graphics/System/TileA.png", pngBytes(8, 8, Qt::blue));
  // The first name is tried before the second, and the colour of the result tells which folder the
  // sheet came from.
  auto sheet = [&](const QString& n, const QString& m) {
    QImage out;
    bool done = false;
    assets->tilesetSheet(n, m, nullptr, [&](const QImage& i) {
      out = i;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return out;
  };
  // The fallback name is a system sheet first.
  EXPECT_EQ(sheet("Missing", "TileA").pixelColor(0, 0), QColor(Qt::blue));
  // The same name given first is looked up among the tilesets, so the red file wins this time.
  EXPECT_EQ(sheet("TileA", "").pixelColor(0, 0), QColor(Qt::red));

  // A JPEG parallax stored under a .png name still decodes: the bytes decide.
  QImage jpeg(8, 8, QImage::Format_RGB32);
  jpeg.fill(Qt::white);
  QByteArray jpegBytes;
  QBuffer buf(&jpegBytes);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(jpeg.save(&buf, "JPEG"));
  put("Graphics/Parallaxes/Sea.png", jpegBytes);
  QImage got;
  bool done = false;
  assets->parallax("Sea", nullptr, [&](const QImage& i) {
    got = i;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(got.size(), QSize(8, 8));
}

TEST_F(AssetsTest, IconSetsOf512PixelsUse32PixelCellsInPickerAndPreview) {
  QImage set = cellSheet(512, 64, 16, 2);
  IconPreview preview(IconSize::Small);
  // With 16 icons in a row, 17 is column 1 of row 1, whose corner is at pixel (32, 32).
  preview.setIndex(17, set);
  EXPECT_EQ(preview.shownIcon().size(), QSize(32, 32));
  EXPECT_EQ(preview.shownIcon().pixel(0, 0), set.pixel(32, 32));
  EXPECT_EQ(preview.toolTip(), "Icon #17");
  // Index 0 stands for no icon, so a dash is shown although the sheet has a picture in that cell.
  preview.setIndex(0, set);
  EXPECT_EQ(preview.shownText(), "\u2014");
  // Without an icon set the preview falls back to the bare number.
  preview.setIndex(5, QImage());
  EXPECT_EQ(preview.shownText(), "5");

  IconPickerDialog picker(5, set);
  EXPECT_EQ(picker.grid()->total(), 32);
  EXPECT_EQ(picker.grid()->screenCell(), 32);
  EXPECT_EQ(picker.statusText(), "32 Icons");
  EXPECT_EQ(picker.selectedText(), "Icon #5");
  // Down moves one row of 16, from 5 to 21. The next would be 37, but the last icon is 31.
  QTest::keyClick(picker.grid(), Qt::Key_Down);
  EXPECT_EQ(picker.selected(), 21);
  QTest::keyClick(picker.grid(), Qt::Key_Down);  // past the last row: clamped
  EXPECT_EQ(picker.selected(), 31);
  QTest::keyClick(picker.grid(), Qt::Key_Left);
  EXPECT_EQ(picker.selected(), 30);
  picker.select(0);
  EXPECT_EQ(picker.selectedText(), "No Icon (#0)");
  picker.select(3);
  QSignalSpy chosen(&picker, &IconPickerDialog::chosen);
  QTest::keyClick(picker.grid(), Qt::Key_Return);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 3);

  // Here the cells are 384 / 16 = 24 pixels, drawn at 36 on screen, and 240 / 24 = 10 rows give
  // 160 icons.
  IconPickerDialog small(40, cellSheet(384, 240, 16, 10));
  EXPECT_EQ(small.grid()->screenCell(), 36);
  EXPECT_EQ(small.grid()->total(), 160);
  small.resize(700, 400);
  small.show();
  QTest::mouseMove(small.grid(), small.grid()->cellRect(20).center());
  EXPECT_EQ(small.statusText(), "Hover: #20");
  QSignalSpy smallChosen(&small, &IconPickerDialog::chosen);
  QTest::mouseDClick(small.grid(), Qt::LeftButton, {}, small.grid()->cellRect(33).center());
  ASSERT_EQ(smallChosen.count(), 1);
  EXPECT_EQ(smallChosen[0][0].toInt(), 33);
}

TEST_F(AssetsTest, WithoutAnIconSetTheIndexIsTyped) {
  IconPickerDialog picker(12, QImage());
  EXPECT_EQ(picker.grid(), nullptr);
  EXPECT_EQ(picker.missingText(), "IconSet image not found (Graphics/System/IconSet.png)");
  ASSERT_NE(picker.indexBox(), nullptr);
  EXPECT_EQ(picker.indexBox()->maximum(), 9999);
  picker.indexBox()->setValue(250);
  QSignalSpy chosen(&picker, &IconPickerDialog::chosen);
  // With no grid to pick from, the choice is taken from the number box.
  picker.choose();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 250);
}

TEST_F(AssetsTest, XpIconsByNameOrTheirFirstThreeCharacters) {
  put("Graphics/Icons/Sword.png", pngBytes(24, 24, Qt::yellow));
  IconPreview sword(IconSize::Large);
  sword.setName(model_.get(), "Sword");
  ASSERT_TRUE(waitFor([&] { return !sword.shownIcon().isNull(); }));
  EXPECT_EQ(sword.shownIcon().pixelColor(3, 3), QColor(Qt::yellow));
  IconPreview missing(IconSize::Medium);
  // Four letters in six bytes, two of them accented, so the expected three letters show that the
  // text is cut by characters and not by bytes. The last letter is escaped because a plain "e"
  // would be read as part of the hex escape before it.
  missing.setName(model_.get(), QString::fromUtf8("\xC3\x89p\xC3\xA9\x65"));
  // The first read in this folder was for Sword, so a second one means the missing icon has been
  // asked for.
  ASSERT_TRUE(waitFor([&] { return core_.countPrefix("read_file_base64 Graphics/Icons/") >= 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(missing.shownText(), QString::fromUtf8("\xC3\x89p\xC3\xA9"));
}

TEST_F(AssetsTest, HueRotationTurnsColouredPixelsAndLeavesGreyAndAlpha) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 200));
  image.setPixel(1, 0, qRgba(128, 128, 128, 255));
  const QImage turned = hueRotated(image, 120);
  // Red has hue 0, so a turn of 120 makes it green. The grey pixel has no saturation, so there is
  // no hue to turn.
  EXPECT_EQ(QColor::fromRgba(turned.pixel(0, 0)).hsvHue(), 120);
  EXPECT_EQ(qAlpha(turned.pixel(0, 0)), 200);
  EXPECT_EQ(turned.pixel(1, 0), image.pixel(1, 0));
}

// The picker opens on every asset type of the fixture projects and the demo,
// and every entry it lists points at a file that is there.
TEST_F(AssetsTest, OpensOnEveryAssetTypeOfTheFixturesAndTheDemo) {
  const char* types[] = {"bgm",       "bgs",        "me",         "se",       "audio",   "parallax",
                         "panorama",  "title",      "character",  "face",     "battler", "picture",
                         "animation", "tileset",    "battleback", "gameover", "icon",    "fog",
                         "autotile",  "windowskin", "transition"};
  QStringList projects;
  for (const auto& e : std::filesystem::directory_iterator(TAVREL_FIXTURES_DIR))
    if (e.is_directory()) projects << QString::fromStdString(e.path().string());
  projects << QString(TAVREL_SOURCE_DIR) + "/demo";
  // Guards against a wrong fixture path, which would leave the loops with little to check.
  ASSERT_GE(projects.size(), 4);
  int listed = 0;
  for (const QString& project : projects) {
    model_->setProject(project);
    for (const char* type : types) {
      auto picker = openPicker({.type = type});
      ASSERT_FALSE(picker->isListing()) << type;
      for (const auto& entry : picker->list().entries()) {
        // The requests carry no value, so there is nothing that could be listed as missing.
        EXPECT_FALSE(entry.missing);
        EXPECT_TRUE(QFileInfo::exists(project + "/" + QString::fromStdString(entry.primaryPath)))
            << entry.primaryPath;
        ++listed;
      }
    }
  }
  // Many types may have no files in a given project, but if none had any, the checks in the loop
  // would pass without having run.
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace tavrel::ui
