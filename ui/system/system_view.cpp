/*
 * Builds the form for the System data file: tabs of cards whose widgets show values of the
 * document and turn input into edits on it. The build functions run once and leave behind a list
 * of refresher callbacks; refresh() runs them to copy the document into the widgets, with filling_
 * set so that this isn't mistaken for input. Input travels the other way, through a setter that
 * asks the model layer for an edit and hands it to applyEdit, and the model's documentsChanged
 * signal then leads back to refresh(). The view keeps no copy of the values, so a refused edit is
 * undone on screen just by refreshing. The widgets must be built before the file is opened,
 * because opening may fill the form at once.
 */
#include "ui/system/system_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "model/system_names.h"
#include "model/system_records.h"
#include "model/system_settings.h"
#include "model/system_terms.h"
#include "ui/assets/asset_field.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/map_start_picker.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

using Kind = model::SystemField::Kind;
using nlohmann::ordered_json;

// Cards in one column, or two where the tab is wide enough.
class CardGrid : public QWidget {
 public:
  // The cards are kept in a list of their own besides the layout, because place() needs their
  // order to lay them out anew.
  explicit CardGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setSpacing(16);
    grid_->setAlignment(Qt::AlignTop);
  }
  void add(QWidget* card) {
    cards_.push_back(card);
    place();
  }

 protected:
  // Lays the cards out again only when the width crosses 980 pixels, not on each resize. The
  // scroll area resizes this widget to its own width, so the width of the tab decides.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int columns = event->size().width() >= 980 ? 2 : 1;
    if (columns != columns_) {
      columns_ = columns;
      place();
    }
  }

 private:
  // Takes the cards out of the layout and puts them back row by row. Three cards in two columns
  // land at (0,0), (0,1) and (1,0); in one column at (0,0), (1,0) and (2,0). removeWidget only
  // detaches a card from the layout, it doesn't delete it.
  void place() {
    for (QWidget* c : cards_) grid_->removeWidget(c);
    for (size_t i = 0; i < cards_.size(); ++i)
      grid_->addWidget(cards_[i], static_cast<int>(i) / columns_, static_cast<int>(i) % columns_,
                       Qt::AlignTop);
  }
  QGridLayout* grid_;
  std::vector<QWidget*> cards_;
  // Must not become 0: place() divides by it, also for cards added before the first resize.
  int columns_ = 1;
};

namespace {

// Puts the prefix before the field's key: "opt_followers" gives "system.field.opt_followers". The
// length is passed along because a string_view need not end in a zero byte.
QString fieldLabelKey(std::string_view key) {
  return QStringLiteral("system.field.") + QString::fromUtf8(key.data(), int(key.size()));
}

// These four tables run in the order of model::typeListKeys and are indexed by a key's place
// there. A new list, or another order in the model, needs the same change in each of them.
const char* const kTypeTitles[] = {"systemCards.types.elements", "systemCards.types.skillTypes",
                                   "systemCards.types.weaponTypes", "systemCards.types.armorTypes"};
const char* const kTypeHints[] = {"systemCards.types.elementsHint", "systemCards.types.skillTypesHint",
                                  "systemCards.types.weaponTypesHint", "systemCards.types.armorTypesHint"};
const char* const kTypeTotals[] = {"systemCards.types.elementsTotal", "systemCards.types.skillTypesTotal",
                                   "systemCards.types.weaponTypesTotal", "systemCards.types.armorTypesTotal"};
const char* const kTypePlaceholders[] = {"systemCards.types.elementName", "systemCards.types.skillTypeName",
                                         "systemCards.types.weaponTypeName",
                                         "systemCards.types.armorTypeName"};

// Place of a list key among the engine's lists, which is also its index in the tables above.
size_t typeIndex(rpg::Engine engine, const std::string& key) {
  const auto keys = model::typeListKeys(engine);
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  // An unknown or still empty key counts as the first list, so the tables are not read out of
  // range.
  return 0;
}

// Turns a choice into the value an edit stores. Volume and pitch go in only when the choice
// brought them, so a plain choice gives {"name": "Theme"} and one with a volume gives {"name":
// "Theme", "volume": 80}.
ordered_json audioChoice(const QString& name, const QVariantMap& extra) {
  ordered_json v{{"name", name.toStdString()}};
  if (extra.contains(QStringLiteral("volume"))) v["volume"] = extra.value(QStringLiteral("volume")).toInt();
  if (extra.contains(QStringLiteral("pitch"))) v["pitch"] = extra.value(QStringLiteral("pitch")).toInt();
  return v;
}

// What an audio value shows: its name, volume and pitch (100 when absent).
void showAudio(AssetField* field, const yaml::YamlNode* n) {
  // The value may be a mapping or just the name as a scalar; a scalar stands for its own name and
  // leaves volume and pitch at 100. A missing node, or a null name, shows as empty.
  const bool mapping = n && n->isMapping();
  const yaml::YamlNode* name = mapping ? n->get("name") : n;
  const yaml::YamlNode* volume = mapping ? n->get("volume") : nullptr;
  const yaml::YamlNode* pitch = mapping ? n->get("pitch") : nullptr;
  field->setValue(name && name->isScalar() && !name->isNull() ? QString::fromStdString(name->text())
                                                              : QString());
  // 100 is used twice over: when the key is absent and when its value is not a number.
  field->setVolume(volume ? static_cast<int>(volume->asInt().value_or(100)) : 100);
  field->setPitch(pitch ? static_cast<int>(pitch->asInt().value_or(100)) : 100);
}

// Reads a number without failing: a null parent, a parent that isn't a mapping, a missing key and
// a value that isn't a number each give the fallback. Callers can therefore pass the result of a
// lookup that found nothing.
int intAt(const yaml::YamlNode* parent, const char* key, int fallback = 0) {
  const yaml::YamlNode* v = parent && parent->isMapping() ? parent->get(key) : nullptr;
  if (!v || !v->isScalar()) return fallback;
  if (auto i = v->asInt()) return static_cast<int>(*i);
  return fallback;
}

// Leaves a box that already has the value alone, so a refresh touches only what differs.
void setSpin(QSpinBox* spin, int value) {
  if (spin->value() != value) spin->setValue(value);
}

// The comparison matters while typing. Each letter is an edit that can refresh the form, and
// QLineEdit::setText would move the cursor to the end even for the same text.
void setText(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace

// The order matters here: build() makes the widgets, retranslate() gives them their texts, and
// only then is the file opened, since its callback may come at once and fill them.
SystemView::SystemView(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : SectionView(parent), model_(model), engine_(engine) {
  setObjectName(QStringLiteral("systemView"));
  auto* v = new QVBoxLayout(this);
  auto* head = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  heading_ = new QLabel(this);
  heading_->setProperty("role", "heading");
  subtitle_ = new QLabel(this);
  subtitle_->setProperty("role", "subtitle");
  titles->addWidget(heading_);
  titles->addWidget(subtitle_);
  head->addLayout(titles, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("systemStatus"));
  head->addWidget(status_, 0, Qt::AlignRight | Qt::AlignVCenter);
  v->addLayout(head);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("systemTabs"));
  v->addWidget(tabs_, 1);
  // The default question before named types are cut. It is held as a function, so setTypeCount
  // doesn't depend on a dialog and another answer can be put in its place.
  confirmCut_ = [this](int64_t named) {
    return QMessageBox::question(this, ui::tr("systemCards.types.cutTitle"),
                                 ui::tr("systemCards.types.cutConfirm",
                                        {{"count", static_cast<qlonglong>(named)}})) == QMessageBox::Yes;
  };
  build();
  retranslate();
  // This one connection brings changes of the file back into the form, whether made here or
  // elsewhere. Until ready_ is set there is nothing to show, and changes of other files are passed
  // over.
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    if (ready_ && files.contains(QString::fromLatin1(model::kSystemFile))) refresh();
  });
  // The signal carries the state of this section's file, asked anew, rather than what the model as
  // a whole reports.
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });
  // The callback is not tied to the life of the view, which may be closed before the file has been
  // read; the guarded pointer is then null.
  QPointer<SystemView> self(this);
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    if (!doc) {
      self->status_->setText(ui::tr("system.unreadable", {{"error", QString::fromStdString(doc.error())}}));
    } else {
      // Set before refresh() and before loaded() goes out, so that listeners find the view ready.
      self->ready_ = true;
      self->refresh();
    }
    // Sent after a failed read too, so whoever waits for it isn't left waiting.
    Q_EMIT self->loaded();
  });
}

// Makes the view for the project's engine, with VxAce standing in when the name is not recognized,
// and passes on a pending request to focus a field.
QWidget* SystemView::create(const SectionViewContext& context, QWidget* parent) {
  const auto engine = rpg::engineFromName(context.project->engineType().toStdString());
  auto* view = new SystemView(context.model, engine.value_or(rpg::Engine::VxAce), parent);
  // Another view asked for one of the fields: it takes the focus once the form is filled.
  if (const auto& target = context.project->entryTarget();
      target && target->section == QLatin1String("System")) {
    // Copied before the target is cleared in the next step, because target may refer to the very
    // value being reset.
    const std::string field = target->field;
    // The request counts once: left in place, it would pull the focus again the next time this
    // section is created.
    context.project->setEntryTarget(std::nullopt);
    // The System may be open in the model already, and the form filled at once.
    auto focus = [view, field] { QTimer::singleShot(0, view, [view, field] { view->focusField(field); }); };
    // When the form was filled inside the constructor, loaded() has already gone out and waiting
    // for it would be in vain.
    if (view->ready_) {
      focus();
    } else {
      // The connection has to be known inside its own slot to be cut there, but it exists only
      // after connect() returns. The shared pointer gives the slot a place to find it.
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = connect(view, &SystemView::loaded, view, [once, focus] {
        // Cut first, so that a later loaded() can't take the focus away from where the user is
        // working.
        QObject::disconnect(*once);
        focus();
      });
    }
  }
  return view;
}

// Asks the model each time instead of keeping a pointer, since an edit may leave an older one
// stale. Null while the file isn't open, which callers have to check.
const yaml::YamlDocument* SystemView::document() const {
  return model_->find(model::kSystemFile);
}

// --- Building blocks ----------------------------------------------------------------

QLabel* SystemView::label(const char* key, QWidget* parent, const QString& suffix) {
  // Makes a label without text and notes its key; retranslate() fills it in, now and after a
  // change of language. The noted labels are used without a check, so this is only for labels that
  // live as long as the view. Rows that come and go make their own QLabel.
  auto* l = new QLabel(parent);
  labels_.push_back({l, {key, suffix}});
  return l;
}

// Adds a page that scrolls and returns the grid for its cards. The tab's title is left empty; its
// key is stored on the page, where retranslate() reads it.
CardGrid* SystemView::addTab(const char* titleKey) {
  auto* scroll = new QScrollArea(tabs_);
  // Lets the grid follow the width of the page; without it the grid would not be resized and could
  // not choose its number of columns.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* grid = new CardGrid(scroll);
  scroll->setWidget(grid);
  tabs_->addTab(scroll, QString());
  scroll->setProperty("titleKey", QString::fromLatin1(titleKey));
  return grid;
}

// Returns the layout of a new card; callers get the card itself through parentWidget(). The title
// is the first item of the layout, which buildAudio relies on. The title key also names the card
// in cards_, where the refreshing code finds the parent for new rows.
QVBoxLayout* SystemView::addCard(CardGrid* grid, const char* titleKey) {
  auto* card = new QFrame(grid);
  card->setProperty("role", "card");
  card->setObjectName(QString::fromLatin1(titleKey));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(16, 14, 16, 16);
  auto* title = label(titleKey, card);
  title->setProperty("role", "cardTitle");
  v->addWidget(title);
  grid->add(card);
  cards_[titleKey] = card;
  return v;
}

// Makes a number box whose changes are reported only when they come from the user: valueChanged is
// also sent for setValue, so the filling_ check keeps a refresh from writing back what it has just
// read.
QSpinBox* SystemView::spin(int low, int high, QWidget* parent, std::function<void(int)> changed) {
  auto* s = new QSpinBox(parent);
  s->setRange(low, high);
  // Typed numbers count when done (Enter or leaving the box), not per digit.
  s->setKeyboardTracking(false);
  connect(s, &QSpinBox::valueChanged, this, [this, changed = std::move(changed)](int value) {
    if (!filling_) changed(value);
  });
  return s;
}

// Makes an asset field for sounds whose choice arrives as a ready value to store. With no folders
// given, the request goes out with an empty list.
AssetField* SystemView::audioField(const QString& type, QWidget* parent,
                                   std::function<void(const ordered_json&)> chosen,
                                   const QStringList& folders) {
  AssetRequest request;
  request.type = type;
  request.engine = engine_;
  request.folders = folders;
  auto* field = new AssetField(model_, QString(), request, parent);
  connect(field, &AssetField::chosen, this,
          [chosen = std::move(chosen)](const QString& name, const QVariantMap& extra) {
            chosen(audioChoice(name, extra));
          });
  return field;
}

// Makes the widget that fits the field's kind, wires its input to setField, files it under its key
// and adds a refresher for it. Gives null, and registers nothing, when the engine has no field of
// that key.
QWidget* SystemView::bindField(const std::string& key, QWidget* parent) {
  const model::SystemField* f = model::systemField(engine_, key);
  if (!f) return nullptr;
  QWidget* w = nullptr;
  std::function<void(const yaml::YamlNode*)> show;
  switch (f->kind) {
    case Kind::Text: {
      auto* edit = new QLineEdit(parent);
      // textEdited is sent for typing only, not for setText, so no filling_ check is needed here.
      connect(edit, &QLineEdit::textEdited, this,
              [this, key](const QString& text) { setField(key, text.toStdString()); });
      show = [edit](const yaml::YamlNode* n) {
        setText(edit, n && n->isScalar() && !n->isNull() ? QString::fromStdString(n->text()) : QString());
      };
      w = edit;
      break;
    }
    case Kind::Int: {
      // The two ids start at 1 and the other numbers at 0; the hue ends at 360 instead of 9999.
      // The same lower bound is what shows when the value is missing or not a number, so an absent
      // start_map_id reads 1 and an absent start_x reads 0.
      const bool mapId = key == "start_map_id" || key == "test_troop_id";
      const int high = key == "battler_hue" ? 360 : 9999;
      auto* s = spin(mapId ? 1 : 0, high, parent, [this, key](int value) { setField(key, value); });
      show = [s, mapId](const yaml::YamlNode* n) {
        setSpin(s, n && n->isScalar() ? static_cast<int>(n->asInt().value_or(mapId ? 1 : 0)) : mapId ? 1 : 0);
      };
      w = s;
      break;
    }
    case Kind::Bool: {
      auto* box = new QCheckBox(parent);
      // toggled is sent for setChecked as well, hence the check that spin() otherwise does for
      // number boxes.
      connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
        if (!filling_) setField(key, on);
      });
      show = [box](const yaml::YamlNode* n) {
        box->setChecked(n && n->isScalar() && n->asBool().value_or(false));
      };
      w = box;
      break;
    }
    case Kind::Audio: {
      // The game over music may be a sound effect as well.
      const QStringList folders = key == "gameover_me"
                                      ? QStringList{QStringLiteral("Audio/ME"), QStringLiteral("Audio/SE")}
                                      : QStringList();
      auto* field = audioField(
          QString::fromUtf8(f->assetType.data(), int(f->assetType.size())), parent,
          [this, key](const ordered_json& v) { setField(key, v); }, folders);
      show = [field](const yaml::YamlNode* n) { showAudio(field, n); };
      w = field;
      break;
    }
    case Kind::Image: {
      AssetRequest request;
      request.type = QString::fromUtf8(f->assetType.data(), int(f->assetType.size()));
      request.engine = engine_;
      // Narrows the choice to the one folder that belongs to the key; an image key not named here
      // keeps an empty folder list.
      if (key == "title1_name") request.folders = {QStringLiteral("Graphics/Titles1")};
      if (key == "title2_name") request.folders = {QStringLiteral("Graphics/Titles2")};
      if (key == "battleback1_name") request.folders = {QStringLiteral("Graphics/Battlebacks1")};
      if (key == "battleback2_name") request.folders = {QStringLiteral("Graphics/Battlebacks2")};
      if (key == "title_name") request.folders = {QStringLiteral("Graphics/Titles")};
      auto* field = new AssetField(model_, QString(), request, parent);
      connect(field, &AssetField::chosen, this,
              [this, key](const QString& name, const QVariantMap&) { setField(key, name.toStdString()); });
      show = [field](const yaml::YamlNode* n) {
        field->setValue(n && n->isScalar() && !n->isNull() ? QString::fromStdString(n->text()) : QString());
      };
      w = field;
      break;
    }
  }
  // Needs w to be set, so a new kind of field must get its own case above. The name follows the
  // key: "start_x" becomes "system_start_x".
  w->setObjectName(QString::fromStdString("system_" + key));
  widgets_[key] = w;
  // Looks the document up at each run, as the node from an earlier run may be gone. A missing key
  // reaches show as null, and each show function has a default for that.
  refreshers_.push_back([this, key, show] {
    const yaml::YamlDocument* doc = document();
    const yaml::YamlNode* root = doc && doc->root() && doc->root()->isMapping() ? doc->root() : nullptr;
    show(root ? root->get(key) : nullptr);
  });
  return w;
}

// --- The tabs -------------------------------------------------------------------------

void SystemView::build() {
  // The order of these calls is the order of the tabs.
  buildGeneral();
  buildStart();
  buildTypes();
  buildAudio();
  buildGraphics();
  buildBattleTest();
}

// The title, the currency and, where the engine has them, the options and the window tone.
void SystemView::buildGeneral() {
  CardGrid* grid = addTab("systemCards.tabGeneral");
  QVBoxLayout* general = addCard(grid, "systemCards.general");
  auto* form = new QFormLayout();
  general->addLayout(form);
  QWidget* card = general->parentWidget();
  if (QWidget* title = bindField("game_title", card)) {
    static_cast<QLineEdit*>(title)->setProperty("placeholderKey", "systemCards.gameTitlePlaceholder");
    form->addRow(label("systemCards.gameTitle", card), title);
  }
  // Built by hand rather than with bindField, because the place where the currency is stored
  // depends on the engine.
  auto* currency = new QLineEdit(card);
  currency->setObjectName(QStringLiteral("system_currency"));
  currency->setProperty("placeholderKey", "systemCards.currencyPlaceholder");
  widgets_["currency"] = currency;
  // Filed under the name of the stored field too, so a request to focus "currency_unit" finds the
  // same box.
  if (engine_ == rpg::Engine::VxAce) widgets_["currency_unit"] = currency;
  connect(currency, &QLineEdit::textEdited, this,
          [this](const QString& text) { setCurrency(text.toStdString()); });
  form->addRow(label("systemCards.currency", card), currency);
  // The reading side of setCurrency: a field at the root for VxAce, the "gold" term for the other
  // engines. Both must keep to the same place, or typed text would vanish at the next refresh.
  refreshers_.push_back([this, currency] {
    const yaml::YamlDocument* doc = document();
    if (!doc) return;
    std::string text;
    if (engine_ == rpg::Engine::VxAce) {
      const yaml::YamlNode* n = doc->root()->isMapping() ? doc->root()->get("currency_unit") : nullptr;
      text = n && n->isScalar() && !n->isNull() ? n->text() : std::string();
    } else {
      const char* record = model::termsRecordKey(engine_);
      text = model::termValue(*doc, {record, "gold", -1}, engine_);
    }
    setText(currency, QString::fromStdString(text));
  });

  if (engine_ == rpg::Engine::VxAce) {
    QVBoxLayout* options = addCard(grid, "systemCards.options");
    QWidget* oc = options->parentWidget();
    for (const char* key : {"opt_transparent", "opt_draw_title", "opt_floor_death", "opt_slip_death",
                            "opt_followers", "opt_extra_exp", "opt_display_tp", "opt_use_midi"}) {
      // The cast takes each listed key to be a yes/no field of VxAce. A key missing from the
      // model's table would give null here.
      auto* box = static_cast<QCheckBox*>(bindField(key, oc));
      box->setProperty("textKey", fieldLabelKey(key));
      options->addWidget(box);
    }
  }

  if (model::hasWindowTone(engine_)) {
    QVBoxLayout* tone = addCard(grid, "systemCards.windowTone");
    QWidget* tc = tone->parentWidget();
    auto* form2 = new QFormLayout();
    tone->addLayout(form2);
    const char* names[] = {"systemCards.red", "systemCards.green", "systemCards.blue", "systemCards.gray"};
    for (int c = 0; c < 4; ++c) {
      // Red, green and blue run from -255 to 255, gray from 0 to 255. The channel number 0 to 3
      // follows this order in the names above, in the values read below and in setToneChannel.
      QSpinBox* s = spin(c == 3 ? 0 : -255, 255, tc, [this, c](int value) { setToneChannel(c, value); });
      s->setObjectName(QStringLiteral("system_tone_%1").arg(c));
      form2->addRow(label(names[c], tc), s);
      refreshers_.push_back([this, s, c] {
        const yaml::YamlDocument* doc = document();
        if (!doc) return;
        const model::WindowTone t = model::windowTone(*doc);
        const double values[] = {t.red, t.green, t.blue, t.gray};
        // The tone holds fractions while the box holds whole numbers, so the value is rounded and
        // not cut: -34.6 shows as -35.
        setSpin(s, static_cast<int>(std::lround(values[c])));
      });
    }
    auto* preview = new QHBoxLayout();
    preview->addWidget(label("systemCards.colorPreview", tc, QStringLiteral(":")));
    swatch_ = new QLabel(tc);
    swatch_->setObjectName(QStringLiteral("system_toneSwatch"));
    swatch_->setAlignment(Qt::AlignCenter);
    swatch_->setFixedSize(96, 40);
    preview->addWidget(swatch_);
    preview->addStretch(1);
    tone->addLayout(preview);
    refreshers_.push_back([this] {
      const yaml::YamlDocument* doc = document();
      // Without a document the swatch shows the color of a default tone.
      const model::Rgb rgb = model::toneSwatch(doc ? model::windowTone(*doc) : model::WindowTone{});
      swatchColor_ = QColor(rgb.r, rgb.g, rgb.b);
      swatch_->setStyleSheet(
          QStringLiteral("background: %1; color: white; border-radius: 6px; font-weight: 600;")
              .arg(swatchColor_.name()));
    });
  }
}

// The player's start, the party and the vehicles.
void SystemView::buildStart() {
  CardGrid* grid = addTab("systemCards.tabStart");
  QVBoxLayout* start = addCard(grid, "systemCards.playerStart");
  QWidget* sc = start->parentWidget();
  auto* beside = new QHBoxLayout();
  start->addLayout(beside);
  auto* numbers = new QVBoxLayout();
  auto* form = new QFormLayout();
  numbers->addLayout(form);
  form->addRow(label("systemCards.startMap", sc), bindField("start_map_id", sc));
  form->addRow(label("systemCards.startX", sc), bindField("start_x", sc));
  form->addRow(label("systemCards.startY", sc), bindField("start_y", sc));
  auto* pick = new QPushButton(sc);
  pick->setObjectName(QStringLiteral("system_pickStart"));
  pick->setProperty("textKey", "systemCards.pickOnMap");
  // An empty name stands for the player, here and in setStart; otherwise it is the key of a
  // vehicle.
  connect(pick, &QPushButton::clicked, this, [this] { pickStart({}); });
  numbers->addWidget(pick, 0, Qt::AlignLeft);
  numbers->addStretch(1);
  beside->addLayout(numbers);
  // The start map beside the numbers: a click there moves the start.
  startPreview_ = new MapPreviewPane(model_, engine_, sc);
  startPreview_->setObjectName(QStringLiteral("system_startPreview"));
  startPreview_->setMinimumSize(300, 220);
  beside->addWidget(startPreview_, 1);
  // The map id comes from the preview, so the stored start belongs to the map that was clicked.
  connect(startPreview_, &MapPreviewPane::cellClicked, this,
          [this](QPoint c) { setStart({}, startPreview_->mapId(), c.x(), c.y()); });
  // Used as a refresher and again when the pane reports that it has drawn, so the cell is set
  // after a drawing too. A missing map id counts as 1, missing coordinates as 0.
  auto showStart = [this] {
    const yaml::YamlDocument* doc = document();
    const yaml::YamlNode* root = doc ? doc->root() : nullptr;
    startPreview_->showMap(intAt(root, "start_map_id", 1));
    startPreview_->setCell(QPoint(intAt(root, "start_x"), intAt(root, "start_y")));
  };
  connect(startPreview_, &MapPreviewPane::drawn, this, showStart);
  refreshers_.push_back(showStart);

  QVBoxLayout* party = addCard(grid, "systemCards.party");
  QWidget* pc = party->parentWidget();
  partyEmpty_ = label("systemCards.noMembers", pc);
  partyEmpty_->setProperty("role", "muted");
  party->addWidget(partyEmpty_);
  partyRows_ = new QVBoxLayout();
  party->addLayout(partyRows_);
  auto* addMember = new QPushButton(pc);
  addMember->setObjectName(QStringLiteral("system_addMember"));
  addMember->setProperty("textKey", "systemCards.addMember");
  // Takes the members from the document, not from the boxes, and appends actor 1, the lowest id
  // the boxes accept. The new row then comes from the refresh.
  connect(addMember, &QPushButton::clicked, this, [this] {
    const yaml::YamlDocument* doc = document();
    if (!doc) return;
    auto members = model::partyMembers(*doc);
    members.push_back(1);
    setPartyMembers(members);
  });
  party->addWidget(addMember, 0, Qt::AlignLeft);
  refreshers_.push_back([this] { refreshParty(); });

  // The rest of the function is about vehicles only. A card for all engines has to be added above
  // this line, or it would be missing where there are no vehicles.
  if (!model::hasVehicles(engine_)) return;
  QVBoxLayout* vehicles = addCard(grid, "systemCards.vehicles");
  QWidget* vc = vehicles->parentWidget();
  const char* titles[] = {"systemCards.boat", "systemCards.ship", "systemCards.airship"};
  // The titles must follow the order of model::kVehicleKeys, as both are read with the same index.
  for (size_t i = 0; i < std::size(model::kVehicleKeys); ++i) {
    const std::string vehicle(model::kVehicleKeys[i]);
    auto* title = label(titles[i], vc);
    title->setProperty("role", "fieldLabel");
    vehicles->addWidget(title);
    auto* row = new QHBoxLayout();
    AssetRequest request;
    request.type = QStringLiteral("character");
    request.engine = engine_;
    auto* sprite = new AssetField(model_, QString(), request, vc);
    sprite->setObjectName(QString::fromStdString("system_" + vehicle + "_character"));
    connect(sprite, &AssetField::chosen, this,
            [this, vehicle](const QString& name, const QVariantMap& extra) {
              // The name and the index are two edits, one after the other. When the choice brings
              // no index, the stored one stays as it is.
              setVehicle(vehicle, "character_name", name.toStdString());
              if (extra.contains(QStringLiteral("characterIndex")))
                setVehicle(vehicle, "character_index", extra.value(QStringLiteral("characterIndex")).toInt());
            });
    row->addWidget(sprite, 1);
    QSpinBox* spins[3];
    const char* keys[] = {"start_map_id", "start_x", "start_y"};
    const char* names[] = {"systemCards.mapId", "systemCards.x", "systemCards.y"};
    for (int k = 0; k < 3; ++k) {
      row->addWidget(label(names[k], vc));
      // These boxes start at 0, unlike the player's map id, since 0 is what the refresher shows
      // for a vehicle that has no map yet.
      spins[k] = spin(0, 9999, vc, [this, vehicle, key = std::string(keys[k])](int value) {
        setVehicle(vehicle, key, value);
      });
      spins[k]->setObjectName(QString::fromStdString("system_" + vehicle + "_" + keys[k]));
      row->addWidget(spins[k]);
    }
    auto* vpick = new QToolButton(vc);
    vpick->setObjectName(QString::fromStdString("system_" + vehicle + "_pick"));
    vpick->setProperty("textKey", "systemCards.pickOnMap");
    connect(vpick, &QToolButton::clicked, this, [this, vehicle] { pickStart(vehicle); });
    row->addWidget(vpick);
    vehicles->addLayout(row);
    auto* bgmRow = new QFormLayout();
    AssetField* bgm = audioField(QStringLiteral("bgm"), vc,
                                 [this, vehicle](const ordered_json& v) { setVehicle(vehicle, "bgm", v); });
    bgm->setObjectName(QString::fromStdString("system_" + vehicle + "_bgm"));
    bgmRow->addRow(label("systemCards.vehicleBgm", vc), bgm);
    vehicles->addLayout(bgmRow);
    // The three boxes are captured one by one, because the array that holds them ends with this
    // pass of the loop.
    refreshers_.push_back([this, vehicle, sprite, bgm, a = spins[0], b = spins[1], c = spins[2]] {
      const yaml::YamlDocument* doc = document();
      const yaml::YamlNode* root = doc ? doc->root() : nullptr;
      // Null for a vehicle the file doesn't have; its row then shows empty names and zeros.
      const yaml::YamlNode* v = root && root->isMapping() ? root->get(vehicle) : nullptr;
      const yaml::YamlNode* name = v && v->isMapping() ? v->get("character_name") : nullptr;
      sprite->setValue(name && name->isScalar() && !name->isNull() ? QString::fromStdString(name->text())
                                                                   : QString());
      sprite->setCharacter(intAt(v, "character_index"), 2, 1);
      setSpin(a, intAt(v, "start_map_id"));
      setSpin(b, intAt(v, "start_x"));
      setSpin(c, intAt(v, "start_y"));
      showAudio(bgm, v && v->isMapping() ? v->get("bgm") : nullptr);
    });
  }
}

// One set of widgets serves all the lists: typeKey_ says which one is shown, and the callbacks
// read it when they run, not when they are connected.
void SystemView::buildTypes() {
  CardGrid* grid = addTab("systemCards.tabTypes");
  QVBoxLayout* types = addCard(grid, "systemCards.types.title");
  QWidget* tc = types->parentWidget();
  const auto keys = model::typeListKeys(engine_);
  // An engine with a single list gets no chooser, so typeChoice_ stays null and is checked
  // wherever it is used.
  if (keys.size() > 1) {
    typeChoice_ = new QComboBox(tc);
    typeChoice_->setObjectName(QStringLiteral("system_typeChoice"));
    // The items carry the key as their data; their texts are left empty for retranslate().
    for (size_t i = 0; i < keys.size(); ++i)
      typeChoice_->addItem(QString(), QString::fromUtf8(keys[i].data()));
    // activated is sent only when the user picks an item, so the setCurrentIndex in showTypeList
    // doesn't call it again.
    connect(typeChoice_, &QComboBox::activated, this,
            [this](int i) { showTypeList(typeChoice_->itemData(i).toString().toStdString()); });
    types->addWidget(typeChoice_, 0, Qt::AlignLeft);
  }
  typeHint_ = new QLabel(tc);
  typeHint_->setProperty("role", "muted");
  typeHint_->setWordWrap(true);
  types->addWidget(typeHint_);
  auto* countRow = new QHBoxLayout();
  typeCountLabel_ = new QLabel(tc);
  countRow->addWidget(typeCountLabel_);
  typeCount_ =
      spin(1, static_cast<int>(model::kMaxTypes), tc, [this](int value) { setTypeCount(typeKey_, value); });
  typeCount_->setObjectName(QStringLiteral("system_typeCount"));
  countRow->addWidget(typeCount_);
  auto* add = new QToolButton(tc);
  add->setObjectName(QStringLiteral("system_typeAdd"));
  add->setProperty("textKey", "systemCards.types.add");
  // Counts the names in the document and not the box, which shows 1 even for an empty list.
  connect(add, &QToolButton::clicked, this, [this] {
    if (const yaml::YamlDocument* doc = document())
      setTypeCount(typeKey_, static_cast<int64_t>(model::typeNames(*doc, typeKey_).size()) + 1);
  });
  auto* remove = new QToolButton(tc);
  remove->setObjectName(QStringLiteral("system_typeRemove"));
  remove->setProperty("textKey", "systemCards.types.removeLast");
  connect(remove, &QToolButton::clicked, this, [this] {
    if (const yaml::YamlDocument* doc = document())
      setTypeCount(typeKey_, static_cast<int64_t>(model::typeNames(*doc, typeKey_).size()) - 1);
  });
  countRow->addWidget(add);
  countRow->addWidget(remove);
  countRow->addStretch(1);
  types->addLayout(countRow);
  typeGrid_ = new QGridLayout();
  types->addLayout(typeGrid_);
  refreshers_.push_back([this] { refreshTypes(); });
}

// The music fields have keys of their own, while the sounds are addressed by their slot number.
void SystemView::buildAudio() {
  CardGrid* grid = addTab("systemCards.tabAudio");
  QVBoxLayout* music = addCard(grid, "systemCards.music");
  QWidget* mc = music->parentWidget();
  auto* form = new QFormLayout();
  music->addLayout(form);
  const std::pair<const char*, const char*> rows[] = {{"title_bgm", "systemCards.titleBgm"},
                                                      {"battle_bgm", "systemCards.battleBgm"},
                                                      {"battle_end_me", "systemCards.victoryMe"},
                                                      {"gameover_me", "systemCards.gameoverMe"}};
  for (auto [key, text] : rows) form->addRow(label(text, mc), bindField(key, mc));

  QVBoxLayout* sounds = addCard(grid, "systemCards.sounds");
  QWidget* sc = sounds->parentWidget();
  // The title label that addCard put in first. It is kept because retranslate() replaces its text
  // with one that tells the number of sounds.
  soundsHeader_ = static_cast<QLabel*>(sounds->itemAt(0)->widget());
  auto* sform = new QFormLayout();
  sounds->addLayout(sform);
  const auto slotLabels = model::soundSlotLabels(engine_);
  // The index is the slot that soundNode and soundEdit work with, and also the place in
  // soundFields_.
  for (size_t i = 0; i < slotLabels.size(); ++i) {
    AssetField* field =
        audioField(QStringLiteral("se"), sc, [this, i](const ordered_json& v) { setSound(i, v); });
    field->setObjectName(QStringLiteral("system_sound_%1").arg(i));
    sform->addRow(label(slotLabels[i].data(), sc), field);
    soundFields_.push_back(field);
    refreshers_.push_back([this, i, field] {
      const yaml::YamlDocument* doc = document();
      showAudio(field, doc ? model::soundNode(*doc, i, engine_) : nullptr);
    });
  }
  // XP's sound keys show here, bound to their slotLabels, not a second time.
  if (engine_ == rpg::Engine::Xp)
    for (size_t i = 0; i < slotLabels.size(); ++i)
      widgets_[std::string(*model::xpSoundKey(i))] = soundFields_[i];
}

void SystemView::buildGraphics() {
  CardGrid* grid = addTab("systemCards.tabGraphics");
  QVBoxLayout* graphics = addCard(grid, "systemCards.graphics");
  QWidget* gc = graphics->parentWidget();
  auto* form = new QFormLayout();
  graphics->addLayout(form);
  // Takes the fields from the engine's own table, so the card has just those the engine knows.
  // battler_hue is a number, but it belongs with the battler image and is let through.
  for (const model::SystemField& f : model::systemFields(engine_)) {
    if (f.kind != Kind::Image && f.key != "battler_hue") continue;
    const std::string key(f.key);
    QWidget* w = bindField(key, gc);
    // The text key is built on the spot and gone after this line, which is fine because label()
    // stores a copy.
    form->addRow(label(("systemCards.graphic." + key).c_str(), gc), w);
  }
}

// The rows of the test party are not made here but in refreshBattlers, which also knows how many
// there are.
void SystemView::buildBattleTest() {
  CardGrid* grid = addTab("systemCards.tabBattleTest");
  QVBoxLayout* test = addCard(grid, "systemCards.battleTest");
  QWidget* bc = test->parentWidget();
  auto* form = new QFormLayout();
  test->addLayout(form);
  form->addRow(label("systemCards.testTroop", bc), bindField("test_troop_id", bc));
  auto* partyTitle = label("systemCards.testParty", bc);
  partyTitle->setProperty("role", "fieldLabel");
  test->addWidget(partyTitle);
  battlersEmpty_ = label("systemCards.noMembers", bc);
  battlersEmpty_->setProperty("role", "muted");
  test->addWidget(battlersEmpty_);
  battlerRows_ = new QVBoxLayout();
  test->addLayout(battlerRows_);
  addBattler_ = new QPushButton(bc);
  addBattler_->setObjectName(QStringLiteral("system_addBattler"));
  addBattler_->setProperty("textKey", "systemCards.addBattler");
  connect(addBattler_, &QPushButton::clicked, this, [this] { addBattler(); });
  test->addWidget(addBattler_, 0, Qt::AlignLeft);
  refreshers_.push_back([this] { refreshBattlers(); });
}

// --- Refreshing -----------------------------------------------------------------------

void SystemView::retranslate() {
  // Sets the texts again in the current language. Fixed labels are found through labels_, buttons
  // and input boxes through the key stored as a property on them, so a new widget needs only its
  // key.
  heading_->setText(ui::tr("systemCards.heading"));
  subtitle_->setText(ui::tr("systemCards.subtitle"));
  for (int i = 0; i < tabs_->count(); ++i)
    tabs_->setTabText(i, ui::tr(tabs_->widget(i)->property("titleKey").toString().toUtf8().constData()));
  // The suffix, such as a colon, is not part of the translation and is added after it.
  for (auto& [l, text] : labels_) l->setText(ui::tr(text.first.c_str()) + text.second);
  // Covers check boxes, push buttons and tool buttons alike, since all three are QAbstractButton.
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant textKey = w->property("textKey");
    if (textKey.isValid()) {
      const QString t = ui::tr(textKey.toString().toUtf8().constData());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
    }
    const QVariant placeholder = w->property("placeholderKey");
    if (placeholder.isValid())
      if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setPlaceholderText(ui::tr(placeholder.toString().toUtf8().constData()));
  }
  // Has to come after the loop over labels_, which contains this header too and has just given it
  // the plain title.
  if (soundsHeader_)
    soundsHeader_->setText(
        ui::tr("systemCards.soundsCount", {{"count", static_cast<int>(soundFields_.size())}}));
  if (typeChoice_)
    for (int i = 0; i < typeChoice_->count(); ++i) typeChoice_->setItemText(i, ui::tr(kTypeTitles[i]));
  if (swatch_) swatch_->setText(ui::tr("systemCards.swatchOk"));
  // The hint, the count label and the placeholders of the type list are translated while
  // refreshing, so they need this last step.
  if (ready_) refresh();
}

// Copies the document into all widgets. If the file isn't open or its root is no mapping, the
// widgets keep what they show; the refreshers can rely on a mapping at the root.
void SystemView::refresh() {
  const yaml::YamlDocument* doc = document();
  if (!doc || !doc->root() || !doc->root()->isMapping()) return;
  // While this is set, number and check boxes report no change. A refresher must not call
  // refresh() or showTypeList() itself, as both clear the flag at their end and the remaining
  // refreshers would then write to the document.
  filling_ = true;
  for (auto& r : refreshers_) r();
  filling_ = false;
}

// Builds the rows anew only when their number has changed; otherwise it just updates the numbers,
// so a box keeps the focus while its value is being changed.
void SystemView::refreshParty() {
  const yaml::YamlDocument* doc = document();
  if (!doc) return;
  const auto members = model::partyMembers(*doc);
  partyEmpty_->setVisible(members.empty());
  if (partyWidgets_.size() != members.size()) {
    // Deleted later and not at once: the change may come from the remove button of one of these
    // rows, which is still handling its click.
    for (QWidget* w : partyWidgets_) w->deleteLater();
    partyWidgets_.clear();
    QWidget* card = cards_["systemCards.party"];
    for (size_t i = 0; i < members.size(); ++i) {
      auto* row = new QWidget(card);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(new QLabel(QStringLiteral("#%1").arg(i + 1), row));
      // The row knows only its index, so it reads the list afresh, changes the one entry and
      // stores the whole list. The bounds check covers a list that has become shorter in the
      // meantime.
      QSpinBox* s = spin(1, 9999, row, [this, i](int value) {
        if (const yaml::YamlDocument* d = document()) {
          auto m = model::partyMembers(*d);
          if (i < m.size()) m[i] = value;
          setPartyMembers(m);
        }
      });
      s->setObjectName(QStringLiteral("system_member_%1").arg(i));
      h->addWidget(s, 1);
      auto* remove = new QToolButton(row);
      remove->setText(QStringLiteral("✕"));
      remove->setToolTip(ui::tr("systemCards.removeMember"));
      // Removing entry 1 of {4, 7, 9} stores {4, 9}; the refresh then numbers the rows again from
      // #1.
      connect(remove, &QToolButton::clicked, this, [this, i] {
        if (const yaml::YamlDocument* d = document()) {
          auto m = model::partyMembers(*d);
          if (i < m.size()) m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
          setPartyMembers(m);
        }
      });
      h->addWidget(remove);
      partyRows_->addWidget(row);
      partyWidgets_.push_back(row);
    }
  }
  for (size_t i = 0; i < members.size(); ++i)
    setSpin(partyWidgets_[i]->findChild<QSpinBox*>(), static_cast<int>(members[i]));
}

// Switches to another list. typeKey_ must be set first, since refreshTypes reads it. The flag
// keeps the new number in the count box from being taken as a request to resize the list.
void SystemView::showTypeList(const std::string& key) {
  typeKey_ = key;
  if (typeChoice_) typeChoice_->setCurrentIndex(static_cast<int>(typeIndex(engine_, key)));
  filling_ = true;
  refreshTypes();
  filling_ = false;
}

void SystemView::refreshTypes() {
  const yaml::YamlDocument* doc = document();
  if (!doc) return;
  const size_t which = typeIndex(engine_, typeKey_);
  typeHint_->setText(ui::tr(kTypeHints[which]));
  typeCountLabel_->setText(ui::tr(kTypeTotals[which]) + QStringLiteral(":"));
  const auto names = model::typeNames(*doc, typeKey_);
  // An empty list still shows 1, the lowest number the box allows. Outside of filling_ this would
  // create an entry nobody asked for.
  setSpin(typeCount_, std::max(1, static_cast<int>(names.size())));
  QWidget* card = cards_["systemCards.types.title"];
  // Adds the missing rows and keeps the others, so the box being typed in survives the refresh.
  while (typeEdits_.size() < names.size()) {
    const size_t i = typeEdits_.size();
    auto* number = new QLabel(QStringLiteral("#%1").arg(i + 1, 2, 10, QLatin1Char('0')), card);
    number->setProperty("role", "mono");
    auto* edit = new QLineEdit(card);
    edit->setObjectName(QStringLiteral("system_typeName_%1").arg(i + 1));
    connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      // Type ids start at 1 while the rows are counted from 0, so the first box names type 1.
      setTypeName(typeKey_, static_cast<int64_t>(i) + 1, text.toStdString());
    });
    // Two columns of names.
    const int row = static_cast<int>(i / 2), col = static_cast<int>(i % 2) * 2;
    // Each entry takes two cells, the number and the name. Entry 3, shown as #04, has row 1 and
    // col 2, so its number is in column 2 and its name in column 3.
    typeGrid_->addWidget(number, row, col);
    typeGrid_->addWidget(edit, row, col + 1);
    typeNumbers_.push_back(number);
    typeEdits_.push_back(edit);
  }
  // Taken from the end, so each remaining box still belongs to the entry its callback was made
  // for.
  while (typeEdits_.size() > names.size()) {
    delete typeEdits_.back();
    delete typeNumbers_.back();
    typeEdits_.pop_back();
    typeNumbers_.pop_back();
  }
  for (size_t i = 0; i < names.size(); ++i) {
    setText(typeEdits_[i], QString::fromStdString(names[i]));
    typeEdits_[i]->setPlaceholderText(ui::tr(kTypePlaceholders[which]));
  }
}

// Works like refreshParty: new rows only when the number of battlers changes, otherwise just new
// values.
void SystemView::refreshBattlers() {
  const yaml::YamlDocument* doc = document();
  if (!doc) return;
  const size_t count = model::testBattlerCount(*doc);
  battlersEmpty_->setVisible(count == 0);
  // The button is off once the party is full, so the limit shows before an edit is tried.
  addBattler_->setEnabled(count < model::kMaxTestBattlers);
  // One spin box per value a member has, in the engine's order.
  struct Value {
    // The key and slot say where the value is stored. The slot tells the entries of "equips" apart
    // and is 0 for the other keys.
    std::string key;
    size_t slot;
    const char* label;
  };
  std::vector<Value> values{{"actor_id", 0, "systemCards.actorId"}, {"level", 0, "systemCards.level"}};
  if (engine_ == rpg::Engine::VxAce) {
    // Five equipment slots under one key for VxAce; the other engines have one key for the weapon
    // and one for each of four armors. Either way a battler has seven values.
    for (size_t s = 0; s < 5; ++s) values.push_back({"equips", s, "systemCards.equip"});
  } else {
    values.push_back({"weapon_id", 0, "systemCards.weapon"});
    for (const char* k : {"armor1_id", "armor2_id", "armor3_id", "armor4_id"})
      values.push_back({k, 0, "systemCards.armor"});
  }
  if (battlerWidgets_.size() != count) {
    // As in the party rows, the click that led here may come from one of these rows, so they must
    // outlive it.
    for (QWidget* w : battlerWidgets_) w->deleteLater();
    battlerWidgets_.clear();
    QWidget* card = cards_["systemCards.battleTest"];
    for (size_t i = 0; i < count; ++i) {
      auto* row = new QFrame(card);
      row->setProperty("role", "row");
      auto* g = new QGridLayout(row);
      g->setContentsMargins(4, 4, 4, 4);
      g->addWidget(new QLabel(QStringLiteral("#%1").arg(i + 1), row), 0, 0);
      // Counts the armors for their labels, because each armor key has slot 0 and the slot can't
      // number them.
      int armor = 0;
      for (size_t v = 0; v < values.size(); ++v) {
        const Value& value = values[v];
        QString text = ui::tr(value.label);
        if (value.key == "equips") text = ui::tr(value.label, {{"slot", static_cast<int>(value.slot) + 1}});
        // Compared as a std::string, since comparing two char pointers would compare addresses and
        // not the text.
        if (value.label == std::string("systemCards.armor")) text = ui::tr(value.label, {{"slot", ++armor}});
        const int col = static_cast<int>(v % 4), line = static_cast<int>(v / 4);
        g->addWidget(new QLabel(text, row), line * 2, col + 1);
        // An actor id and a level start at 1; for equipment 0 is allowed. The level ends at 99,
        // the ids at 9999.
        const int low = value.key == "actor_id" || value.key == "level" ? 1 : 0;
        // The callback takes copies of the key and slot, because the list of values is gone when
        // this function returns.
        QSpinBox* s =
            spin(low, value.key == "level" ? 99 : 9999, row,
                 [this, i, key = value.key, slot = value.slot](int n) { setBattler(i, key, slot, n); });
        // Must be put together exactly as in the loop at the end, which finds the box by this
        // name, for instance "system_battler_0_equips_3".
        s->setObjectName(QStringLiteral("system_battler_%1_%2_%3")
                             .arg(i)
                             .arg(QString::fromStdString(value.key))
                             .arg(value.slot));
        g->addWidget(s, line * 2 + 1, col + 1);
      }
      auto* remove = new QToolButton(row);
      remove->setText(QStringLiteral("✕"));
      remove->setToolTip(ui::tr("systemCards.removeMember"));
      connect(remove, &QToolButton::clicked, this, [this, i] { removeBattler(i); });
      // Column 5 is the first one free, after the number in column 0 and the values in columns 1
      // to 4.
      g->addWidget(remove, 0, 5);
      battlerRows_->addWidget(row);
      battlerWidgets_.push_back(row);
    }
  }
  // Searches within the row and not the whole card, where boxes of the same name may still wait
  // for their deletion.
  for (size_t i = 0; i < count; ++i)
    for (const Value& value : values)
      if (auto* s = battlerWidgets_[i]->findChild<QSpinBox*>(QStringLiteral("system_battler_%1_%2_%3")
                                                                 .arg(i)
                                                                 .arg(QString::fromStdString(value.key))
                                                                 .arg(value.slot)))
        setSpin(s, static_cast<int>(model::testBattlerValue(*doc, i, value.key, value.slot)));
}

// --- Edits ----------------------------------------------------------------------------

void SystemView::showError(const std::string& error) {
  // The role marks the text as an error; the next save() sets it back.
  status_->setProperty("role", "statusError");
  status_->setText(ui::tr("system.editFailed", {{"error", QString::fromStdString(error)}}));
  // The widgets go back to what the document holds.
  if (ready_) refresh();
}

// Takes the three possible answers of the model: an error, which is shown; no edit, which means
// there is nothing to change and counts as success without a new step; or an edit, which goes on
// to the other overload.
bool SystemView::applyEdit(Result<std::optional<model::Edit>> edit) {
  if (!edit) {
    showError(edit.error());
    return false;
  }
  if (!*edit) return true;
  return applyEdit(Result<model::Edit>(std::move(**edit)));
}

// The one place where this view changes the document. Both an edit that could not be built and one
// the model refuses end in showError, which also puts the widgets back.
bool SystemView::applyEdit(Result<model::Edit> edit) {
  if (!edit) {
    showError(edit.error());
    return false;
  }
  // Gives all edits of this view the same label, replacing whatever the model layer put there.
  edit->label = ui::tr("system.editLabel").toStdString();
  if (auto status = model_->apply(std::move(*edit)); !status) {
    showError(status.error());
    return false;
  }
  return true;
}

// Like the other setters, returns false when the file isn't open or the edit is refused, and true
// also when there was nothing to change.
bool SystemView::setField(const std::string& key, const ordered_json& value) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::systemFieldEdit(*doc, model::kSystemFile, key, value, engine_));
}

bool SystemView::setCurrency(const std::string& text) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  if (engine_ == rpg::Engine::VxAce) return setField("currency_unit", text);
  // XP keeps it among its words, VX among its terms.
  return applyEdit(
      model::termEdit(*doc, model::kSystemFile, {model::termsRecordKey(engine_), "gold", -1}, text, engine_));
}

bool SystemView::setVehicle(const std::string& vehicle, const std::string& key, const ordered_json& value) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::vehicleEdit(*doc, model::kSystemFile, vehicle, key, value, engine_));
}

// The slot is the index into model::soundSlotLabels, as in buildAudio.
bool SystemView::setSound(size_t slot, const ordered_json& value) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::soundEdit(*doc, model::kSystemFile, slot, value, engine_));
}

bool SystemView::setToneChannel(int channel, int value) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::windowToneEdit(*doc, model::kSystemFile, channel, value, engine_));
}

// Resizes a list and asks first when that would drop named types.
bool SystemView::setTypeCount(const std::string& key, int64_t count) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  auto edit = model::typeCountEdit(*doc, model::kSystemFile, key, count, engine_);
  // The question comes only once the edit is known to be possible and to change something, so a
  // refused count goes straight to its error message. If two named types would be lost,
  // confirmCut_ is called with 2; a cut of unnamed ones goes through without asking.
  if (edit && *edit)
    if (const int64_t named = model::namedTypesBeyond(*doc, key, count); named > 0 && !confirmCut_(named)) {
      refresh();  // the count box goes back
      return false;
    }
  return applyEdit(std::move(edit));
}

// The index is the type's id, counted from 1.
bool SystemView::setTypeName(const std::string& key, int64_t index, const std::string& name) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::typeNameEdit(*doc, model::kSystemFile, key, index, name, engine_));
}

// Replaces the whole list, so callers pass all the members, the unchanged ones too.
bool SystemView::setPartyMembers(const std::vector<int64_t>& members) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::partyMembersEdit(*doc, model::kSystemFile, members));
}

bool SystemView::addBattler() {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::testBattlerAddEdit(*doc, model::kSystemFile, engine_));
}

bool SystemView::removeBattler(size_t index) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::testBattlerRemoveEdit(*doc, model::kSystemFile, index));
}

// The value is found by battler, key and slot, the same three that refreshBattlers uses for
// reading.
bool SystemView::setBattler(size_t index, const std::string& key, size_t slot, int64_t value) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  return applyEdit(model::testBattlerEdit(*doc, model::kSystemFile, index, key, slot, value, engine_));
}

// Stores map and position together. True when the start is already there, false when a part is
// refused.
bool SystemView::setStart(const std::string& vehicle, int64_t mapId, int64_t x, int64_t y) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return false;
  // The three numbers are one step: build each on the document as the last left it.
  model::Edit all;
  const std::pair<const char*, int64_t> parts[] = {{"start_map_id", mapId}, {"start_x", x}, {"start_y", y}};
  if (vehicle.empty()) {
    for (auto [key, value] : parts) {
      auto edit = model::systemFieldEdit(*doc, model::kSystemFile, key, value, engine_);
      // Used only to show the error: the changes collected so far are dropped, not applied.
      if (!edit) return applyEdit(std::move(edit));
      if (*edit)
        for (auto& c : (*edit)->changes) all.changes.push_back(std::move(c));
    }
  } else {
    // A missing vehicle is made whole by its first part; the others then follow as edits of their own.
    const yaml::YamlNode* v = doc->root() && doc->root()->isMapping() ? doc->root()->get(vehicle) : nullptr;
    if (!v || !v->isMapping()) {
      // This is applied at once, so for a vehicle that was missing the pick makes more than one
      // step in the history.
      if (!setVehicle(vehicle, "start_map_id", mapId)) return false;
      // Fetched again because the edit just applied may have replaced the document.
      doc = document();
    }
    for (auto [key, value] : parts) {
      auto edit = model::vehicleEdit(*doc, model::kSystemFile, vehicle, key, value, engine_);
      if (!edit) return applyEdit(std::move(edit));
      if (*edit)
        for (auto& c : (*edit)->changes) all.changes.push_back(std::move(c));
    }
  }
  // Without this check an unchanged start would add an empty step to the history.
  if (all.changes.empty()) return true;
  return applyEdit(Result<model::Edit>(std::move(all)));
}

// Opens the map picker at the current start of the player or vehicle and stores what is picked
// there.
void SystemView::pickStart(const std::string& vehicle) {
  const yaml::YamlDocument* doc = document();
  if (!doc) return;
  const yaml::YamlNode* root = doc->root();
  if (!root || !root->isMapping()) return;
  // Null for a vehicle the file doesn't have; the picker then starts on map 1 at 0, 0.
  const yaml::YamlNode* holder = vehicle.empty() ? root : root->get(vehicle);
  auto* picker = new MapStartPicker(model_, engine_, intAt(holder, "start_map_id", 1),
                                    intAt(holder, "start_x"), intAt(holder, "start_y"), this);
  // open() returns at once, so the picker can't be deleted here and has to do it itself when it
  // closes.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  connect(picker, &MapStartPicker::picked, this,
          [this, vehicle](int64_t map, int64_t x, int64_t y) { setStart(vehicle, map, x, y); });
  picker->open();
}

// --- Section ---------------------------------------------------------------------------

QWidget* SystemView::fieldWidget(const std::string& key) const {
  // find() and not [], which would add an empty entry for an unknown key and isn't possible in a
  // const method.
  auto it = widgets_.find(key);
  return it == widgets_.end() ? nullptr : it->second;
}

// Brings a field into view and gives it the focus. False when no widget is filed under the key,
// for example a field of another engine.
bool SystemView::focusField(const std::string& key) {
  QWidget* widget = fieldWidget(key);
  if (!widget) return false;
  if (tabs_)
    for (int i = 0; i < tabs_->count(); ++i)
      if (tabs_->widget(i)->isAncestorOf(widget)) tabs_->setCurrentIndex(i);
  // A field inside a scrolled page is brought into view too.
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
      // Comes after the switch of tabs, since a page that isn't shown may not have its final
      // layout. The search stops at the nearest scroll area.
      scroll->ensureWidgetVisible(widget);
      break;
    }
  widget->setFocus(Qt::OtherFocusReason);
  return true;
}

QWidget* SystemView::card(const std::string& titleKey) const {
  auto it = cards_.find(titleKey);
  return it == cards_.end() ? nullptr : it->second;
}

// The view holds no edits of its own, so the model alone knows whether there is something to save.
bool SystemView::isDirty() const {
  return model_->modified(model::kSystemFile);
}

void SystemView::save(std::function<void(bool ok)> done) {
  // Clears the error look a refused edit may have left, before the result of saving is shown in
  // the same label.
  status_->setProperty("role", "status");
  saveSectionFile(model_, model::kSystemFile, this, status_, &saveError_, "system", std::move(done));
}

// No file name is passed, since the history belongs to the model and not to this view. The form
// follows through documentsChanged when the step touches its file.
bool SystemView::undo() {
  return undoSectionStep(model_, status_);
}

bool SystemView::redo() {
  return redoSectionStep(model_, status_);
}

}  // namespace tavrel::ui
