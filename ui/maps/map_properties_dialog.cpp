/*
 * Lets the user edit one map's properties in a dialog with four tabs: general, parallax, audio and
 * notes. The constructor turns the input into starting values, builds the pages from them, then
 * fills the derived texts and records the fields as they opened. From then on the widgets and the
 * chosen asset names hold the state, and values() gathers them into one normalized record used by
 * the size total, the change check and saving. Edits run the update methods, which refresh totals,
 * hints and tab marks. Saving hands the record to the caller's function, and the dialog closes
 * only when the answer carries no error.
 */
#include "ui/maps/map_properties_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/assets/asset_field.h"
#include "ui/assets/project_assets.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// Both the preview label's fixed size and the box the picture is scaled into, so the two cannot
// drift apart.
constexpr QSize kPreviewSize(240, 135);

// Plain text format keeps map names and error texts literal: a name such as <b>Cave</b> shows its
// tags instead of turning bold. Wrapping is on by default, so callers with short one-line texts
// switch it off themselves. A null role sets no property.
QLabel* makeLabel(const QString& text, const char* role, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (role) l->setProperty("role", role);
  return l;
}

// Marks the widget that holds a field with its label and help, so the field
// can be left out as a whole.
constexpr const char* kFieldBlock = "tavrelFieldBlock";

// Hands back the block and, through layout, the box layout inside it. The property set here is
// what offerOnly looks for on a field's parent, so a field must sit directly in the block for its
// label and help to be hidden with it.
QWidget* fieldBlock(QWidget* parent, QVBoxLayout*& layout) {
  auto* block = new QWidget(parent);
  block->setProperty(kFieldBlock, true);
  layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return block;
}

// A field's label above it and its help text below.
void addField(QVBoxLayout* to, const QString& label, QWidget* field, const QString& help = {}) {
  // The block takes the field's current parent as its own, so the field needs a parent before the
  // call. Adding the field to the box then moves it into the block, which makes the block its
  // direct parent.
  QVBoxLayout* box = nullptr;
  QWidget* block = fieldBlock(field->parentWidget(), box);
  if (!label.isEmpty()) box->addWidget(makeLabel(label, "fieldLabel", block));
  box->addWidget(field);
  if (!help.isEmpty()) box->addWidget(makeLabel(help, "muted", block));
  to->addWidget(block);
}

// A toggle with its help text beneath.
QCheckBox* addToggle(QVBoxLayout* to, QWidget* page, const QString& label, bool on,
                     const QString& help = {}) {
  // Unlike addField, the box is created inside the block from the start. The state is set before
  // the caller can connect anything, so opening the dialog fires no toggle handler.
  QVBoxLayout* v = nullptr;
  QWidget* block = fieldBlock(page, v);
  auto* box = new QCheckBox(label, block);
  box->setChecked(on);
  v->addWidget(box);
  if (!help.isEmpty()) v->addWidget(makeLabel(help, "muted", block));
  to->addWidget(block);
  return box;
}

// A value that is not a number leaves the field empty rather than showing 0. The input hint only
// advises on-screen keyboards and there is no validator, so any text can be typed; values() passes
// it on as text for normalizedProperties to turn into a number.
QLineEdit* numberEdit(const ordered_json& value, QWidget* parent, int width = 90) {
  auto* e = new QLineEdit(parent);
  e->setText(value.is_number() ? QString::number(value.get<qlonglong>()) : QString());
  e->setFixedWidth(width);
  e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return e;
}

// Two short conversions to QString, one for plain strings and one for JSON values.
QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Anything but a JSON string, null included, becomes an empty text instead of throwing a type
// error.
QString q(const ordered_json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Fills a combo with choices; the map's current value is selected, one the
// list lacks is shown marked instead of being replaced by the first entry.
void fillChoices(QComboBox* combo, const std::vector<maps::PropertyChoice>& choices, int64_t current,
                 const QString& unnamed) {
  // Entries are appended, so a combo may already hold some, as the parent combo does with its root
  // entry. The unnamed text stands in for an empty name; when that is empty too, the last two
  // characters of the label, the separator before the name, are cut off. A change to that
  // separator in choiceLabel has to be matched here.
  for (const maps::PropertyChoice& c : choices) {
    const QString name = c.name.empty() && !unnamed.isEmpty() ? unnamed : q(c.name);
    // A missing entry may have no name at all: then its number alone.
    QString label = name.isEmpty() ? q(maps::choiceLabel(c.id, "")).chopped(2)
                                   : q(maps::choiceLabel(c.id, name.toStdString()));
    if (c.missing) label = ui::tr("mapProperties.missingChoice", {{"label", label}});
    combo->addItem(label, QVariant::fromValue<qlonglong>(c.id));
    if (c.missing)
      combo->setItemData(combo->count() - 1, ui::tr("mapProperties.missingTooltip"), Qt::ToolTipRole);
  }
  // Ids are stored and looked up as qlonglong, the type values() reads back. With entries 0, 2 and
  // 5 and a current id of 5, the index becomes 2. An id found nowhere selects the first entry,
  // which for the parent combo is the root.
  const int at = combo->findData(QVariant::fromValue<qlonglong>(current));
  combo->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace

namespace {
// The upper limit of the dialog's width in pixels, and the width it takes without a parent.
constexpr int kDialogWidth = 760;
}  // namespace

// The order of steps matters: the starting values come first because each page reads them, then
// the pages, then the update calls that read the finished widgets, and last the snapshot of the
// opened values. Use in_ and save_ in the body, since the parameters have been moved from.
MapPropertiesDialog::MapPropertiesDialog(Input input, Save save, QWidget* parent)
    : EditingDialog(parent), in_(std::move(input)), save_(std::move(save)) {
  setObjectName(QStringLiteral("mapPropertiesDialog"));
  // Qt deletes the dialog once it closes, so it has to be created with new, and callbacks that may
  // arrive later must hold a QPointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  start_ = maps::startingProperties(in_.mapId, in_.map, in_.infos);
  const QString title = ui::tr("mapProperties.title");
  const QString mapName = q(maps::defaultMapName(in_.mapId));
  setWindowTitle(title + QStringLiteral(" - ") + mapName);
  setMinimumSize(620, 560);
  // One width every time it opens, whatever the map's texts: as wide as the
  // window allows, up to a comfortable reading width.
  const int room = parent ? parent->width() - 48 : kDialogWidth;
  // A parent 700 pixels wide leaves room for 652, which is used as it is; one of 1000 leaves 952
  // and is cut to 760; one of 600 leaves 552 and is raised to 620, the same figure as the minimum
  // width above.
  setFixedWidth(std::clamp(room, 620, kDialogWidth));

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(22, 18, 22, 16);
  v->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* heading = makeLabel(title, "cardTitle", this);
  heading->setWordWrap(false);
  head->addWidget(heading);
  auto* id = makeLabel(mapName, "badge", this);
  id->setWordWrap(false);
  head->addWidget(id);
  head->addStretch(1);
  auto* close = new QToolButton(this);
  close->setIcon(icon(QStringLiteral("close")));
  close->setToolTip(ui::tr("mapProperties.close"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  head->addWidget(close);
  v->addLayout(head);

  // The tab bar has to exist before the pages are built, because ticking an autoplay box in
  // buildAudio already calls updateTabs.
  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(true);
  tabs_->setExpanding(false);
  pages_ = new QStackedWidget(this);
  QWidget* parallax = buildParallax();
  // The order here fixes the tab numbers that updateTabs and the parallax check rely on: 0
  // general, 1 parallax, 2 audio, 3 notes. The whole list is built before the loop adds its first
  // tab. Each page starts without a parent and becomes owned by its scroll area.
  for (QWidget* page : {buildGeneral(), parallax, buildAudio(), buildNotes()}) {
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->addWidget(scroll);
    tabs_->addTab(QString());
  }
  // Maps without a parallax of their own (XP's is the tileset's panorama) have no such tab.
  if (!offerOnly(parallax, "parallax_name")) tabs_->setTabVisible(1, false);
  // Connected after the tabs are added. Bar and stack both start at index 0, and as tabs and pages
  // were added in pairs, the same index means the same page in both.
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  v->addWidget(tabs_);
  v->addWidget(pages_, 1);

  error_ = makeLabel(QString(), "statusError", this);
  error_->setObjectName(QStringLiteral("mapPropertiesError"));
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->hide();
  v->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancelButton_ = new QPushButton(ui::tr("mapProperties.cancel"), this);
  cancelButton_->setAutoDefault(false);
  saveButton_ = new QPushButton(ui::tr("mapProperties.save"), this);
  saveButton_->setProperty("role", "primary");
  // Enter triggers saving; cancel has auto-default switched off, so it does not take over that
  // role when it gets the focus.
  saveButton_->setDefault(true);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton_, &QPushButton::clicked, this, &MapPropertiesDialog::saveNow);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(saveButton_);
  v->addLayout(buttons);

  // updateSize calls values(), which reads widgets from all four pages, so none of this may move
  // above the page loop. updateTabs also gives the tabs, added with empty titles, their texts.
  updateSize();
  updateAudio();
  updateTabs();
  loadPreview();
  // What closing compares against: the fields as they open.
  opened_ = values();
}

MapPropertiesDialog::~MapPropertiesDialog() = default;

// Returns whether the map has the setting. If not, the widget is disabled and hidden but still
// exists with its starting value, so values() can read it without a check and it never counts as a
// change.
bool MapPropertiesDialog::offerOnly(QWidget* widget, const char* key) {
  if (maps::writesMapKey(in_.engine, in_.map, key)) return true;
  // A setting the engine's maps lack is no field of this map: left out with its
  // label, and never edited.
  widget->setEnabled(false);
  // Hides the whole block when the direct parent is one, otherwise just the widget. The parallax
  // field, the speed edits and the parallax page itself are not in blocks and take the second way.
  QWidget* block = widget->parentWidget();
  (block && block->property(kFieldBlock).toBool() ? block : widget)->hide();
  return false;
}

// Builds the first tab. displayName_ and tileset_ are created only under a condition, so code that
// uses them has to check for null, as values() does.
QWidget* MapPropertiesDialog::buildGeneral() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 12, 12, 12);
  v->setSpacing(14);

  name_ = new QLineEdit(q(start_["name"]), page);
  name_->setPlaceholderText(ui::tr("mapProperties.mapNamePlaceholder"));
  addField(v, ui::tr("mapProperties.mapName"), name_, ui::tr("mapProperties.mapNameHelp"));

  const bool tilesetsLoaded = in_.tilesets.is_array();
  if (maps::offersDisplayName(in_.engine, tilesetsLoaded, in_.map)) {
    displayName_ = new QLineEdit(q(start_["display_name"]), page);
    displayName_->setPlaceholderText(ui::tr("mapProperties.displayNamePlaceholder"));
    addField(v, ui::tr("mapProperties.displayName"), displayName_, ui::tr("mapProperties.displayNameHelp"));
    offerOnly(displayName_, "display_name");
  }

  parent_ = new QComboBox(page);
  // The root entry has id 0 and is added before the maps, which also makes it the fallback when
  // fillChoices does not find the parent.
  parent_->addItem(ui::tr("mapProperties.parentRoot"), QVariant::fromValue<qlonglong>(0));
  const int64_t parentId = start_["parent_id"].get<int64_t>();
  fillChoices(parent_, maps::parentChoices(in_.maps, in_.mapId, in_.infos, parentId), parentId, QString());
  addField(v, ui::tr("mapProperties.parentMap"), parent_, ui::tr("mapProperties.parentMapHelp"));

  const int64_t tilesetId = start_["tileset_id"].get<int64_t>();
  const auto tilesets = maps::tilesetChoices(in_.tilesets, tilesetId);
  // With no tileset to choose from there is no combo, and values() then leaves tileset_id out of
  // what it gathers.
  if (!tilesets.empty()) {
    tileset_ = new QComboBox(page);
    fillChoices(tileset_, tilesets, tilesetId, ui::tr("mapProperties.unnamed"));
    addField(v, ui::tr("mapProperties.tileset"), tileset_, ui::tr("mapProperties.tilesetHelp"));
  }

  // Size: the two numbers, the total and, when it changes, what a resize does.
  auto* size = new QWidget(page);
  auto* grid = new QGridLayout(size);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  width_ = numberEdit(start_["width"], size);
  height_ = numberEdit(start_["height"], size);
  int column = 0;
  // Each number takes two columns, the edit and its unit, with the label across both: width uses
  // columns 0 and 1, height 2 and 3. After the loop column is 4, an empty column that takes the
  // spare width, and the total and the warning span all 5.
  for (auto [edit, label] :
       {std::pair{width_, "mapProperties.width"}, std::pair{height_, "mapProperties.height"}}) {
    grid->addWidget(makeLabel(ui::tr(label), "muted", size), 0, column, 1, 2);
    grid->addWidget(edit, 1, column);
    grid->addWidget(makeLabel(ui::tr("mapProperties.unitTiles"), "muted", size), 1, column + 1);
    column += 2;
  }
  grid->setColumnStretch(column, 1);
  total_ = makeLabel(QString(), "muted", size);
  grid->addWidget(total_, 2, 0, 1, column + 1);
  warning_ = makeLabel(QString(), "notice", size);
  warning_->setObjectName(QStringLiteral("mapResizeWarning"));
  grid->addWidget(warning_, 3, 0, 1, column + 1);
  addField(v, ui::tr("mapProperties.dimensions"), size);
  // Connected after the edits got their starting text; an earlier signal would run updateSize, and
  // through it values(), before the other pages' widgets exist.
  connect(width_, &QLineEdit::textChanged, this, &MapPropertiesDialog::updateSize);
  connect(height_, &QLineEdit::textChanged, this, &MapPropertiesDialog::updateSize);

  scroll_ = new QComboBox(page);
  for (const char* key :
       {"mapProperties.scroll0", "mapProperties.scroll1", "mapProperties.scroll2", "mapProperties.scroll3"})
    scroll_->addItem(ui::tr(key));
  // The entry's index is the stored scroll type itself, so the four texts must stay in the order 0
  // to 3. Clamping keeps a number outside that range from selecting nothing.
  scroll_->setCurrentIndex(static_cast<int>(maps::clampedWhole(start_["scroll_type"], 0, 3, 0)));
  addField(v, ui::tr("mapProperties.scrollType"), scroll_, ui::tr("mapProperties.scrollTypeHelp"));
  offerOnly(scroll_, "scroll_type");

  dashing_ = addToggle(v, page, ui::tr("mapProperties.disableDashing"), start_["disable_dashing"].get<bool>(),
                       ui::tr("mapProperties.disableDashingHelp"));
  offerOnly(dashing_, "disable_dashing");
  v->addStretch(1);
  return page;
}

// Builds the second tab, settings on the left and the preview on the right. The chosen name is
// kept in parallaxName_, which values(), the tab mark and the preview read instead of asking the
// field. The preview labels stay empty until loadPreview runs at the end of the constructor.
QWidget* MapPropertiesDialog::buildParallax() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  h->setContentsMargins(4, 12, 12, 12);
  h->setSpacing(18);
  auto* v = new QVBoxLayout;
  v->setSpacing(14);
  h->addLayout(v, 1);

  parallaxName_ = q(start_["parallax_name"]);
  AssetRequest request;
  request.type = QStringLiteral("parallax");
  request.engine = in_.engine;
  request.value = parallaxName_;
  parallaxField_ = new AssetField(in_.model, ui::tr("mapProperties.parallaxGraphic"), request, page);
  // A pick in the field takes the same path as a call to chooseParallax, so the name, the tab mark
  // and the preview change together.
  connect(parallaxField_, &AssetField::chosen, this,
          [this](const QString& name, const QVariantMap&) { chooseParallax(name); });
  v->addWidget(parallaxField_);
  offerOnly(parallaxField_, "parallax_name");

  auto* tiling = new QVBoxLayout;
  tiling->addWidget(makeLabel(ui::tr("mapProperties.parallaxTiling"), "fieldLabel", page));
  loopX_ = addToggle(tiling, page, ui::tr("mapProperties.loopX"), start_["parallax_loop_x"].get<bool>());
  loopY_ = addToggle(tiling, page, ui::tr("mapProperties.loopY"), start_["parallax_loop_y"].get<bool>());
  offerOnly(loopX_, "parallax_loop_x");
  offerOnly(loopY_, "parallax_loop_y");
  v->addLayout(tiling);

  auto* speeds = new QHBoxLayout;
  speedX_ = numberEdit(start_["parallax_sx"], page);
  speedY_ = numberEdit(start_["parallax_sy"], page);
  for (auto [edit, label, key] : {std::tuple{speedX_, "mapProperties.speedX", "parallax_sx"},
                                  std::tuple{speedY_, "mapProperties.speedY", "parallax_sy"}}) {
    auto* col = new QVBoxLayout;
    col->addWidget(makeLabel(ui::tr(label), "fieldLabel", page));
    col->addWidget(edit);
    speeds->addLayout(col);
    offerOnly(edit, key);
  }
  speeds->addStretch(1);
  v->addLayout(speeds);

  show_ = addToggle(v, page, ui::tr("mapProperties.showInEditor"), start_["parallax_show"].get<bool>(),
                    ui::tr("mapProperties.showInEditorHelp"));
  offerOnly(show_, "parallax_show");
  v->addStretch(1);

  auto* preview = new QVBoxLayout;
  preview->setSpacing(6);
  preview->addWidget(makeLabel(ui::tr("mapProperties.preview"), "fieldLabel", page));
  previewImage_ = new QLabel(page);
  previewImage_->setFixedSize(kPreviewSize);
  previewImage_->setAlignment(Qt::AlignCenter);
  previewImage_->setProperty("role", "card");
  preview->addWidget(previewImage_);
  previewStatus_ = makeLabel(QString(), "muted", page);
  previewStatus_->setAlignment(Qt::AlignCenter);
  preview->addWidget(previewStatus_);
  previewName_ = makeLabel(QString(), "mono", page);
  previewName_->setAlignment(Qt::AlignCenter);
  preview->addWidget(previewName_);
  preview->addStretch(1);
  h->addLayout(preview);
  return page;
}

// Fills the row with one sound's widgets and returns their box, which has no parent until
// buildAudio gives it one. The start value must be an object holding name, volume and pitch, as
// the constant lookups below have no fallback for a missing key. Autoplay is left unticked here
// and set by buildAudio.
QWidget* MapPropertiesDialog::buildAudioSection(AudioRow& row, const char* section, const char* autoplay,
                                                const char* track, const char* type,
                                                const ordered_json& start) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(makeLabel(ui::tr(section), "fieldLabel", box));
  row.autoplay = new QCheckBox(ui::tr(autoplay), box);
  v->addWidget(row.autoplay);
  row.name = q(start["name"]);
  AssetRequest request;
  request.type = QString::fromLatin1(type);
  request.engine = in_.engine;
  request.value = row.name;
  // The sliders show the stored numbers within their ranges; the record clamps the same way.
  request.volume = static_cast<int>(maps::clampedWhole(start["volume"], 0, 100, 100));
  request.pitch = static_cast<int>(maps::clampedWhole(start["pitch"], 50, 150, 100));
  row.field = new AssetField(in_.model, ui::tr(track), request, box);
  v->addWidget(row.field);
  auto* grid = new QGridLayout;
  // Makes one slider line and hands the number's label back through text. The label is left empty
  // because updateAudio writes the percentages. The lambda captures by reference and is used only
  // within this method.
  auto slider = [&](int lo, int hi, int value, const char* label, QLabel*& text, int line) {
    auto* s = new QSlider(Qt::Horizontal, box);
    s->setRange(lo, hi);
    s->setValue(value);
    text = makeLabel(QString(), "mono", box);
    text->setWordWrap(false);
    text->setMinimumWidth(44);
    grid->addWidget(makeLabel(ui::tr(label), "muted", box), line, 0);
    grid->addWidget(s, line, 1);
    grid->addWidget(text, line, 2);
    return s;
  };
  row.volume = slider(0, 100, request.volume, "mapProperties.volume", row.volumeText, 0);
  row.pitch = slider(50, 150, request.pitch, "mapProperties.pitch", row.pitchText, 1);
  v->addLayout(grid);

  // The handlers keep this pointer for the dialog's lifetime, so the row passed in must be a
  // member such as bgm_, never a local.
  AudioRow* r = &row;
  connect(row.autoplay, &QCheckBox::toggled, this, [this] {
    updateAudio();
    updateTabs();
  });
  connect(row.field, &AssetField::chosen, this, [this, r](const QString& name, const QVariantMap& extra) {
    // A pick may come without a volume or pitch; the value then stays unset and chooseAudio leaves
    // that slider where it is.
    std::optional<int> volume, pitch;
    if (extra.contains(QStringLiteral("volume"))) volume = extra.value(QStringLiteral("volume")).toInt();
    if (extra.contains(QStringLiteral("pitch"))) pitch = extra.value(QStringLiteral("pitch")).toInt();
    chooseAudio(*r, name, volume, pitch);
  });
  // The field keeps a volume of its own, so a moved slider passes its value on; updateAudio then
  // rewrites the percentage beside it. Pitch works the same way below.
  connect(row.volume, &QSlider::valueChanged, this, [this, r](int value) {
    r->field->setVolume(value);
    updateAudio();
  });
  connect(row.pitch, &QSlider::valueChanged, this, [this, r](int value) {
    r->field->setPitch(value);
    updateAudio();
  });
  return box;
}

QWidget* MapPropertiesDialog::buildAudio() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 12, 12, 12);
  v->setSpacing(20);
  QWidget* music = buildAudioSection(bgm_, "mapProperties.bgmSection", "mapProperties.autoplayBgm",
                                     "mapProperties.track", "bgm", start_["bgm"]);
  QWidget* sound = buildAudioSection(bgs_, "mapProperties.bgsSection", "mapProperties.autoplayBgs",
                                     "mapProperties.sound", "bgs", start_["bgs"]);
  music->setParent(page);
  sound->setParent(page);
  v->addWidget(music);
  v->addWidget(sound);
  v->addStretch(1);
  // Ticked only once both sections exist: a box that turns on fires updateAudio, which goes
  // through both rows and would meet null widgets if the second were not built yet. The updateTabs
  // call fired along with it finds no tabs, and Qt ignores the missing indexes; the constructor
  // calls it again later.
  bgm_.autoplay->setChecked(start_["autoplay_bgm"].get<bool>());
  bgs_.autoplay->setChecked(start_["autoplay_bgs"].get<bool>());
  // These point to the same widgets as the row and own nothing; they must be set again if the
  // row's widgets are ever replaced.
  autoplayBgm_ = bgm_.autoplay;
  bgmVolume_ = bgm_.volume;
  bgmPitch_ = bgm_.pitch;
  bgmField_ = bgm_.field;
  return page;
}

QWidget* MapPropertiesDialog::buildNotes() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 12, 12, 12);
  v->setSpacing(14);
  encounter_ = numberEdit(start_["encounter_step"], page);
  addField(v, ui::tr("mapProperties.encounterSteps"), encounter_, ui::tr("mapProperties.encounterStepsHelp"));
  note_ = new QPlainTextEdit(page);
  note_->setPlainText(q(start_["note"]));
  note_->setPlaceholderText(ui::tr("mapProperties.notePlaceholder"));
  // Room for five lines of text plus 16 pixels: with a line spacing of 18 the height is 106.
  note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 5 + 16);
  addField(v, ui::tr("mapProperties.note"), note_);
  offerOnly(note_, "note");
  v->addStretch(1);
  return page;
}

// The single place where the form becomes a record. Widths, speeds and other typed numbers go in
// as raw text, and normalizedProperties turns the lot into the form that callers compare and save.
// It reads widgets from each page, so it may run only after all of them are built.
ordered_json MapPropertiesDialog::values() const {
  ordered_json raw = ordered_json::object();
  raw["name"] = name_->text().toStdString();
  raw["parent_id"] = parent_->currentData().toLongLong();
  raw["width"] = width_->text().toStdString();
  raw["height"] = height_->text().toStdString();
  raw["scroll_type"] = scroll_->currentIndex();
  raw["disable_dashing"] = dashing_->isChecked();
  if (displayName_) raw["display_name"] = displayName_->text().toStdString();
  if (tileset_) raw["tileset_id"] = tileset_->currentData().toLongLong();
  raw["parallax_name"] = parallaxName_.toStdString();
  raw["parallax_loop_x"] = loopX_->isChecked();
  raw["parallax_loop_y"] = loopY_->isChecked();
  raw["parallax_sx"] = speedX_->text().toStdString();
  raw["parallax_sy"] = speedY_->text().toStdString();
  raw["parallax_show"] = show_->isChecked();
  // Writes both sounds through one path: the key gives autoplay_bgm or autoplay_bgs for the box,
  // and bgm or bgs for the object with name, volume and pitch.
  for (const auto& [key, row] : {std::pair<const char*, const AudioRow*>{"bgm", &bgm_}, {"bgs", &bgs_}}) {
    raw[std::string("autoplay_") + key] = row->autoplay->isChecked();
    raw[key] = {
        {"name", row->name.toStdString()}, {"volume", row->volume->value()}, {"pitch", row->pitch->value()}};
  }
  raw["encounter_step"] = encounter_->text().toStdString();
  raw["note"] = note_->toPlainText().toStdString();
  return maps::normalizedProperties(in_.mapId, raw);
}

// Runs on each keystroke in the two size edits. It works on the normalized numbers rather than the
// typed text, so the total and the warning describe the size that saving would hand over. For 20
// by 15 the total is 300 tiles.
void MapPropertiesDialog::updateSize() {
  const ordered_json v = values();
  const int w = v["width"].get<int>();
  const int h = v["height"].get<int>();
  total_->setText(
      ui::tr("mapProperties.total",
             {{"tiles", w * h}, {"width", w * maps::kTileSize}, {"height", h * maps::kTileSize}}));
  const auto [oldW, oldH] = maps::mapSize(in_.map);
  // Typing the old size back in removes the warning again, so it tells about the size now in the
  // fields and not about past edits.
  if (w == oldW && h == oldH) {
    warning_->hide();
    return;
  }
  QString text =
      ui::tr("mapProperties.resizeWarning", {{"oldW", oldW}, {"oldH", oldH}, {"newW", w}, {"newH", h}});
  // Events keep their places: say how many a shrink leaves where no one can reach them.
  if (w < oldW || h < oldH) {
    // Stands in when the map is no object or has no events, so that eventsOutside gets a value to
    // count in. It is static because events is a reference that may be bound to it. One smaller
    // side is enough to get here, even if the other grows: 20 by 15 to 30 by 10 counts too.
    static const ordered_json none;
    const ordered_json& events = in_.map.is_object() && in_.map.contains("events") ? in_.map["events"] : none;
    if (const int outside = maps::eventsOutside(events, w, h); outside > 0)
      text += QLatin1Char('\n') + ui::tr("mapProperties.eventsOutside", {{"count", outside}});
  }
  warning_->setText(text);
  warning_->show();
}

// Brings both rows in line with their autoplay boxes and rewrites the percentages from the
// sliders. It refreshes the two rows whichever one changed, so it can be called after any audio
// edit.
void MapPropertiesDialog::updateAudio() {
  for (AudioRow* row : {&bgm_, &bgs_}) {
    const bool on = row->autoplay->isChecked();
    // The track can be chosen while autoplay is off (choosing turns it on); the
    // sliders wait for it, and say so.
    const QString autoplay = row->autoplay->text();
    row->field->setToolTip(on ? QString() : ui::tr("mapAudioHints.audioOffField", {{"autoplay", autoplay}}));
    const QString why = on ? QString() : ui::tr("mapAudioHints.audioOffSliders", {{"autoplay", autoplay}});
    for (QSlider* slider : {row->volume, row->pitch}) {
      slider->setEnabled(on);
      slider->setToolTip(why);
    }
    row->volumeText->setText(ui::tr("mapProperties.percent", {{"value", row->volume->value()}}));
    row->pitchText->setText(ui::tr("mapProperties.percent", {{"value", row->pitch->value()}}));
  }
}

// Writes the titles anew each time instead of adding to them, so dots do not pile up. The parallax
// dot means a name that is more than spaces; the audio dot means at least one autoplay box is
// ticked, whether or not a track is chosen.
void MapPropertiesDialog::updateTabs() {
  const QString dot = QStringLiteral("  \u25CF");
  const bool parallax = !parallaxName_.trimmed().isEmpty();
  const bool audio = bgm_.autoplay->isChecked() || bgs_.autoplay->isChecked();
  // A tab's "&" would mark a shortcut letter: shown as it is written.
  auto text = [](const char* key) { return ui::tr(key).replace(QLatin1Char('&'), QStringLiteral("&&")); };
  tabs_->setTabText(0, text("mapProperties.tabGeneral"));
  tabs_->setTabText(1, text("mapProperties.tabParallax") + (parallax ? dot : QString()));
  tabs_->setTabText(2, text("mapProperties.tabAudio") + (audio ? dot : QString()));
  tabs_->setTabText(3, text("mapProperties.tabNotes"));
  tabs_->setTabToolTip(1, parallax ? ui::tr("mapProperties.tabSet") : QString());
  tabs_->setTabToolTip(2, audio ? ui::tr("mapProperties.tabSet") : QString());
}

void MapPropertiesDialog::chooseParallax(const QString& name) {
  parallaxName_ = name;
  parallaxField_->setValue(name);
  updateTabs();
  loadPreview();
}

// Shared by the pick handlers and by chooseBgm and chooseBgs. An empty or blank name clears the
// track but leaves autoplay as it was. A volume or pitch that is not given keeps the slider's
// value; given ones are brought into range, so a volume of 130 becomes 100 and a pitch of 30
// becomes 50.
void MapPropertiesDialog::chooseAudio(AudioRow& row, const QString& name, std::optional<int> volume,
                                      std::optional<int> pitch) {
  row.name = name;
  row.field->setValue(name);
  if (!name.trimmed().isEmpty()) row.autoplay->setChecked(true);  // a chosen track is meant to play
  if (volume) row.volume->setValue(std::clamp(*volume, 0, 100));
  if (pitch) row.pitch->setValue(std::clamp(*pitch, 50, 150));
  updateAudio();
}

void MapPropertiesDialog::chooseBgm(const QString& name, std::optional<int> volume,
                                    std::optional<int> pitch) {
  chooseAudio(bgm_, name, volume, pitch);
}

void MapPropertiesDialog::chooseBgs(const QString& name, std::optional<int> volume,
                                    std::optional<int> pitch) {
  chooseAudio(bgs_, name, volume, pitch);
}

// Shows the picture for the current name, which arrives through a callback. Each call takes a new
// number and only the answer to the latest one is shown: if one picture loads as number 4 and
// another name is chosen, the counter stands at 5 and the first answer is dropped.
void MapPropertiesDialog::loadPreview() {
  // Counted up before the early return below, so that clearing the name also makes a load under
  // way stale; otherwise its picture would appear with no name beneath it.
  const quint64 token = ++previewToken_;
  const QString name = parallaxName_.trimmed();
  previewName_->setText(name);
  previewImage_->clear();
  const std::vector<std::string> paths = maps::parallaxPreviewPaths(name.toStdString());
  if (paths.empty() || !in_.model) {
    previewStatus_->setText(ui::tr("mapProperties.previewNone"));
    previewStatus_->show();
    return;
  }
  previewStatus_->setText(ui::tr("mapProperties.previewLoading"));
  previewStatus_->show();
  QPointer<MapPropertiesDialog> guard(this);
  ProjectAssets::of(in_.model)->firstImage(paths, this, [guard, token](const QImage& image) {
    if (!guard || token != guard->previewToken_) return;  // another name was chosen meanwhile
    // A null image means no picture could be had. The status label is still showing from the
    // loading text, so replacing its text is enough.
    if (image.isNull()) {
      guard->previewStatus_->setText(ui::tr("mapProperties.previewNone"));
      return;
    }
    guard->previewStatus_->clear();
    guard->previewStatus_->hide();
    // Fits the picture inside the box without distorting it and enlarges small ones: 640 by 480
    // becomes 180 by 135, and 120 by 60 becomes 240 by 120.
    guard->previewImage_->setPixmap(
        QPixmap::fromImage(image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  });
}

// Compares normalized records, so typing something and changing it back is no change, nor is text
// that normalizes to the same value.
bool MapPropertiesDialog::fieldsChanged() const {
  return values() != opened_;
}

// Does nothing while a save is under way or when no save function was given. The flag is set
// before the call, so it holds whether the answer comes at once or later.
void MapPropertiesDialog::saveNow() {
  if (saving_ || !save_) return;
  saving_ = true;
  error_->hide();
  saveButton_->setEnabled(false);
  cancelButton_->setEnabled(false);
  saveButton_->setText(ui::tr("mapProperties.applying"));
  QPointer<MapPropertiesDialog> guard(this);
  save_(values(), [guard](std::optional<QString> error) {
    // The dialog may have been closed and deleted before the answer comes; nothing of it may be
    // touched then.
    if (!guard) return;
    MapPropertiesDialog* self = guard.data();
    // Reset for failure as well as success, so that the user can correct the fields and save
    // again.
    self->saving_ = false;
    self->saveButton_->setEnabled(true);
    self->cancelButton_->setEnabled(true);
    self->saveButton_->setText(ui::tr("mapProperties.save"));
    if (error) {
      // Nothing the user typed is lost: the dialog stays with the reason.
      self->error_->setText(ui::tr("app.saveFailed", {{"error", *error}}));
      self->error_->show();
      return;
    }
    self->accept();
  });
}

// The text that updateSize last wrote.
QString MapPropertiesDialog::totalText() const {
  return total_->text();
}

// Empty when the size is unchanged. isHidden reflects the label's own show and hide calls, so the
// answer holds even while another tab is in front; isVisible would then be false.
QString MapPropertiesDialog::resizeWarning() const {
  return warning_->isHidden() ? QString() : warning_->text();
}

// Empty before a failed save and from the start of the next attempt, which hides the label but
// leaves its old text in it.
QString MapPropertiesDialog::errorText() const {
  return error_->isHidden() ? QString() : error_->text();
}

// Empty once a picture is shown; otherwise the loading text or the one for no picture.
QString MapPropertiesDialog::previewStatus() const {
  return previewStatus_->isHidden() ? QString() : previewStatus_->text();
}

}  // namespace tavrel::ui
