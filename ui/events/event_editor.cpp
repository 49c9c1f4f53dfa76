/*
 * Edits one event in a modal dialog, working on a JSON copy, event_, that reaches the caller
 * through the request's callbacks. Field handlers take a snapshot with remember, then write into
 * the shown page; refreshPage goes the other way and fills the widgets with loading_ set, so that
 * their signals are not taken for edits. The command list lives in its own widget, so takeCommands
 * has to copy it into the page before shown_ moves or the event is saved. Undo and redo swap whole
 * snapshots of the event and the page number. The functions at the end open the dialog and fit it
 * to the maps view.
 */
#include "ui/events/event_editor.h"
#include "ui/events/tile_graphic.h"

#include <algorithm>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "rpg/move_route.h"
#include "ui/assets/asset_field.h"
#include "ui/events/event_texts.h"
#include "ui/events/model/event_pages.h"
#include "ui/events/move_route_editor.h"
#include "ui/events/picker_field.h"
#include "ui/maps/model/event_templates.h"
#include "ui/maps/model/wide_events.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// copyPage writes this clipboard format and pageToPaste looks for it, so a page can travel between
// windows; both must use the same name.
constexpr const char* kPageMime = "application/x-tavrel-event-page";

// Plain text keeps Qt from reading markup in a name: a graphic called <b> is shown as typed. The
// role is a dynamic property, left unset when null.
QLabel* label(const QString& text, QWidget* parent, const char* role = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (role) l->setProperty("role", role);
  return l;
}

QLabel* warningMark(const char* title, const char* text, QWidget* parent) {
  auto* l = label(QStringLiteral("\u26a0 ") + ui::tr(title), parent, "warning");
  l->setToolTip(ui::tr(text));
  l->setWordWrap(true);
  return l;
}

// The value sits in the item's data and need not equal its index: in the speed box index 0 carries
// 1. Handlers therefore read currentData, and selectData searches by data.
QComboBox* choices(const std::vector<std::pair<const char*, int>>& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const auto& [key, value] : items) box->addItem(ui::tr(key), value);
  return box;
}

// A value that no item carries shows the first item. When refreshPage calls this under loading_,
// the stored value stays as it is until the user picks something.
void selectData(QComboBox* box, int value) {
  const int i = box->findData(value);
  box->setCurrentIndex(i >= 0 ? i : 0);
}

// Returns the fallback for a missing key, a parent that is not an object, or a value of another
// type. A float counts as another type, so 2.0 gives the fallback and not 2.
int64_t intOf(const ordered_json& object, const char* key, int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

// Accepts JSON true and false and nothing else: a stored 1 yields the fallback.
bool boolOf(const ordered_json& object, const char* key, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Adds a titled frame to a layout and hands back, through body, the layout that the caller fills
// with the section's content.
QWidget* section(const QString& title, QVBoxLayout* into, QWidget* parent, QVBoxLayout*& body) {
  auto* frame = new QFrame(parent);
  frame->setProperty("role", "section");
  body = new QVBoxLayout(frame);
  body->addWidget(label(title, frame, "heading"));
  into->addWidget(frame);
  return frame;
}

}  // namespace

// The parameter is moved into request_ first, so the engine is read from request_ and not from the
// emptied parameter. This relies on request_ being declared before engine_ in the class.
EventEditor::EventEditor(EventEditorRequest request, QWidget* parent)
    : EditingDialog(parent), request_(std::move(request)), engine_(request_.context.engine) {
  event_ = events::editorCopy(request_.event);
  // An event without pages gets one default page, since page() and the page bar need at least one.
  // A missing "pages" key works too: the lookup creates a null, which push_back turns into an
  // array.
  if (event_["pages"].empty()) event_["pages"].push_back(events::defaultPage(engine_));
  // Taken after the default page was added, so that fieldsChanged does not count that page as the
  // user's edit.
  opened_ = event_;
  shown_ = events::initialPage(event_, request_.page);
  setWindowTitle(ui::tr("eventDialog.title"));
  setModal(true);
  // Wide enough for the page's settings beside its command list with every
  // row button, within the window it opens over.
  const QWidget* over = parent ? parent->window() : nullptr;
  // A window 1000 wide gives 920, one 1400 wide gives the upper limit of 1160, and one 900 wide
  // gives the lower limit of 880. Height works the same way: 800 gives 740.
  const int width = over ? std::clamp(over->width() - 80, 880, 1160) : 1160;
  const int height = over ? std::clamp(over->height() - 60, 600, 900) : 760;
  resize(width, height);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(buildHeader());
  outer->addWidget(buildPagesBar());
  templateError_ = label(QString(), this, "error");
  templateError_->setWordWrap(true);
  templateError_->hide();
  outer->addWidget(templateError_);
  instanceNote_ = label(ui::tr("eventDialog.instanceNote"), this, "muted");
  instanceNote_->setWordWrap(true);
  outer->addWidget(instanceNote_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  auto* columns = new QHBoxLayout(body);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  columns->addLayout(left, 2);
  columns->addLayout(right, 3);
  left->addWidget(buildConditions());
  left->addWidget(buildGraphic());
  left->addWidget(buildMovement());
  left->addWidget(buildBehaviour());
  left->addStretch(1);

  QVBoxLayout* listBody = nullptr;
  section(ui::tr("eventDialog.commands"), right, body, listBody);
  selfWarning_ = warningMark("eventDialog.selfSwitchWarning", "eventDialog.selfSwitchWarningText", body);
  listBody->addWidget(selfWarning_);
  // The factory is optional and may also return null; either way CommandListPreview takes its
  // place, so commands_ can be used without a null check from here on.
  commands_ = request_.commandList ? request_.commandList(request_.context, body) : nullptr;
  if (!commands_) commands_ = new CommandListPreview(request_.context, body);
  listBody->addWidget(commands_, 1);
  // Undo asked for inside the command list goes to the dialog's history, so command edits and
  // field edits are undone in one common order.
  commands_->setHistoryHandlers([this] { undo(); }, [this] { redo(); });
  connect(commands_, &CommandListSlot::commandsChanged, this, [this] {
    if (loading_) return;
    // The snapshot comes first, while event_ still holds the old list. With the two calls swapped
    // it would already contain the edit, and undo would appear to do nothing.
    remember();
    takeCommands();
  });
  // The editor's own history: every field and command change of this copy.
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, &EventEditor::undo);
  auto* redo = new QShortcut(QKeySequence::Redo, this);
  connect(redo, &QShortcut::activated, this, &EventEditor::redo);
  auto* redoY = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
  connect(redoY, &QShortcut::activated, this, &EventEditor::redo);
  // Another window may copy a page or replace the clipboard while this dialog is open, which
  // changes whether Paste can be used.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { refreshPagesBar(); });
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // The refreshes come last because they reach into widgets made by all the build methods above.
  refreshPagesBar();
  refreshPage();
  refreshStar();
}

EventEditor::~EventEditor() = default;

QWidget* EventEditor::buildHeader() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  badge_ =
      label(ui::tr("eventDialog.badge", {{"id", QString::number(intOf(event_, "id", 0))}}), bar, "badge");
  row->addWidget(badge_);
  name_ = new QLineEdit(bar);
  name_->setAccessibleName(ui::tr("eventDialog.name"));
  name_->setPlaceholderText(ui::tr("eventDialog.name"));
  if (auto n = event_.find("name"); n != event_.end() && n->is_string())
    name_->setText(QString::fromStdString(n->get<std::string>()));
  // textEdited fires for typing but not for setText, so restore can put an old name back without
  // recording a new step. Each change the user makes to the text is a snapshot of its own.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    remember();
    event_["name"] = text.toStdString();
  });
  row->addWidget(name_, 1);
  // Builds the width or the height box; key names the event field that the box reads and writes.
  auto sizeBox = [&](const char* text, const char* key) {
    row->addWidget(label(ui::tr(text), bar));
    auto* box = new QSpinBox(bar);
    box->setRange(1, maps::kWideLimit);
    // Set before the signal is connected, so the starting value leaves no entry in the undo
    // history.
    box->setValue(static_cast<int>(intOf(event_, key, 1)));
    connect(box, &QSpinBox::valueChanged, this, [this, key](int v) {
      if (loading_) return;
      remember();
      event_[key] = v;
      refreshWarnings();
      // The wide flag travels with the list, so a size change passes the same commands again to
      // update it.
      commands_->setCommands(page().value("list", ordered_json::array()), isWide());
    });
    row->addWidget(box);
    return box;
  };
  width_ = sizeBox("eventDialog.width", "width");
  height_ = sizeBox("eventDialog.height", "height");
  star_ = new QToolButton(bar);
  star_->setAutoRaise(true);
  star_->setVisible(static_cast<bool>(request_.saveTemplate));
  connect(star_, &QToolButton::clicked, this, [this] {
    // While the answer to a template removal is pending, further clicks are ignored and a second
    // request cannot start.
    if (checkingInstances_) return;
    if (request_.isTemplate && request_.removeTemplate) {
      // Set before the call, because the callback clears it and might run before removeTemplate
      // returns.
      checkingInstances_ = true;
      refreshStar();
      // The answer may come after the dialog has closed and been deleted; the guarded pointer is
      // then null and the callback stops.
      QPointer<EventEditor> guard(this);
      request_.removeTemplate([guard](bool removed) {
        if (!guard) return;
        guard->checkingInstances_ = false;
        if (removed) guard->request_.isTemplate = false;
        guard->refreshStar();
      });
      return;
    }
    if (!request_.saveTemplate) return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, ui::tr("eventDialog.templateTitle"), ui::tr("eventDialog.templateName"),
                              QLineEdit::Normal, suggestedTemplateName(), &ok);
    if (ok) saveAsTemplate(name);
  });
  row->addWidget(star_);
  saveButton_ = new QPushButton(ui::tr("eventDialog.save"), bar);
  saveButton_->setDefault(true);
  connect(saveButton_, &QPushButton::clicked, this, &EventEditor::saveNow);
  row->addWidget(saveButton_);
  auto* close = new QToolButton(bar);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(ui::tr("eventDialog.close"));
  close->setAccessibleName(ui::tr("eventDialog.close"));
  connect(close, &QToolButton::clicked, this, &EventEditor::reject);
  row->addWidget(close);
  return bar;
}

// Builds the row of page buttons and page actions. Texts that contain the page number are left to
// refreshPagesBar, which sets them again whenever the shown page changes.
QWidget* EventEditor::buildPagesBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  pageRow_ = new QHBoxLayout();
  row->addLayout(pageRow_);
  row->addStretch(1);
  auto button = [&](void (EventEditor::*action)()) {
    auto* b = new QPushButton(bar);
    connect(b, &QPushButton::clicked, this, action);
    row->addWidget(b);
    return b;
  };
  add_ = button(&EventEditor::addPage);
  add_->setText(ui::tr("eventDialog.addPage"));
  copy_ = button(&EventEditor::copyPage);
  paste_ = button(&EventEditor::pastePage);
  reset_ = new QPushButton(bar);
  connect(reset_, &QPushButton::clicked, this, [this] { resetPage(true); });
  row->addWidget(reset_);
  delete_ = new QPushButton(bar);
  connect(delete_, &QPushButton::clicked, this, [this] { deletePage(true); });
  row->addWidget(delete_);
  // The button exists just when the request has a handler, so findMatching_ has to be checked for
  // null before use.
  if (request_.findMatching) {
    findMatching_ = new QPushButton(bar);
    findMatching_->setObjectName(QStringLiteral("findMatchingCommands"));
    connect(findMatching_, &QPushButton::clicked, this, [this] { request_.findMatching(event_, shown_); });
    row->addWidget(findMatching_);
  }
  return bar;
}

QWidget* EventEditor::buildConditions() {
  auto* frame = new QFrame(this);
  frame->setProperty("role", "section");
  auto* v = new QVBoxLayout(frame);
  auto* head = new QHBoxLayout();
  conditionsHeader_ = new QToolButton(frame);
  conditionsHeader_->setText(ui::tr("eventDialog.conditions"));
  conditionsHeader_->setCheckable(true);
  conditionsHeader_->setChecked(true);
  conditionsHeader_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  conditionsHeader_->setArrowType(Qt::DownArrow);
  head->addWidget(conditionsHeader_);
  conditionBadge_ = label(QString(), frame, "badge");
  head->addWidget(conditionBadge_);
  head->addStretch(1);
  v->addLayout(head);
  conditionsBody_ = new QWidget(frame);
  auto* grid = new QGridLayout(conditionsBody_);
  v->addWidget(conditionsBody_);
  // Collapsing hides the rows and nothing more; the conditions stay in force and the badge beside
  // the header still gives their number.
  connect(conditionsHeader_, &QToolButton::toggled, this, [this](bool open) {
    conditionsBody_->setVisible(open);
    conditionsHeader_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    conditionsHeader_->setToolTip(
        ui::tr(open ? "eventDialog.collapseConditions" : "eventDialog.expandConditions"));
  });
  conditionsHeader_->setToolTip(ui::tr("eventDialog.collapseConditions"));

  const rpg::Shape& shape = rpg::defaultShape(engine_, rpg::ShapeKind::Condition);
  // Makes a picker that writes the chosen id under idKey, such as "switch1_id". The key is
  // captured by value, since the handler outlives this method.
  auto picker = [&](events::PickerKind kind, const std::string& idKey) {
    auto* f = new PickerField(kind, 1, request_.context, request_.services, conditionsBody_);
    connect(f, &PickerField::changed, this, [this, idKey](int64_t id) { setConditionValue(idKey, id); });
    return f;
  };
  // Adds a checkbox and its field. The key is a stem: "switch1" makes the box write
  // "switch1_valid", and refreshPage derives the same name to read it. An extra widget goes in the
  // third column and is not part of the stored row.
  auto addRow = [&](const std::string& key, const char* text, QWidget* field, QWidget* extra = nullptr) {
    // rowCount is 1 for an empty QGridLayout, so the first condition lands in row 1 and later ones
    // follow below it.
    const int r = grid->rowCount();
    auto* box = new QCheckBox(ui::tr(text), conditionsBody_);
    grid->addWidget(box, r, 0);
    grid->addWidget(field, r, 1);
    if (extra) grid->addWidget(extra, r, 2);
    conditions_.push_back({key, box, field});
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { setConditionValue(key + "_valid", on); });
  };
  switch1_ = picker(events::PickerKind::Switch, "switch1_id");
  addRow("switch1", "eventDialog.switch1", switch1_);
  switch2_ = picker(events::PickerKind::Switch, "switch2_id");
  addRow("switch2", "eventDialog.switch2", switch2_);
  variable_ = picker(events::PickerKind::Variable, "variable_id");
  auto* valueBox = new QWidget(conditionsBody_);
  auto* vh = new QHBoxLayout(valueBox);
  vh->setContentsMargins(0, 0, 0, 0);
  vh->addWidget(label(QStringLiteral("\u2265"), valueBox));
  variableValue_ = new QSpinBox(valueBox);
  // A stored value beyond these limits is shown clamped. The page keeps its own number, because
  // filling the box happens under loading_.
  variableValue_->setRange(-99999999, 99999999);
  connect(variableValue_, &QSpinBox::valueChanged, this,
          [this](int v) { setConditionValue("variable_value", v); });
  vh->addWidget(variableValue_);
  addRow("variable", "eventDialog.variable", variable_, valueBox);
  selfSwitch_ = new QComboBox(conditionsBody_);
  // Filled before the signal is connected, as adding the first item already changes the current
  // text.
  for (const char* c : {"A", "B", "C", "D"}) selfSwitch_->addItem(QString::fromLatin1(c));
  connect(selfSwitch_, &QComboBox::currentTextChanged, this,
          [this](const QString& c) { setConditionValue("self_switch_ch", c.toStdString()); });
  addRow("self_switch", "eventDialog.selfSwitch", selfSwitch_);
  // XP pages have no item or actor condition.
  if (shape.field("item_valid")) {
    item_ = picker(events::PickerKind::Item, "item_id");
    addRow("item", "eventDialog.item", item_);
  }
  if (shape.field("actor_valid")) {
    actor_ = picker(events::PickerKind::Actor, "actor_id");
    addRow("actor", "eventDialog.actor", actor_);
  }
  return frame;
}

QWidget* EventEditor::buildGraphic() {
  QVBoxLayout* v = nullptr;
  auto* frame = new QFrame(this);
  frame->setProperty("role", "section");
  v = new QVBoxLayout(frame);
  v->addWidget(label(ui::tr("eventDialog.graphic"), frame, "heading"));
  AssetRequest asset;
  asset.type = QStringLiteral("character");
  asset.engine = engine_;
  graphic_ = new AssetField(request_.model, QString(), asset, frame);
  // Index, direction and pattern arrive together or not at all. When they are missing the
  // optionals stay empty, and chooseGraphic keeps the page's direction and index.
  connect(graphic_, &AssetField::chosen, this, [this](const QString& name, const QVariantMap& extra) {
    std::optional<int> index, direction, pattern;
    if (extra.contains(QStringLiteral("characterIndex"))) {
      index = extra.value(QStringLiteral("characterIndex")).toInt();
      direction = extra.value(QStringLiteral("direction")).toInt();
      pattern = extra.value(QStringLiteral("pattern")).toInt();
    }
    chooseGraphic(name, index, direction, pattern);
  });
  v->addWidget(graphic_);
  graphicInfo_ = label(QString(), frame, "muted");
  graphicInfo_->setWordWrap(true);
  v->addWidget(graphicInfo_);
  // Or a tile of the map's tileset, which the engine draws instead of a character.
  if (request_.tiles) {
    tile_ = new TileGraphicField(request_.model, engine_, request_.tileset, frame);
    // A page shows either a tile or a character. A tile id above 0 clears the character name here,
    // and chooseGraphic sets the tile id to 0 for a named character. Id 0 removes the tile and
    // leaves the name alone.
    connect(tile_, &TileGraphicField::chosen, this, [this](int tileId) {
      remember();
      ordered_json& g = page()["graphic"];
      if (!g.is_object()) g = ordered_json::object();
      g["tile_id"] = tileId;
      if (tileId > 0) g["character_name"] = "";
      refreshPage();
    });
    v->addWidget(tile_);
  }
  // XP graphics carry their own opacity, blending and hue.
  const rpg::Shape& shape = rpg::defaultShape(engine_, rpg::ShapeKind::Graphic);
  // opacity_, blend_ and hue_ are created together or stay null together, so refreshPage tests
  // opacity_ for the three.
  if (shape.field("opacity")) {
    auto* grid = new QGridLayout();
    opacity_ = new QSpinBox(frame);
    opacity_->setRange(0, 255);
    connect(opacity_, &QSpinBox::valueChanged, this, [this](int v) { setGraphicValue("opacity", v); });
    blend_ = choices(
        {{"eventDialog.blendNormal", 0}, {"eventDialog.blendAdd", 1}, {"eventDialog.blendSub", 2}}, frame);
    connect(blend_, &QComboBox::currentIndexChanged, this,
            [this](int) { setGraphicValue("blend_type", blend_->currentData().toInt()); });
    hue_ = new QSpinBox(frame);
    hue_->setRange(0, 360);
    connect(hue_, &QSpinBox::valueChanged, this, [this](int v) { setGraphicValue("character_hue", v); });
    grid->addWidget(label(ui::tr("eventDialog.opacity"), frame), 0, 0);
    grid->addWidget(opacity_, 0, 1);
    grid->addWidget(label(ui::tr("eventDialog.blending"), frame), 1, 0);
    grid->addWidget(blend_, 1, 1);
    grid->addWidget(label(ui::tr("eventDialog.hue"), frame), 2, 0);
    grid->addWidget(hue_, 2, 1);
    v->addLayout(grid);
  }
  return frame;
}

QWidget* EventEditor::buildMovement() {
  auto* frame = new QFrame(this);
  frame->setProperty("role", "section");
  auto* v = new QVBoxLayout(frame);
  v->addWidget(label(ui::tr("eventDialog.movement"), frame, "heading"));
  auto* grid = new QGridLayout();
  moveType_ = choices({{"eventDialog.moveFixed", 0},
                       {"eventDialog.moveRandom", 1},
                       {"eventDialog.moveApproach", 2},
                       {"eventDialog.moveCustom", 3}},
                      frame);
  speed_ = choices({{"eventDialog.speed1", 1},
                    {"eventDialog.speed2", 2},
                    {"eventDialog.speed3", 3},
                    {"eventDialog.speed4", 4},
                    {"eventDialog.speed5", 5},
                    {"eventDialog.speed6", 6}},
                   frame);
  frequency_ = choices({{"eventDialog.frequency1", 1},
                        {"eventDialog.frequency2", 2},
                        {"eventDialog.frequency3", 3},
                        {"eventDialog.frequency4", 4},
                        {"eventDialog.frequency5", 5}},
                       frame);
  moveWarning_ = warningMark("eventDialog.movementWarning", "eventDialog.movementWarningText", frame);
  grid->addWidget(label(ui::tr("eventDialog.type"), frame), 0, 0);
  grid->addWidget(moveType_, 0, 1);
  grid->addWidget(moveWarning_, 0, 2);
  grid->addWidget(label(ui::tr("eventDialog.speed"), frame), 1, 0);
  grid->addWidget(speed_, 1, 1);
  grid->addWidget(label(ui::tr("eventDialog.frequency"), frame), 2, 0);
  grid->addWidget(frequency_, 2, 1);
  v->addLayout(grid);
  // The three boxes share one handler, which stores the item's data under the captured key. The
  // string_view comparison compares the text and not the pointers; a new movement type also shows
  // or hides the route block.
  for (auto [box, key] : {std::pair{moveType_, "move_type"}, std::pair{speed_, "move_speed"},
                          std::pair{frequency_, "move_frequency"}})
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, key](int) {
      setPageValue(key, box->currentData().toInt());
      if (key == std::string_view("move_type")) refreshRoute();
    });

  routeBlock_ = new QWidget(frame);
  auto* rv = new QVBoxLayout(routeBlock_);
  rv->setContentsMargins(0, 0, 0, 0);
  auto* rh = new QHBoxLayout();
  rh->addWidget(label(ui::tr("eventDialog.route"), routeBlock_, "heading"));
  rh->addStretch(1);
  routeButton_ = new QPushButton(ui::tr("eventDialog.routeButton"), routeBlock_);
  routeButton_->setToolTip(ui::tr("eventDialog.routeTooltip"));
  rh->addWidget(routeButton_);
  rv->addLayout(rh);
  routePreview_ = label(QString(), routeBlock_, "muted");
  routePreview_->setWordWrap(true);
  routePreview_->setToolTip(ui::tr("eventDialog.routeTooltip"));
  rv->addWidget(routePreview_);
  v->addWidget(routeBlock_);
  connect(routeButton_, &QPushButton::clicked, this, [this] {
    MoveRouteRequest r;
    r.route = page().value("move_route", ordered_json());
    r.target = autonomousTargetName();
    r.context = request_.context;
    r.services = request_.services;
    // Remembers the page the route belongs to. If another page is shown when the editor answers,
    // the route is dropped instead of landing on the wrong page; an empty answer changes nothing.
    const int at = shown_;
    openMoveRouteEditor(std::move(r), this, [this, at](std::optional<ordered_json> route) {
      if (route && at == shown_) setMoveRoute(*route);
    });
  });
  return frame;
}

QWidget* EventEditor::buildBehaviour() {
  auto* frame = new QFrame(this);
  frame->setProperty("role", "section");
  auto* v = new QVBoxLayout(frame);
  auto* grid = new QGridLayout();
  trigger_ = choices({{"eventDialog.trigger0", 0},
                      {"eventDialog.trigger1", 1},
                      {"eventDialog.trigger2", 2},
                      {"eventDialog.trigger3", 3},
                      {"eventDialog.trigger4", 4}},
                     frame);
  grid->addWidget(label(ui::tr("eventDialog.trigger"), frame), 0, 0);
  grid->addWidget(trigger_, 0, 1);
  connect(trigger_, &QComboBox::currentIndexChanged, this,
          [this](int) { setPageValue("trigger", trigger_->currentData().toInt()); });
  // Engines whose page has no priority field leave priority_ null, which refreshPage checks.
  const rpg::Shape& shape = rpg::defaultShape(engine_, rpg::ShapeKind::Page);
  if (shape.field("priority_type")) {
    priority_ = choices(
        {{"eventDialog.priority0", 0}, {"eventDialog.priority1", 1}, {"eventDialog.priority2", 2}}, frame);
    grid->addWidget(label(ui::tr("eventDialog.priority"), frame), 1, 0);
    grid->addWidget(priority_, 1, 1);
    connect(priority_, &QComboBox::currentIndexChanged, this,
            [this](int) { setPageValue("priority_type", priority_->currentData().toInt()); });
  }
  v->addLayout(grid);
  v->addWidget(label(ui::tr("eventDialog.options"), frame, "heading"));
  std::vector<std::pair<const char*, const char*>> options = {{"walk_anime", "eventDialog.walkAnime"},
                                                              {"step_anime", "eventDialog.stepAnime"},
                                                              {"direction_fix", "eventDialog.dirFix"},
                                                              {"through", "eventDialog.through"}};
  // XP draws a page above the characters with its own option.
  if (shape.field("always_on_top")) options.push_back({"always_on_top", "eventDialog.alwaysOnTop"});
  // conditions_ and options_ keep key and box together, so refreshPage can fill the boxes in a
  // loop and a new option needs an entry in this list and no more code there.
  for (const auto& [key, text] : options) {
    auto* box = new QCheckBox(ui::tr(text), frame);
    v->addWidget(box);
    options_.emplace_back(key, box);
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { setPageValue(key, on); });
  }
  return frame;
}

// Reads "pages" through a const lookup, which must not be used on a missing key; the constructor
// makes sure the key exists.
int EventEditor::pageCount() const {
  return static_cast<int>(event_["pages"].size());
}

// Gives the shown page for reading and writing, and needs shown_ to be a valid index. An entry
// that is not an object is replaced in event_ by a default page, so even a read can change the
// event.
ordered_json& EventEditor::page() {
  ordered_json& p = event_["pages"][static_cast<size_t>(shown_)];
  if (!p.is_object()) p = events::defaultPage(engine_);
  return p;
}

// Wide means covering more than one tile: 2 by 1 gives 2 and is wide, 1 by 1 is not. Missing sizes
// count as 1.
bool EventEditor::isWide() const {
  return intOf(event_, "width", 1) * intOf(event_, "height", 1) > 1;
}

// The loading_ test comes first because refreshPage sets the same widgets that call this; without
// it, showing a page would add undo steps and clear the redo history.
void EventEditor::setPageValue(const char* key, ordered_json value) {
  if (loading_) return;
  remember();
  page()[key] = std::move(value);
  refreshWarnings();
}

// Refreshes the whole page, since one condition affects the field's enabled state, the badge and
// the wide-event warning. The refresh does not come back here, as loading_ is set while it runs.
void EventEditor::setConditionValue(const std::string& key, ordered_json value) {
  if (loading_) return;
  remember();
  ordered_json& c = page()["condition"];
  if (!c.is_object()) c = ordered_json::object();
  c[key] = std::move(value);
  refreshPage();
}

// Needs no refresh: the box that sent the value already shows it, and no other widget depends on
// it.
void EventEditor::setGraphicValue(const char* key, ordered_json value) {
  if (loading_) return;
  remember();
  ordered_json& g = page()["graphic"];
  if (!g.is_object()) g = ordered_json::object();
  g[key] = std::move(value);
}

// Writes a picked character into the page as one undo step. Values that were not supplied leave
// the stored ones alone, apart from a missing pattern, which becomes 1.
void EventEditor::chooseGraphic(const QString& name, std::optional<int> index, std::optional<int> direction,
                                std::optional<int> pattern) {
  remember();
  ordered_json& g = page()["graphic"];
  if (!g.is_object()) g = ordered_json::object();
  g["character_name"] = name.toStdString();
  // A named character replaces a tile. Clearing the name leaves tile_id as it is, so a page that
  // shows a tile keeps it.
  if (!name.isEmpty()) g["tile_id"] = 0;
  if (index && g.contains("character_index")) g["character_index"] = *index;
  // A page that lacks the index field gets it if the engine's graphic has one; for other engines
  // the field is not added.
  if (index && !g.contains("character_index") &&
      rpg::defaultShape(engine_, rpg::ShapeKind::Graphic).field("character_index"))
    g["character_index"] = *index;
  if (direction) g["direction"] = *direction;
  if (pattern)
    g["pattern"] = *pattern;
  else if (!g.contains("pattern"))
    g["pattern"] = 1;
  refreshPage();
}

void EventEditor::setMoveRoute(const ordered_json& route) {
  remember();
  page()["move_route"] = route;
  refreshRoute();
}

// Copies the widget's list into the shown page without a snapshot, so callers decide what becomes
// an undo step. The range test matters because page() on an index past the end would make the JSON
// array grow.
void EventEditor::takeCommands() {
  if (shown_ < pageCount()) page()["list"] = commands_->commands();
}

// The commands are taken before shown_ moves; afterwards they would overwrite the list of the page
// being opened. An index out of range is ignored, and changing pages records no undo step.
void EventEditor::showPage(int index) {
  if (index < 0 || index >= pageCount()) return;
  takeCommands();
  shown_ = index;
  refreshPagesBar();
  refreshPage();
}

// The current list is stored before the snapshot, so undoing the new page brings the old page back
// with its latest commands.
void EventEditor::addPage() {
  takeCommands();
  remember();
  event_["pages"].push_back(events::defaultPage(engine_));
  shown_ = pageCount() - 1;
  refreshPagesBar();
  refreshPage();
}

// Keeps a copy in copied_ and puts the same page on the clipboard with the engine's name, which
// pageToPaste compares before it offers the page.
void EventEditor::copyPage() {
  takeCommands();
  copied_ = page();
  // Through the system clipboard too, for another event, map or window.
  auto* data = new QMimeData();
  const ordered_json content = {{"engine", std::string(rpg::engineName(engine_))}, {"page", *copied_}};
  data->setData(QString::fromLatin1(kPageMime), QByteArray::fromStdString(content.dump()));
  QGuiApplication::clipboard()->setMimeData(data);
  refreshPagesBar();
}

std::optional<ordered_json> EventEditor::pageToPaste() const {
  // What the clipboard holds wins: it is the latest copy, from any window.
  if (const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      data && data->hasFormat(QString::fromLatin1(kPageMime))) {
    const QByteArray bytes = data->data(QString::fromLatin1(kPageMime));
    // With exceptions turned off, damaged clipboard data becomes a discarded value; that is not an
    // object, so the test below fails and copied_ is used.
    const ordered_json content = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // A page of another engine has another shape: it is not offered.
    if (content.is_object() && content.value("engine", ordered_json()) == rpg::engineName(engine_) &&
        content.contains("page") && content["page"].is_object())
      return content["page"];
  }
  return copied_;
}

// Replaces the whole shown page, commands included, rather than adding one. The snapshot taken
// before it lets undo bring the replaced page back.
void EventEditor::pastePage() {
  auto copied = pageToPaste();
  if (!copied) return;
  takeCommands();
  remember();
  page() = *copied;
  refreshPage();
}

// Must run before event_ is changed, as it stores the state that undo returns to. It keeps a full
// copy of the event, and a new edit drops the redo steps because they start from a state that is
// now gone.
void EventEditor::remember() {
  undo_.push_back({event_, shown_});
  redo_.clear();
}

// Moves one step between the two histories: the current state goes onto one stack and the last
// state of the other becomes current. Undo and redo are the same operation with the stacks
// exchanged.
void EventEditor::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return;
  takeCommands();
  to.push_back({event_, shown_});
  event_ = std::move(from.back().event);
  // Keeps the page number inside the restored event: with two pages, a stored index of 2 becomes
  // 1.
  shown_ = std::clamp(from.back().shown, 0, std::max(0, pageCount() - 1));
  from.pop_back();
  // The size boxes send valueChanged when set. Without the flag their handler would call remember,
  // which clears redo_ and breaks the step in progress.
  loading_ = true;
  name_->setText(QString::fromStdString(event_.value("name", std::string())));
  width_->setValue(static_cast<int>(intOf(event_, "width", 1)));
  height_->setValue(static_cast<int>(intOf(event_, "height", 1)));
  loading_ = false;
  refreshPagesBar();
  refreshPage();
}

void EventEditor::undo() {
  restore(undo_, redo_);
}

void EventEditor::redo() {
  restore(redo_, undo_);
}

// Puts a default page in place of the shown one, commands included. The tests for askFirst let the
// same action run at once or after a confirmation.
void EventEditor::resetPage(bool askFirst) {
  auto reset = [this] {
    takeCommands();
    remember();
    page() = events::defaultPage(engine_);
    refreshPage();
  };
  if (!askFirst) return reset();
  const QVariantMap n{{"page", shown_ + 1}};
  ask(ui::tr("eventDialog.resetPage", n), ui::tr("eventDialog.resetConfirm", n), ui::tr("eventDialog.reset"),
      reset);
}

void EventEditor::deletePage(bool askFirst) {
  // An event keeps at least one page; the page bar disables the button for the same case.
  if (pageCount() <= 1) return;
  auto remove = [this] {
    const int removed = shown_;
    takeCommands();
    remember();
    event_["pages"].erase(static_cast<size_t>(removed));
    shown_ = events::shownAfterDelete(shown_, removed);
    refreshPagesBar();
    refreshPage();
  };
  if (!askFirst) return remove();
  const QVariantMap n{{"page", shown_ + 1}};
  ask(ui::tr("eventDialog.deletePage", n), ui::tr("eventDialog.deleteConfirm", n),
      ui::tr("eventDialog.delete"), remove);
}

void EventEditor::ask(const QString& title, const QString& text, const QString& action,
                      std::function<void()> then) {
  enum { Cancel = 0, Go = 1 };
  auto* q = new QuestionDialog(title, text, QString(), {{Cancel, ui::tr("eventDialog.cancel")}, {Go, action}},
                               Go, Cancel, this);
  q->setAttribute(Qt::WA_DeleteOnClose);
  question_ = q;
  // The question opens without blocking, so the page is noted now. The action runs if that page is
  // still shown when the answer comes; otherwise it could hit a page the user was not asked about.
  const int at = shown_;
  connect(q, &QuestionDialog::answered, this, [this, then, at](int id) {
    if (id == Go && at == shown_) then();
  });
  q->open();
}

void EventEditor::refreshPagesBar() {
  // A page button's own click leads here through showPage, so the buttons are deleted later:
  // destroying one at once would delete the sender while its signal is still being delivered.
  for (QToolButton* b : pageButtons_) b->deleteLater();
  pageButtons_.clear();
  for (int i = 0; i < pageCount(); ++i) {
    // Buttons count from 1 and shown_ from 0: index 0 is labelled 1. The handler captures i by
    // value, so each button keeps its own page.
    auto* b = new QToolButton(this);
    b->setText(QString::number(i + 1));
    b->setToolTip(ui::tr("eventDialog.page", {{"page", i + 1}}));
    b->setCheckable(true);
    b->setChecked(i == shown_);
    connect(b, &QToolButton::clicked, this, [this, i] { showPage(i); });
    pageRow_->addWidget(b);
    pageButtons_.push_back(b);
  }
  const QVariantMap n{{"page", shown_ + 1}};
  copy_->setText(ui::tr("eventDialog.copyPage", n));
  paste_->setText(ui::tr("eventDialog.pastePage", n));
  const bool canPaste = pageToPaste().has_value();
  paste_->setEnabled(canPaste);
  paste_->setToolTip(canPaste ? QString() : ui::tr("eventDialog.nothingCopied"));
  reset_->setText(ui::tr("eventDialog.resetPage", n));
  delete_->setText(ui::tr("eventDialog.deletePage", n));
  if (findMatching_) findMatching_->setText(ui::tr("globalSearch.findMatching"));
  delete_->setEnabled(pageCount() > 1);
  delete_->setToolTip(pageCount() > 1 ? QString() : ui::tr("eventDialog.onlyPage"));
}

// Fills the widgets from the shown page. Missing fields are shown with defaults but not written to
// the page, so looking at a page does not add keys to it.
void EventEditor::refreshPage() {
  loading_ = true;
  ordered_json& p = page();
  // value() returns a copy, which the const reference keeps alive to the end of the method.
  // Changes to it would not reach the page.
  const ordered_json& c = p.value("condition", ordered_json::object());
  for (const ConditionRow& row : conditions_) {
    const bool on = boolOf(c, (row.key + "_valid").c_str(), false);
    row.box->setChecked(on);
    row.field->setEnabled(on);
  }
  switch1_->setValue(intOf(c, "switch1_id", 1));
  switch2_->setValue(intOf(c, "switch2_id", 1));
  variable_->setValue(intOf(c, "variable_id", 1));
  variableValue_->setValue(static_cast<int>(intOf(c, "variable_value", 0)));
  // The value box sits in the row's extra column, outside the stored row, so the loop above does
  // not reach it. Its container is hidden, which takes the sign beside it along.
  variableValue_->parentWidget()->setVisible(boolOf(c, "variable_valid", false));
  if (item_) item_->setValue(intOf(c, "item_id", 1));
  if (actor_) actor_->setValue(intOf(c, "actor_id", 1));
  std::string ch = "A";
  if (auto it = c.find("self_switch_ch"); it != c.end() && it->is_string()) ch = it->get<std::string>();
  // findText gives -1 for an unknown letter; max turns that into 0, which shows A.
  selfSwitch_->setCurrentIndex(std::max(0, selfSwitch_->findText(QString::fromStdString(ch))));
  const int active = events::activeConditions(c);
  conditionBadge_->setText(QString::number(active));
  conditionBadge_->setToolTip(ui::tr("eventDialog.activeConditions", {{"count", active}}));

  const ordered_json& g = p.value("graphic", ordered_json::object());
  QString name;
  if (auto it = g.find("character_name"); it != g.end() && it->is_string())
    name = QString::fromStdString(it->get<std::string>());
  const int direction = static_cast<int>(intOf(g, "direction", 2));
  const int pattern = static_cast<int>(intOf(g, "pattern", 1));
  graphic_->setValue(name);
  graphic_->setCharacter(static_cast<int>(intOf(g, "character_index", 0)), direction, pattern);
  if (tile_) tile_->setTile(static_cast<int>(intOf(g, "tile_id", 0)));
  if (name.isEmpty()) {
    graphicInfo_->setText(ui::tr("eventDialog.chooseGraphic"));
  } else {
    graphicInfo_->setText(ui::tr(
        "eventDialog.graphicInfo",
        {{"name", name}, {"direction", directionLabel(direction)}, {"pattern", patternLabel(pattern)}}));
  }
  if (opacity_) {
    opacity_->setValue(static_cast<int>(intOf(g, "opacity", 255)));
    selectData(blend_, static_cast<int>(intOf(g, "blend_type", 0)));
    hue_->setValue(static_cast<int>(intOf(g, "character_hue", 0)));
  }
  selectData(moveType_, static_cast<int>(intOf(p, "move_type", 0)));
  selectData(speed_, static_cast<int>(intOf(p, "move_speed", 3)));
  selectData(frequency_, static_cast<int>(intOf(p, "move_frequency", 3)));
  selectData(trigger_, static_cast<int>(intOf(p, "trigger", 0)));
  if (priority_) selectData(priority_, static_cast<int>(intOf(p, "priority_type", 1)));
  // An absent walk_anime counts as on, while the other options count as off.
  for (const auto& [key, box] : options_) box->setChecked(boolOf(p, key.c_str(), key == "walk_anime"));
  commands_->setCommands(p.value("list", ordered_json::array()), isWide());
  // Cleared once the widgets that report edits are filled. The two calls below touch labels and
  // visibility and send no edits.
  loading_ = false;
  refreshRoute();
  refreshWarnings();
}

// Shows the route block for movement type 3, the custom route, and rebuilds its text: one numbered
// line per command, then whether the route repeats and may be skipped. An empty route gets a line
// that says so.
void EventEditor::refreshRoute() {
  const ordered_json& p = page();
  routeBlock_->setVisible(intOf(p, "move_type", 0) == 3);
  const rpg::MoveRoute route = rpg::moveRouteFromPlain(p.value("move_route", ordered_json::object()));
  QStringList lines;
  const rpg::MoveTextLookup text = catalogueLookup();
  int n = 0;
  for (const rpg::MoveCommand& command : route.list)
    lines << QString::number(++n) + QStringLiteral(". ") +
                 QString::fromStdString(rpg::moveCommandSummary(command, request_.context, text));
  if (lines.isEmpty()) lines << ui::tr("eventDialog.emptyRoute");
  const QString yes = ui::tr("eventDialog.yes"), no = ui::tr("eventDialog.no");
  lines << ui::tr("eventDialog.repeat") + QStringLiteral(": ") + (route.repeat ? yes : no);
  lines << ui::tr("eventDialog.skippable") + QStringLiteral(": ") + (route.skippable ? yes : no);
  routePreview_->setText(lines.join(QLatin1Char('\n')));
}

// Both warnings concern wide events: one appears when the page moves by itself, the other when its
// self switch condition is on. A 1 by 1 event shows neither.
void EventEditor::refreshWarnings() {
  const bool wide = isWide();
  const ordered_json& p = page();
  moveWarning_->setVisible(wide && intOf(p, "move_type", 0) != 0);
  selfWarning_->setVisible(wide &&
                           boolOf(p.value("condition", ordered_json::object()), "self_switch_valid", false));
}

// A filled star marks an event saved as a template, an outline one that is not. While a removal
// waits for its answer, the tooltip says so.
void EventEditor::refreshStar() {
  star_->setText(request_.isTemplate ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
  star_->setToolTip(checkingInstances_    ? ui::tr("eventDialog.checkingInstances")
                    : request_.isTemplate ? ui::tr("eventDialog.templateSaved")
                                          : ui::tr("eventDialog.saveTemplate"));
  // An instance's pages are replaced by its template's at the next map save.
  instanceNote_->setVisible(maps::templateLinkOf(event_).has_value());
}

// Takes the name from the text field and the id from event_, with 0 for a missing id, and passes
// the map's id along to form the suggestion.
QString EventEditor::suggestedTemplateName() const {
  return QString::fromStdString(events::templateNameFor(
      ordered_json{{"id", event_.value("id", ordered_json(0))}, {"name", name_->text().toStdString()}},
      request_.mapId));
}

// Hands over the event as it stands, unsaved edits included, and keeps the dialog open. A name of
// blanks falls back to the suggestion: "  " is trimmed to nothing.
void EventEditor::saveAsTemplate(const QString& name) {
  if (!request_.saveTemplate) return;
  const QString trimmed = name.trimmed();
  takeCommands();
  QPointer<EventEditor> guard(this);
  request_.saveTemplate(trimmed.isEmpty() ? suggestedTemplateName() : trimmed, event_,
                        [guard](std::optional<QString> error) {
                          if (!guard) return;
                          guard->templateError_->setVisible(error.has_value());
                          guard->templateError_->setText(error.value_or(QString()));
                          if (!error) guard->request_.isTemplate = true;
                          guard->refreshStar();
                        });
}

// Looks up by stem, such as "switch1", not "switch1_valid". Null means that the engine's pages
// have no such condition.
QCheckBox* EventEditor::conditionBox(const char* key) const {
  for (const ConditionRow& row : conditions_)
    if (row.key == key) return row.box;
  return nullptr;
}

QCheckBox* EventEditor::optionBox(const char* key) const {
  for (const auto& [k, box] : options_)
    if (k == key) return box;
  return nullptr;
}

bool EventEditor::fieldsChanged() const {
  // The cast lets this const check fetch the list from the widget first; otherwise the comparison
  // would miss commands not yet copied into event_.
  const_cast<EventEditor*>(this)->takeCommands();
  return event_ != opened_;
}

void EventEditor::saveNow() {
  takeCommands();
  // completeGraphics changes its argument, so it works on a copy, and event_ keeps what the user
  // edited.
  ordered_json out = event_;
  events::completeGraphics(out, engine_);
  if (request_.save) request_.save(out);
  // event_ still differs from opened_ after a save, so the usual check for changes would ask about
  // edits that were just handed over.
  closeWithoutAsking();
}

// Returns at once, without waiting for the user. The dialog deletes itself when it closes, so a
// caller that keeps the pointer needs a guarded one.
EventEditor* openEventEditor(EventEditorRequest request, QWidget* parent) {
  auto* editor = new EventEditor(std::move(request), parent);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->open();
  return editor;
}

// Returns an opener that turns the maps view's call into an editor request. The two handlers are
// captured by value, so they stay usable for as long as the opener exists.
MapsView::EventEditorOpener mapsEventEditor(CommandListFactory commandList,
                                            FindMatchingCommands findMatching) {
  return [commandList, findMatching](MapsView::EventEditorCall call, QWidget* parent) -> QDialog* {
    EventEditorRequest request;
    request.event = std::move(call.event);
    request.page = call.page;
    request.mapId = call.mapId;
    request.model = call.model;
    request.context = std::move(call.context);
    // Set after the context was moved in, so the call's engine overrides whatever the context
    // carried; the dialog takes its page shapes from this value.
    request.context.engine = call.engine;
    request.services.model = call.model;
    request.commandList = commandList;
    request.save = std::move(call.save);
    request.isTemplate = call.isTemplate;
    request.tileset = std::move(call.tileset);
    request.tiles = call.tiles;
    request.saveTemplate = std::move(call.saveTemplate);
    request.removeTemplate = std::move(call.removeTemplate);
    // Left empty for a template or when no handler was given, and the editor then builds no button
    // for it. Otherwise the map's id is bound in, so the dialog passes just the event and page.
    if (findMatching && !call.isTemplate)
      request.findMatching = [findMatching, mapId = call.mapId](const nlohmann::ordered_json& event,
                                                                int page) {
        findMatching(mapId, event, page);
      };
    return openEventEditor(std::move(request), parent);
  };
}

}  // namespace tavrel::ui
