/*
 * Edits one move route in a dialog. The plain JSON route is read into route_, changed there and
 * converted back by currentResult. The command list, palette and parameter pages all work on
 * route_, with selected_ as their shared position and -1 for none. Structural changes set
 * selected_ and call refreshList, which rebuilds rows, buttons and page; a parameter edit goes
 * through setParameter, which rewrites one row. loading_ is raised while code fills the widgets,
 * so their signals are not taken for edits. Both ways of closing pass through done.
 */
#include "ui/events/move_route_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/events/event_texts.h"
#include "ui/events/picker_field.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// Button ids that come back through QuestionDialog::answered. Both questions of this editor use
// them, so the values have to stay distinct.
enum Answer { Save = 1, Discard = 2, Cancel = 3, Clear = 4 };

// The catalogue key is built from the number, so a command added to the palette needs its own
// "moveRoute.cmd_<code>" text.
QString commandName(int64_t code) {
  return ui::tr(QStringLiteral("moveRoute.cmd_%1").arg(code).toUtf8().constData());
}

// The icon of a command's kind in the list.
QString kindIcon(int64_t code) {
  using namespace rpg;
  // Single codes and ranges are tested in turn and the first match wins, so a code that must
  // differ from its range has to stand before it. Unknown codes get the help icon.
  if (code == kMoveJump) return QStringLiteral("arrow_upward");
  if (code == kMoveWait) return QStringLiteral("timer");
  if (code >= kMoveDown && code <= kMoveBackward) return QStringLiteral("directions_walk");
  if (code >= kTurnDown && code <= kTurnAwayFromPlayer) return QStringLiteral("refresh");
  if (code == kMoveSwitchOn || code == kMoveSwitchOff) return QStringLiteral("toggle_on");
  if (code == kMoveChangeSpeed || code == kMoveChangeFrequency) return QStringLiteral("fast_forward");
  if (code >= kWalkAnimeOn && code <= kTransparentOff) return QStringLiteral("tune");
  if (code == kMoveChangeGraphic) return QStringLiteral("image");
  if (code == kMoveChangeOpacity) return QStringLiteral("visibility");
  if (code == kMoveChangeBlendMode) return QStringLiteral("layers");
  if (code == kMovePlaySe) return QStringLiteral("volume_up");
  if (code == kMoveScript) return QStringLiteral("code");
  return QStringLiteral("help");
}

// Reads a number from parameters that may be missing or of the wrong type. Fractions are cut
// toward zero, so 2.7 reads as 2.
int64_t intParam(const ordered_json& p, size_t i, int64_t fallback) {
  if (!p.is_array() || i >= p.size() || !p[i].is_number()) return fallback;
  return p[i].is_number_float() ? static_cast<int64_t>(p[i].get<double>()) : p[i].get<int64_t>();
}

QString textParam(const ordered_json& p, size_t i) {
  return p.is_array() && i < p.size() && p[i].is_string() ? QString::fromStdString(p[i].get<std::string>())
                                                          : QString();
}

// A tab's label: an ampersand in the text is shown, not taken as a shortcut mark.
QString tabText(const char* key) {
  // Qt reads "&" in a tab label as the mark of a shortcut letter and shows "&&" as one ampersand.
  return ui::tr(key).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QSpinBox* spin(int min, int max, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  // The range also limits later setValue calls, so a stored value outside it is shown as the
  // nearest bound.
  s->setRange(min, max);
  return s;
}

}  // namespace

// The sign decides: below 0 is the player, 0 the event that holds the command, and above 0 the id
// of an event.
QString moveRouteTargetName(int64_t character) {
  if (character < 0) return ui::tr("moveRoute.targetPlayer");
  if (character == 0) return ui::tr("moveRoute.targetThisEvent");
  return ui::tr("moveRoute.targetEvent", {{"id", static_cast<qlonglong>(character)}});
}

QString autonomousTargetName() {
  return ui::tr("moveRoute.targetAutonomous");
}

// Returns at once with the dialog open; the outcome arrives through the callback. The editor
// deletes itself on closing, so the returned pointer must not be used after that.
MoveRouteEditor* openMoveRouteEditor(MoveRouteRequest request, QWidget* parent,
                                     std::function<void(std::optional<ordered_json> route)> done) {
  auto* editor = new MoveRouteEditor(std::move(request), parent);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  // finished is emitted for acceptance and rejection alike, so the callback runs in both cases.
  // The int is ignored and result() is handed over instead.
  QObject::connect(editor, &QDialog::finished, editor, [editor, done = std::move(done)](int) {
    if (done) done(editor->result());
  });
  editor->open();
  return editor;
}

// route_ is read from request_, not from the parameter that has been moved away, so request_ has
// to be initialised first, which the order of the members in the class decides.
MoveRouteEditor::MoveRouteEditor(MoveRouteRequest request, QWidget* parent)
    : ShellDialog(parent), request_(std::move(request)), route_(rpg::moveRouteFromPlain(request_.route)) {
  setObjectName(QStringLiteral("moveRouteEditor"));
  resize(940, 640);
  setMinimumSize(760, 520);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(18, 16, 18, 14);
  v->setSpacing(8);

  const QString heading =
      ui::tr(request_.commandRoute ? "moveRoute.titleCommand" : "moveRoute.titleAutonomous");
  setWindowTitle(heading);
  title_ = new QLabel(heading, this);
  title_->setProperty("role", "cardTitle");
  targetText_ = new QLabel(ui::tr("moveRoute.target", {{"target", request_.target}}), this);
  targetText_->setProperty("role", "muted");
  v->addWidget(title_);
  v->addWidget(targetText_);

  auto* options = new QHBoxLayout;
  repeat_ = new QCheckBox(ui::tr("moveRoute.repeat"), this);
  skippable_ = new QCheckBox(ui::tr("moveRoute.skippable"), this);
  // The boxes are set before their toggled signals are connected, so the starting state does not
  // run the handlers.
  repeat_->setChecked(route_.repeat);
  skippable_->setChecked(route_.skippable);
  options->addWidget(repeat_);
  options->addWidget(skippable_);
  // XP's routes have no wait (its Wait for Move's Completion is a command of
  // its own); a page's route keeps the one it was read with, untouched.
  const bool xp = request_.context.engine == rpg::Engine::Xp;
  // Decides whether currentResult writes a "wait" key. A page's route that came without one is
  // saved without one, so opening and accepting it adds nothing. It has to be settled before
  // opened_ is taken below.
  writeWait_ =
      !xp && (request_.commandRoute || (request_.route.is_object() && request_.route.contains("wait")));
  if (request_.commandRoute && !xp) {
    wait_ = new QCheckBox(ui::tr("moveRoute.wait"), this);
    wait_->setChecked(route_.wait);
    options->addWidget(wait_);
    connect(wait_, &QCheckBox::toggled, this, [this](bool on) { route_.wait = on; });
  }
  options->addStretch(1);
  v->addLayout(options);
  connect(repeat_, &QCheckBox::toggled, this, [this](bool on) { route_.repeat = on; });
  connect(skippable_, &QCheckBox::toggled, this, [this](bool on) { route_.skippable = on; });

  auto* body = new QHBoxLayout;
  body->setSpacing(14);
  v->addLayout(body, 1);

  // Left: the command list.
  auto* left = new QVBoxLayout;
  // The count above, the list's buttons in a row of their own so none is cut.
  count_ = new QLabel(this);
  left->addWidget(count_);
  auto* listHeader = new QHBoxLayout;
  up_ = new QPushButton(icon(QStringLiteral("arrow_upward")), ui::tr("moveRoute.moveUp"), this);
  down_ = new QPushButton(icon(QStringLiteral("arrow_downward")), ui::tr("moveRoute.moveDown"), this);
  delete_ = new QPushButton(icon(QStringLiteral("delete")), ui::tr("moveRoute.delete"), this);
  clear_ = new QPushButton(icon(QStringLiteral("delete_sweep")), ui::tr("moveRoute.clearAll"), this);
  for (QPushButton* b : {up_, down_, delete_, clear_}) {
    // Without this, Enter in one of the parameter fields could press a button of the dialog, for
    // example delete the selected command.
    b->setAutoDefault(false);
    b->setProperty("role", "ghost");
    listHeader->addWidget(b);
  }
  listHeader->addStretch(1);
  left->addLayout(listHeader);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("moveRouteList"));
  empty_ = new QLabel(ui::tr("moveRoute.empty"), this);
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setProperty("role", "muted");
  left->addWidget(list_, 1);
  left->addWidget(empty_);
  body->addLayout(left, 1);
  connect(up_, &QPushButton::clicked, this, [this] { moveSelectedUp(); });
  connect(down_, &QPushButton::clicked, this, [this] { moveSelectedDown(); });
  connect(delete_, &QPushButton::clicked, this, [this] { deleteSelected(); });
  connect(clear_, &QPushButton::clicked, this, [this] { clearAll(); });
  // Answers clicks and arrow keys in the list. Rows equal route indexes, and the fixed end row
  // sits at index size(), so the range test leaves it out.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (loading_) return;
    if (row >= 0 && row < static_cast<int>(route_.list.size())) selectIndex(row);
  });

  // Right: the palette and the parameters.
  auto* right = new QVBoxLayout;
  palette_ = new QTabWidget(this);
  buildPalette();
  right->addWidget(palette_, 1);
  auto* params = new QGroupBox(this);
  auto* pv = new QVBoxLayout(params);
  paramsHeading_ = new QLabel(this);
  paramsHeading_->setProperty("role", "sectionTitle");
  pv->addWidget(paramsHeading_);
  pv->addWidget(buildParameterPages());
  right->addWidget(params);
  body->addLayout(right, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("common.cancel"), this);
  auto* ok = new QPushButton(ui::tr("common.ok"), this);
  ok->setProperty("role", "primary");
  cancel->setAutoDefault(false);
  ok->setAutoDefault(false);
  footer->addWidget(cancel);
  footer->addWidget(ok);
  v->addLayout(footer);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // The comparison base is the converted route, not request_.route, so differences that come from
  // the conversion alone do not count as unsaved changes.
  opened_ = currentResult();
  selected_ = route_.list.empty() ? -1 : 0;
  palette_->setCurrentIndex(0);
  // Has to come after the palette and the parameter pages are built, because it ends in
  // showParameters, which fills those widgets.
  refreshList();
}

MoveRouteEditor::~MoveRouteEditor() = default;

void MoveRouteEditor::buildPalette() {
  using namespace rpg;
  // Makes one palette button and records it under its code and parameter. A parameter of -1 means
  // the command is added with its defaults; otherwise the click passes the value as the command's
  // single parameter.
  auto button = [this](QWidget* parent, int64_t code, int parameter = -1, QString label = {}) {
    auto* b = new QPushButton(label.isEmpty() ? commandName(code) : label, parent);
    b->setAutoDefault(false);
    b->setIcon(icon(kindIcon(code)));
    // The parameter is part of the key because the six speed buttons share one code, as do the
    // five frequency buttons.
    paletteButtons_[{code, parameter}] = b;
    connect(b, &QPushButton::clicked, this, [this, code, parameter] {
      if (parameter < 0)
        addCommand(code);
      else
        addCommand(code, ordered_json::array({parameter}));
    });
    return b;
  };
  auto grid = [](QWidget* page) {
    auto* g = new QGridLayout(page);
    g->setSpacing(4);
    return g;
  };

  auto* movement = new QWidget(palette_);
  auto* mg = grid(movement);
  // The pad: Move at Random in the centre, each direction where it points.
  const int64_t pad[3][3] = {{kMoveUpperLeft, kMoveUp, kMoveUpperRight},
                             {kMoveLeft, kMoveRandom, kMoveRight},
                             {kMoveLowerLeft, kMoveDown, kMoveLowerRight}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mg->addWidget(button(movement, pad[r][c]), r, c);
  int row = 3;
  for (int64_t code :
       {kMoveTowardPlayer, kMoveAwayFromPlayer, kMoveForward, kMoveBackward, kMoveJump, kMoveWait}) {
    // The place follows from the distance to kMoveTowardPlayer, so the layout counts on these
    // codes being consecutive. A distance of 4 gives row 3 + 4 / 3 = 4 and column 4 % 3 = 1.
    mg->addWidget(button(movement, code), row + (static_cast<int>(code - kMoveTowardPlayer) / 3),
                  static_cast<int>(code - kMoveTowardPlayer) % 3);
  }
  // The stretch in the row below the buttons takes the spare height, so they stay together at the
  // top.
  mg->setRowStretch(6, 1);
  palette_->addTab(movement, tabText("moveRoute.tabMovement"));

  auto* turning = new QWidget(palette_);
  auto* tg = grid(turning);
  // Walks the whole code range, two buttons to a row, so the order on the tab is the order of the
  // codes.
  for (int64_t code = kTurnDown; code <= kTurnAwayFromPlayer; ++code)
    tg->addWidget(button(turning, code), static_cast<int>(code - kTurnDown) / 2,
                  static_cast<int>(code - kTurnDown) % 2);
  tg->setRowStretch(6, 1);
  palette_->addTab(turning, tabText("moveRoute.tabTurning"));

  auto* speed = new QWidget(palette_);
  auto* sg = grid(speed);
  sg->addWidget(new QLabel(ui::tr("moveRoute.speedLabel"), speed), 0, 0, 1, 3);
  // Three to a row under the label: speed 4 lands in row 1 + 3 / 3 = 2, column 0. That fills rows
  // 1 and 2, which is why the frequency label takes row 3.
  for (int s = 1; s <= 6; ++s)
    sg->addWidget(button(speed, kMoveChangeSpeed, s,
                         ui::tr(QStringLiteral("moveRoute.speed%1").arg(s).toUtf8().constData())),
                  1 + (s - 1) / 3, (s - 1) % 3);
  sg->addWidget(new QLabel(ui::tr("moveRoute.frequencyLabel"), speed), 3, 0, 1, 3);
  for (int f = 1; f <= 5; ++f)
    sg->addWidget(button(speed, kMoveChangeFrequency, f,
                         ui::tr(QStringLiteral("moveRoute.freq%1").arg(f).toUtf8().constData())),
                  4 + (f - 1) / 3, (f - 1) % 3);
  sg->setRowStretch(6, 1);
  palette_->addTab(speed, tabText("moveRoute.tabSpeed"));

  auto* special = new QWidget(palette_);
  auto* og = grid(special);
  og->addWidget(new QLabel(ui::tr("moveRoute.switchLabel"), special), 0, 0, 1, 2);
  og->addWidget(button(special, kMoveSwitchOn), 1, 0);
  og->addWidget(button(special, kMoveSwitchOff), 1, 1);
  og->addWidget(new QLabel(ui::tr("moveRoute.optionsLabel"), special), 2, 0, 1, 2);
  // Rows 3 to 7 hold at most ten options, two to a row, before the label in row 8. A longer code
  // range would run into it.
  for (int64_t code = kWalkAnimeOn; code <= kTransparentOff; ++code)
    og->addWidget(button(special, code), 3 + static_cast<int>(code - kWalkAnimeOn) / 2,
                  static_cast<int>(code - kWalkAnimeOn) % 2);
  og->addWidget(new QLabel(ui::tr("moveRoute.specialLabel"), special), 8, 0, 1, 2);
  int at = 0;
  // Unlike the ranges above, these are placed by a running counter, so their codes need not be
  // consecutive: five buttons fill rows 9 to 11.
  for (int64_t code :
       {kMoveChangeGraphic, kMoveChangeOpacity, kMoveChangeBlendMode, kMovePlaySe, kMoveScript}) {
    og->addWidget(button(special, code), 9 + at / 2, at % 2);
    ++at;
  }
  og->setRowStretch(12, 1);
  palette_->addTab(special, tabText("moveRoute.tabOptions"));
}

// Builds one page per kind of parameter and connects its fields to setParameter. showParameters
// later picks the page by the command's code.
QWidget* MoveRouteEditor::buildParameterPages() {
  using namespace rpg;
  pages_ = new QStackedWidget(this);
  auto page = [this](std::initializer_list<int64_t> codes) {
    auto* w = new QWidget(pages_);
    pages_->addWidget(w);
    // Several codes may share a page, as Switch ON and OFF do. A code that is not entered here
    // falls back to the noParams_ label.
    for (int64_t c : codes) pageOf_[c] = w;
    return w;
  };
  noParams_ = new QLabel(ui::tr("moveRoute.noParameters"), pages_);
  static_cast<QLabel*>(noParams_)->setProperty("role", "muted");
  pages_->addWidget(noParams_);

  {  // Wait
    auto* w = page({kMoveWait});
    auto* g = new QGridLayout(w);
    g->addWidget(new QLabel(ui::tr("moveRoute.frames"), w), 0, 0);
    frames_ = spin(1, 999999, w);
    frames_->setSuffix(ui::tr("moveRoute.framesUnit"));
    seconds_ = new QLabel(w);
    g->addWidget(frames_, 0, 1);
    g->addWidget(seconds_, 0, 2);
    auto* quick = new QHBoxLayout;
    for (int f : {15, 30, 60, 120, 180, 300}) {
      auto* b = new QPushButton(ui::tr("moveRoute.quickFrames", {{"frames", f}}), w);
      b->setAutoDefault(false);
      b->setProperty("role", "ghost");
      // Goes through the spin box, so its valueChanged handler updates the seconds and stores the
      // parameter just as typing does.
      connect(b, &QPushButton::clicked, this, [this, f] { frames_->setValue(f); });
      quick->addWidget(b);
    }
    g->addLayout(quick, 1, 0, 1, 3);
    // The seconds depend on the engine as well as on the frames. The label is updated even while
    // loading_ is set, whereas setParameter then returns without storing.
    connect(frames_, &QSpinBox::valueChanged, this, [this](int f) {
      seconds_->setText(
          ui::tr("moveRoute.seconds",
                 {{"sec", QString::fromStdString(moveWaitSeconds(f, request_.context.engine, 2))}}));
      setParameter(0, f);
    });
  }
  {  // Jump
    auto* w = page({kMoveJump});
    auto* f = new QFormLayout(w);
    // Offsets may be negative. X is parameter 0 and Y is parameter 1.
    jumpX_ = spin(-999, 999, w);
    jumpY_ = spin(-999, 999, w);
    f->addRow(ui::tr("moveRoute.xOffset"), jumpX_);
    f->addRow(ui::tr("moveRoute.yOffset"), jumpY_);
    connect(jumpX_, &QSpinBox::valueChanged, this, [this](int x) { setParameter(0, x); });
    connect(jumpY_, &QSpinBox::valueChanged, this, [this](int y) { setParameter(1, y); });
  }
  {  // Switch ON / OFF
    auto* w = page({kMoveSwitchOn, kMoveSwitchOff});
    auto* f = new QFormLayout(w);
    switchField_ = new PickerField(events::PickerKind::Switch, 1, request_.context, request_.services, w);
    f->addRow(ui::tr("moveRoute.switchLabel"), switchField_);
    connect(switchField_, &PickerField::changed, this, [this](int64_t id) { setParameter(0, id); });
  }
  {  // Speed and frequency
    auto* w = page({kMoveChangeSpeed});
    auto* f = new QFormLayout(w);
    speed_ = new QComboBox(w);
    for (int s = 1; s <= 6; ++s)
      speed_->addItem(ui::tr(QStringLiteral("moveRoute.speed%1").arg(s).toUtf8().constData()), s);
    f->addRow(ui::tr("moveRoute.speedLabel"), speed_);
    // Connected after the items are added, since the first addItem already changes the current
    // index. The stored speed is the index plus 1, because the list runs from 1 to 6.
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int i) { setParameter(0, i + 1); });
    auto* w2 = page({kMoveChangeFrequency});
    auto* f2 = new QFormLayout(w2);
    frequency_ = new QComboBox(w2);
    for (int q = 1; q <= 5; ++q)
      frequency_->addItem(ui::tr(QStringLiteral("moveRoute.freq%1").arg(q).toUtf8().constData()), q);
    f2->addRow(ui::tr("moveRoute.frequencyLabel"), frequency_);
    connect(frequency_, &QComboBox::currentIndexChanged, this, [this](int i) { setParameter(0, i + 1); });
  }
  {  // Opacity
    auto* w = page({kMoveChangeOpacity});
    auto* h = new QHBoxLayout(w);
    h->addWidget(new QLabel(ui::tr("moveRoute.opacity"), w));
    opacity_ = new QSlider(Qt::Horizontal, w);
    opacity_->setRange(0, 255);
    opacityValue_ = new QLabel(w);
    opacityValue_->setMinimumWidth(32);
    h->addWidget(opacity_, 1);
    h->addWidget(opacityValue_);
    connect(opacity_, &QSlider::valueChanged, this, [this](int o) {
      opacityValue_->setText(QString::number(o));
      setParameter(0, o);
    });
  }
  {  // Blend mode
    auto* w = page({kMoveChangeBlendMode});
    auto* f = new QFormLayout(w);
    blend_ = new QComboBox(w);
    blend_->addItem(ui::tr("moveRoute.blendNormal"), 0);
    blend_->addItem(ui::tr("moveRoute.blendAdd"), 1);
    blend_->addItem(ui::tr("moveRoute.blendSubtract"), 2);
    f->addRow(ui::tr("moveRoute.blendMode"), blend_);
    // Here the index is stored as it is: 0 normal, 1 add, 2 subtract. The order of the items above
    // is therefore part of the data format.
    connect(blend_, &QComboBox::currentIndexChanged, this, [this](int i) { setParameter(0, i); });
  }
  {  // Script
    auto* w = page({kMoveScript});
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(ui::tr("moveRoute.script"), w));
    script_ = new QPlainTextEdit(w);
    script_->setPlaceholderText(ui::tr("moveRoute.scriptPlaceholder"));
    // Room for two lines of the current font plus 14 pixels: a line spacing of 16 gives a height
    // of 46.
    script_->setFixedHeight(script_->fontMetrics().lineSpacing() * 2 + 14);
    l->addWidget(script_);
    connect(script_, &QPlainTextEdit::textChanged, this,
            [this] { setParameter(0, script_->toPlainText().toStdString()); });
  }
  {  // Change Graphic: the engine's own parameters
    auto* w = page({kMoveChangeGraphic});
    auto* f = new QFormLayout(w);
    graphicName_ = new QLineEdit(w);
    f->addRow(ui::tr("moveRoute.graphicName"), graphicName_);
    const bool xp = request_.context.engine == Engine::Xp;
    // The second parameter differs by engine: a hue from 0 to 360 on XP, a character index from 0
    // to 7 elsewhere.
    graphicIndex_ = spin(0, xp ? 360 : 7, w);
    f->addRow(ui::tr(xp ? "moveRoute.graphicHue" : "moveRoute.graphicIndex"), graphicIndex_);
    // textEdited reports typing but not setText, so filling the field from showParameters does not
    // call this.
    connect(graphicName_, &QLineEdit::textEdited, this,
            [this](const QString& t) { setParameter(0, t.toStdString()); });
    connect(graphicIndex_, &QSpinBox::valueChanged, this, [this](int i) { setParameter(1, i); });
    // XP has two more parameters, direction at position 2 and pattern at position 3. The fields
    // are created for that engine alone, so other code has to test them for null.
    if (xp) {
      graphicDirection_ = spin(2, 8, w);
      graphicDirection_->setSingleStep(2);
      graphicPattern_ = spin(0, 3, w);
      f->addRow(ui::tr("moveRoute.graphicDirection"), graphicDirection_);
      f->addRow(ui::tr("moveRoute.graphicPattern"), graphicPattern_);
      connect(graphicDirection_, &QSpinBox::valueChanged, this, [this](int d) { setParameter(2, d); });
      connect(graphicPattern_, &QSpinBox::valueChanged, this, [this](int p) { setParameter(3, p); });
    }
  }
  {  // Play SE
    auto* w = page({kMovePlaySe});
    auto* f = new QFormLayout(w);
    seName_ = new QLineEdit(w);
    seVolume_ = spin(0, 100, w);
    sePitch_ = spin(50, 150, w);
    f->addRow(ui::tr("moveRoute.seName"), seName_);
    f->addRow(ui::tr("moveRoute.seVolume"), seVolume_);
    f->addRow(ui::tr("moveRoute.sePitch"), sePitch_);
    // The three fields edit keys of one sound object, which is parameter 0, rather than parameters
    // of their own.
    auto setSound = [this](const char* key, ordered_json value) {
      if (selected_ < 0) return;
      ordered_json& p = route_.list[static_cast<size_t>(selected_)].parameters;
      if (!p.is_array()) p = ordered_json::array();
      if (p.empty() || !p[0].is_object()) {
        const ordered_json defaults = rpg::defaultMoveParameters(rpg::kMovePlaySe, request_.context.engine);
        if (p.empty())
          p.push_back(defaults[0]);
        else
          p[0] = defaults[0];
      }
      // Copies the object, changes one key and hands the whole back, so keys that have no field
      // here are kept.
      ordered_json sound = p[0];
      sound[key] = std::move(value);
      setParameter(0, std::move(sound));
    };
    connect(seName_, &QLineEdit::textEdited, this,
            [setSound](const QString& t) { setSound("name", t.toStdString()); });
    connect(seVolume_, &QSpinBox::valueChanged, this, [setSound](int n) { setSound("volume", n); });
    connect(sePitch_, &QSpinBox::valueChanged, this, [setSound](int n) { setSound("pitch", n); });
  }
  return pages_;
}

// Finds a button by the pair it was registered with. Speed 3 needs {kMoveChangeSpeed, 3}; the same
// code with -1 has no button and gives null.
QPushButton* MoveRouteEditor::paletteButton(int64_t code, int parameter) const {
  auto it = paletteButtons_.find({code, parameter});
  return it == paletteButtons_.end() ? nullptr : it->second;
}

QString MoveRouteEditor::summaryOf(const rpg::MoveCommand& command) const {
  return QString::fromStdString(rpg::moveCommandSummary(command, request_.context, catalogueLookup()));
}

ordered_json MoveRouteEditor::currentResult() const {
  return rpg::moveRouteToPlain(route_, writeWait_);
}

// Compares values rather than recording edits, so a change that is undone by hand counts as
// unchanged again.
bool MoveRouteEditor::isChanged() const {
  return currentResult() != opened_;
}

// Any index outside the route becomes -1, which clears the selection and disables the buttons that
// need one.
void MoveRouteEditor::selectIndex(int index) {
  selected_ = index >= 0 && index < static_cast<int>(route_.list.size()) ? index : -1;
  // setCurrentRow emits currentRowChanged, whose handler would call this method again; the flag
  // stops that.
  loading_ = true;
  list_->setCurrentRow(selected_);
  loading_ = false;
  refreshButtons();
  showParameters();
}

// Rebuilds everything shown from route_ and selected_. Callers must have put selected_ in range,
// or at -1, before calling.
void MoveRouteEditor::refreshList() {
  // Clearing and refilling the list moves its current row. With the flag up, those signals cannot
  // overwrite selected_ before it is applied below.
  loading_ = true;
  list_->clear();
  for (size_t i = 0; i < route_.list.size(); ++i) {
    auto* item =
        new QListWidgetItem(icon(kindIcon(route_.list[i].code)),
                            QStringLiteral("%1   %2").arg(i + 1).arg(summaryOf(route_.list[i])), list_);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  // The fixed end row: shown, never selected.
  auto* end = new QListWidgetItem(QStringLiteral("@   ") + commandName(rpg::kMoveEnd), list_);
  // Enabled without the selectable flag: the row looks normal but cannot be highlighted.
  end->setFlags(Qt::ItemIsEnabled);
  end->setForeground(QWidget::palette().color(QPalette::PlaceholderText));
  list_->setCurrentRow(selected_);
  // Lowered before showParameters runs, because that method raises and lowers the same flag itself
  // and does not restore an earlier value.
  loading_ = false;
  const int n = static_cast<int>(route_.list.size());
  count_->setText(ui::tr("moveRoute.count", {{"count", n}}));
  empty_->setVisible(n == 0);
  refreshButtons();
  showParameters();
}

void MoveRouteEditor::refreshButtons() {
  const int n = static_cast<int>(route_.list.size());
  // The first command cannot go up nor the last down. For 3 commands with index 2 selected, Up is
  // on and Down is off.
  up_->setEnabled(selected_ > 0);
  down_->setEnabled(selected_ >= 0 && selected_ < n - 1);
  delete_->setEnabled(selected_ >= 0);
  clear_->setEnabled(n > 0);
}

// Fills the page for the selected command from route_. With no selection, or a code without
// parameters, it shows the shared label and returns before loading_ is touched.
void MoveRouteEditor::showParameters() {
  using namespace rpg;
  if (selected_ < 0) {
    paramsHeading_->setText(ui::tr("moveRoute.parameters"));
    static_cast<QLabel*>(noParams_)->setText(ui::tr("moveRoute.noSelection"));
    pages_->setCurrentWidget(noParams_);
    return;
  }
  // A reference into route_.list, so nothing here may add or remove commands while it is in use.
  const MoveCommand& c = route_.list[static_cast<size_t>(selected_)];
  paramsHeading_->setText(ui::tr("moveRoute.parameters") + QStringLiteral("  ") +
                          ui::tr("moveRoute.parametersNumber", {{"number", selected_ + 1}}));
  auto it = pageOf_.find(c.code);
  if (it == pageOf_.end()) {
    static_cast<QLabel*>(noParams_)->setText(ui::tr("moveRoute.noParameters"));
    pages_->setCurrentWidget(noParams_);
    return;
  }
  // Filling the page must not write back what it reads.
  loading_ = true;
  const ordered_json& p = c.parameters;
  switch (c.code) {
    case kMoveWait: {
      const int64_t f = intParam(p, 0, 60);
      frames_->setValue(static_cast<int>(std::clamp<int64_t>(f, 1, 999999)));
      // Set directly because the spin box emits nothing when its value stays the same, and the
      // label would then keep its old text. The opacity label below is set for the same reason.
      seconds_->setText(
          ui::tr("moveRoute.seconds",
                 {{"sec", QString::fromStdString(moveWaitSeconds(f, request_.context.engine, 2))}}));
      break;
    }
    case kMoveJump:
      jumpX_->setValue(static_cast<int>(intParam(p, 0, 0)));
      jumpY_->setValue(static_cast<int>(intParam(p, 1, 0)));
      break;
    case kMoveSwitchOn:
    case kMoveSwitchOff:
      switchField_->setValue(intParam(p, 0, 1));
      break;
    case kMoveChangeSpeed:
      // Clamped to 1 to 6, then shifted to an index: a stored 4 selects index 3 and a stored 9
      // selects index 5. A missing value reads as 4.
      speed_->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(intParam(p, 0, 4), 1, 6)) - 1);
      break;
    case kMoveChangeFrequency:
      frequency_->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(intParam(p, 0, 3), 1, 5)) - 1);
      break;
    case kMoveChangeOpacity: {
      const int o = static_cast<int>(std::clamp<int64_t>(intParam(p, 0, 255), 0, 255));
      opacity_->setValue(o);
      opacityValue_->setText(QString::number(o));
      break;
    }
    case kMoveChangeBlendMode:
      blend_->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(intParam(p, 0, 0), 0, 2)));
      break;
    case kMoveScript:
      // setPlainText resets the cursor and the undo history, so it is skipped when the text is
      // already there.
      if (script_->toPlainText() != textParam(p, 0)) script_->setPlainText(textParam(p, 0));
      break;
    case kMoveChangeGraphic:
      graphicName_->setText(textParam(p, 0));
      graphicIndex_->setValue(static_cast<int>(intParam(p, 1, 0)));
      if (graphicDirection_) graphicDirection_->setValue(static_cast<int>(intParam(p, 2, 2)));
      if (graphicPattern_) graphicPattern_->setValue(static_cast<int>(intParam(p, 3, 0)));
      break;
    case kMovePlaySe: {
      // A missing or malformed sound reads as an empty object, so the fields show an empty name,
      // volume 80 and pitch 100.
      const ordered_json sound =
          p.is_array() && !p.empty() && p[0].is_object() ? p[0] : ordered_json::object();
      seName_->setText(QString::fromStdString(sound.value("name", std::string())));
      seVolume_->setValue(sound.value("volume", 80));
      sePitch_->setValue(sound.value("pitch", 100));
      break;
    }
    default:
      break;
  }
  pages_->setCurrentWidget(it->second);
  // Each path that raises the flag must reach this line. If it stayed set, setParameter would
  // ignore later edits.
  loading_ = false;
}

// Stores one parameter of the selected command and updates its row. Calls made while the widgets
// are being filled, or with nothing selected, are dropped.
void MoveRouteEditor::setParameter(size_t index, ordered_json value) {
  if (loading_ || selected_ < 0) return;
  rpg::MoveCommand& c = route_.list[static_cast<size_t>(selected_)];
  if (!c.parameters.is_array()) c.parameters = ordered_json::array();
  // A command read with fewer parameters than its code has gets the defaults first.
  const ordered_json defaults = rpg::defaultMoveParameters(c.code, request_.context.engine);
  // Fills up to the index first, so an edit of parameter 1 on an empty array pushes entries 0 and
  // 1 and then replaces entry 1. Positions without a default get 0.
  while (c.parameters.size() <= index)
    c.parameters.push_back(c.parameters.size() < defaults.size() ? defaults[c.parameters.size()]
                                                                 : ordered_json(0));
  c.parameters[index] = std::move(value);
  // Changes the text of this one row instead of calling refreshList, which would refill the
  // parameter page and disturb the field being typed in.
  if (QListWidgetItem* item = list_->item(selected_))
    item->setText(QStringLiteral("%1   %2").arg(selected_ + 1).arg(summaryOf(c)));
}

// Without given parameters the engine's defaults for the code are used.
void MoveRouteEditor::addCommand(int64_t code, std::optional<ordered_json> parameters) {
  rpg::MoveCommand c;
  c.code = code;
  c.parameters = parameters ? *parameters : rpg::defaultMoveParameters(code, request_.context.engine);
  // Inserts after the selection, or at the end when there is none: with index 1 selected the new
  // command gets index 2.
  const size_t at = selected_ < 0 ? route_.list.size() : static_cast<size_t>(selected_) + 1;
  route_.list.insert(route_.list.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
  // The new command becomes the selected one, so several palette clicks in a row add commands in
  // the order clicked.
  selected_ = static_cast<int>(at);
  refreshList();
}

void MoveRouteEditor::moveSelectedUp() {
  if (selected_ <= 0) return;
  std::swap(route_.list[static_cast<size_t>(selected_)], route_.list[static_cast<size_t>(selected_ - 1)]);
  // The selection follows the moved command, so repeated clicks carry the same one further up.
  --selected_;
  refreshList();
}

void MoveRouteEditor::moveSelectedDown() {
  // Adding 1 to the selection, rather than taking 1 from the size, keeps the test right for an
  // empty list as well.
  if (selected_ < 0 || selected_ + 1 >= static_cast<int>(route_.list.size())) return;
  std::swap(route_.list[static_cast<size_t>(selected_)], route_.list[static_cast<size_t>(selected_ + 1)]);
  ++selected_;
  refreshList();
}

void MoveRouteEditor::deleteSelected() {
  if (selected_ < 0) return;
  route_.list.erase(route_.list.begin() + selected_);
  // The command that moved into the place stays selected; after the last, the new last.
  if (selected_ >= static_cast<int>(route_.list.size())) selected_ = static_cast<int>(route_.list.size()) - 1;
  refreshList();
}

// Opens a question without blocking and passes the chosen button's id to the callback. question_
// holds the open one, and callers test it first so that two are not shown at once.
void MoveRouteEditor::ask(QuestionDialog* question, std::function<void(int)> answered) {
  question->setAttribute(Qt::WA_DeleteOnClose);
  question_ = question;
  connect(question, &QuestionDialog::answered, this, [this, answered = std::move(answered)](int id) {
    question_ = nullptr;  // answered: the next question may come
    answered(id);
  });
  question->open();
}

void MoveRouteEditor::clearAll() {
  // An empty route has nothing to confirm, and a question that is already open has to be answered
  // first.
  if (route_.list.empty() || question_) return;
  ask(new QuestionDialog(ui::tr("moveRoute.clearAll"), ui::tr("moveRoute.clearConfirm"), QString(),
                         {{Cancel, ui::tr("common.cancel")}, {Clear, ui::tr("moveRoute.clearAll")}}, Clear,
                         Cancel, this),
      [this](int id) {
        // Any answer other than Clear leaves the route as it was.
        if (id != Clear) return;
        route_.list.clear();
        // Reset before refreshList, since the old index would point past the end of the emptied
        // route.
        selected_ = -1;
        refreshList();
      });
}

// QDialog's accept and reject both end here, so this is the one place where closing can be held
// back. Returning without calling ShellDialog::done keeps the editor open.
void MoveRouteEditor::done(int r) {
  if (r == QDialog::Accepted) {
    // The result is stored and routeChosen emitted before the base class closes the dialog, so it
    // is in place when finished reaches its listeners.
    result_ = currentResult();
    Q_EMIT routeChosen(*result_);
    ShellDialog::done(r);
    return;
  }
  // Rejecting closes at once when nothing differs from opened_, or when the user has already
  // chosen to discard.
  if (closing_ || !isChanged()) {
    ShellDialog::done(r);
    return;
  }
  if (question_) return;  // already asking
  ask(new QuestionDialog(ui::tr("moveRoute.unsavedTitle"), ui::tr("moveRoute.unsavedText"), QString(),
                         {{Cancel, ui::tr("common.cancel")},
                          {Discard, ui::tr("moveRoute.discard")},
                          {Save, ui::tr("moveRoute.save")}},
                         Save, Cancel, this),
      [this](int id) {
        // Runs this method again with Accepted, so saving from the question stores and reports the
        // route exactly as the OK button does.
        if (id == Save) return done(QDialog::Accepted);
        if (id == Discard) {
          // Set before closing, so a further call to done during the close goes straight through
          // instead of asking again. Cancel matches neither test, and editing goes on.
          closing_ = true;
          ShellDialog::done(QDialog::Rejected);
        }
      });
}

}  // namespace tavrel::ui
