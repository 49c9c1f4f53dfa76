/*
 * Shows one section of the database as a filtered list beside a form of cards, and turns edits in
 * the form into changes of the section's YAML document. entries_ is a JSON copy of that document,
 * shown_ holds the positions in it that pass the filter, and selected_ is the id list and form
 * share. A field calls applyChange, which applies the edit to the model and then mirrors it in
 * entries_. Undo, redo and outside changes return through documentsChanged, which must run
 * takeEntries, rebuildList and rebuildForm in that order, as each builds on the one before.
 */
#include "ui/database/database_view.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/document_layout.h"
#include "model/list_document.h"
#include "ui/assets/asset_field.h"
#include "ui/assets/character_frame.h"
#include "ui/assets/icon_views.h"
#include "ui/assets/model/icon_cells.h"
#include "ui/assets/project_assets.h"
#include "ui/database/record_cards.h"
#include "ui/database/structured_cards.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/model/shell_sections.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_list_navigation.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using database::FieldKind;
using database::FormField;
using database::Json;

namespace {

constexpr int kListWidth = 224;
// The files whose names the structured cards and the pages' commands show.
constexpr const char* kNameFiles[] = {"YAML/System.yaml", "YAML/States.yaml",  "YAML/Skills.yaml",
                                      "YAML/Items.yaml",  "YAML/Weapons.yaml", "YAML/Armors.yaml",
                                      "YAML/Actors.yaml", "YAML/Enemies.yaml", "YAML/CommonEvents.yaml"};

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString trKey(std::string_view key) {
  // The copy gives the view a terminating zero, which a string_view does not promise; it lives
  // until the call is over.
  return ui::tr(std::string(key).c_str());
}

// A missing key and a value that is no string both give an empty text, so callers cannot tell them
// from a name left empty.
std::string textOf(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives 0 when the id is missing or no integer.
int64_t idOf(const Json& entry) {
  auto it = entry.find("id");
  return it != entry.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A text field that sends on every keystroke (the history merges the burst).
QLineEdit* lineField(const QString& value, const QString& placeholder,
                     std::function<void(const QString&)> sent, QWidget* parent) {
  auto* edit = new QLineEdit(value, parent);
  edit->setPlaceholderText(placeholder);
  // textEdited tells of the user's typing only, not of setText, so filling a field from code
  // writes nothing back.
  QObject::connect(edit, &QLineEdit::textEdited, edit, std::move(sent));
  return edit;
}

// A number field: typed text is stored as typed (outside the range too);
// the Up and Down keys step within the field's range.
class IntegerEdit : public QLineEdit {
 public:
  IntegerEdit(int64_t value, int64_t min, int64_t max, int64_t fallback, std::function<void(int64_t)> sent)
      : QLineEdit(QString::number(value)), min_(min), max_(max), fallback_(fallback), sent_(std::move(sent)) {
    setToolTip(QStringLiteral("%1 … %2").arg(min).arg(max));
    // Text that gives no number, such as an emptied field, sends the fallback instead.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { sent_(database::integerOr(text.toStdString(), fallback_)); });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int step = e->key() == Qt::Key_Up ? 1 : e->key() == Qt::Key_Down ? -1 : 0;
    // Other keys, and fields whose range holds no more than one value, keep the line edit's own
    // handling.
    if (step == 0 || min_ >= max_) return QLineEdit::keyPressEvent(e);
    int64_t now = database::integerOr(text().toStdString(), fallback_);
    // The step comes first and the clamp after it: in a range of 0 to 99, a typed 250 goes to 99
    // on Up. Values at the very ends of int64 are not stepped, since adding to them would
    // overflow.
    now = std::clamp<int64_t>(now > INT64_MIN + 1 && now < INT64_MAX - 1 ? now + step : now, min_, max_);
    // setText does not raise textEdited, so the new number has to be sent by hand.
    setText(QString::number(now));
    sent_(now);
    e->accept();
  }

 private:
  int64_t min_, max_, fallback_;
  std::function<void(int64_t)> sent_;
};

// Where the members stand on the battle screen, each a numbered marker;
// those that appear halfway are drawn faint.
class TroopFormation : public QWidget {
 public:
  TroopFormation(Json members, rpg::Engine engine) : members_(std::move(members)) {
    // The battle screen: XP's 640 x 320 battle field, VX's and VX Ace's 544 x 416.
    screen_ = engine == rpg::Engine::Xp ? QSize(640, 320) : QSize(544, 416);
    setObjectName(QStringLiteral("troopFormation"));
    // Half the screen's size, 272 x 208 for VX and VX Ace. The markers and the background are
    // halved too, and the three must keep the same scale.
    setFixedSize(screen_ / 2);
  }
  // Lets the markers follow typed positions without rebuilding the form, which would take the
  // focus from the field.
  void setMembers(Json members) {
    members_ = std::move(members);
    update();
  }
  // The battle background, layers from the back (none: a plain field).
  void setBackground(std::vector<QImage> layers) {
    background_ = std::move(layers);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(24, 28, 40));
    // Drawn as the game draws it: centred on the battle screen, at half size.
    for (const QImage& layer : background_) {
      if (layer.isNull()) continue;
      // A layer larger than the field is cut evenly by the widget's edges: a 640 x 480 picture on
      // XP's field becomes 320 x 240 in a height of 160, so it starts at -40 and loses 40 above
      // and below.
      const QSizeF size = QSizeF(layer.size()) / 2;
      p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), layer);
    }
    p.setPen(QColor(60, 66, 84));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!members_.is_array()) return;
    for (size_t i = 0; i < members_.size(); ++i) {
      const Json& m = members_[i];
      // A skipped element still uses up its number, so the markers agree with the numbered rows of
      // the form, which skip the same ones.
      if (!m.is_object()) continue;
      // The position is the marker's centre at half scale: a member at 300, 200 is drawn around
      // 150, 100.
      const QPointF at(static_cast<double>(database::intAt(m, "x", 0)) / 2,
                       static_cast<double>(database::intAt(m, "y", 0)) / 2);
      QColor fill(80, 140, 255);
      if (database::boolAt(m, "hidden")) fill.setAlpha(90);
      p.setBrush(fill);
      p.setPen(Qt::white);
      p.drawEllipse(at, 10, 10);
      p.drawText(QRectF(at.x() - 10, at.y() - 10, 20, 20), Qt::AlignCenter, QString::number(i + 1));
    }
  }

 private:
  Json members_;
  QSize screen_;
  std::vector<QImage> background_;
};

}  // namespace

// Builds the widgets first, then the connections that use them, and starts loading last. The list
// stays blank until the model hands over the document.
DatabaseView::DatabaseView(ProjectModel* model, QString section, rpg::Engine engine, QWidget* parent)
    : SectionView(parent),
      model_(model),
      section_(std::move(section)),
      engine_(engine),
      file_(shell::listFileFor(section_.toStdString())),
      edits_(file_, section_.toStdString(), engine),
      entryActions_(file_, section_.toStdString(), engine) {
  setObjectName(QStringLiteral("databaseView"));
  elapsed_.start();
  // The time passed to edits_ with each change, counted from the view's construction. It is kept
  // as a callable, so the source of time can be exchanged.
  clock_ = [this] { return elapsed_.elapsed(); };

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* pane = new QWidget(this);
  pane->setObjectName(QStringLiteral("databaseList"));
  pane->setFixedWidth(kListWidth);
  auto* paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(8, 8, 8, 8);
  auto* top = new QHBoxLayout();
  filter_ = new QLineEdit(pane);
  filter_->setClearButtonEnabled(true);
  undo_ = new QToolButton(pane);
  undo_->setIcon(icon(QStringLiteral("undo")));
  undo_->setAutoRaise(true);
  redo_ = new QToolButton(pane);
  redo_->setIcon(icon(QStringLiteral("redo")));
  redo_->setAutoRaise(true);
  for (QToolButton* b : {undo_, redo_}) {
    b->setFixedSize(30, 30);
    b->setIconSize(QSize(16, 16));
    b->setStyleSheet(QStringLiteral("padding: 0px;"));
  }
  top->setSpacing(4);
  top->addWidget(filter_, 1);
  top->addWidget(undo_);
  top->addWidget(redo_);
  paneLayout->addLayout(top);
  list_ = new QListWidget(pane);
  list_->setIconSize(QSize(24, 24));
  list_->setUniformItemSizes(false);
  // Rows carry a second line (price, HP, MP cost).
  list_->setWordWrap(true);
  list_->setTextElideMode(Qt::ElideNone);
  paneLayout->addWidget(list_, 1);
  empty_ = new QLabel(pane);
  empty_->setWordWrap(true);
  empty_->hide();
  paneLayout->addWidget(empty_);
  addEntryButtons(paneLayout);
  row->addWidget(pane);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  row->addWidget(scroll_, 1);

  navigation_ = new ListKeyboardNavigation(list_, this);
  navigation_->setFilterBox(filter_);
  navigation_->setAutoFocus(true);

  // Filtering rebuilds only the list. The form stays on the selected entry even when its row is
  // filtered out.
  connect(filter_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
  connect(undo_, &QToolButton::clicked, this, [this] { undo(); });
  connect(redo_, &QToolButton::clicked, this, [this] { redo(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when nothing is current. A valid row leads through shown_ to the entry, since
    // under a filter row 1 may be entries_[4].
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const int64_t id = idOf(entries_[shown_[static_cast<size_t>(row)]]);
    // Rows made current from code for the entry already shown stop here, so the form is not built
    // again and keeps its focus.
    if (selected_ == id) return;
    selected_ = id;
    troopPage_ = 0;  // another troop opens on its first page
    // Typing in the next entry must begin a new undo step.
    edits_.endBurst();
    rebuildForm();
  });
  connect(list_, &QListWidget::itemClicked, this, [this] { list_->setFocus(); });
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    // Read again when the form is next built, not on every letter typed.
    for (const char* names : kNameFiles)
      if (files.contains(QLatin1String(names))) namesStale_ = true;
    // applyChange sets applying_ and updates entries_ itself. Rebuilding the form here would
    // destroy the field the user is typing in.
    if (applying_ || !files.contains(qs(file_))) return;
    if (pageWriting_) {
      // A page's command list wrote itself: its editor stays as it is.
      takeEntries();
      return;
    }
    // An undo, a redo or a reload: the burst is over, the form shows what is there.
    edits_.endBurst();
    takeEntries();
    rebuildList();
    rebuildForm();
  });
  connect(model_, &ProjectModel::modifiedChanged, this, [this] {
    refreshButtons();
    Q_EMIT dirtyChanged(isDirty());
  });

  // Must exist before load, whose callbacks build the form and ask it for cards.
  structured_ = new StructuredCards(this, model_, section_, engine_);
  retranslate();
  load();
}

// An engine name that is not recognised is treated as VX Ace.
QWidget* DatabaseView::create(const SectionViewContext& context, QWidget* parent) {
  const auto engine =
      rpg::engineFromName(context.project->engineType().toStdString()).value_or(rpg::Engine::VxAce);
  auto* view = new DatabaseView(context.model, context.sectionId, engine, parent);
  // Another view asked for one of this section's entries: selected once the list is in.
  if (const auto& target = context.project->entryTarget(); target && target->section == context.sectionId) {
    const int64_t id = target->id;
    // The request is used up at once, so the next view of this section does not jump to the same
    // entry.
    context.project->setEntryTarget(std::nullopt);
    // The handler has to disconnect itself, but the connection exists only after connect returns.
    // Both share it through this pointer.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(view, &DatabaseView::loadedChanged, view, [view, once, id] {
      QObject::disconnect(*once);
      view->selectId(id);
    });
  }
  return view;
}

void DatabaseView::retranslate() {
  filter_->setPlaceholderText(ui::tr("database.filter", {{"type", section_}}));
  undo_->setToolTip(ui::tr("database.undo"));
  redo_->setToolTip(ui::tr("database.redo"));
  empty_->setText(ui::tr("database.empty", {{"type", section_}}));
  // Rows and labels take their texts when they are built, so a change of language means building
  // them again.
  if (loaded_) {
    rebuildList();
    rebuildForm();
  }
}

// The requests end in callbacks that may come after the view is gone, so those given to the model
// check self first. List and form work before names and icons are in; these are added as they
// arrive.
void DatabaseView::load() {
  if (file_.empty()) return;
  QPointer<DatabaseView> self(this);
  model_->open(file_, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    // Set whether or not the opening succeeded. takeEntries asks the model itself and leaves
    // entries_ empty if there is no document, which makes rebuildList show the empty notice.
    self->loaded_ = true;
    self->takeEntries();
    if (!self->entries_.empty()) self->selected_ = idOf(self->entries_.front());
    self->rebuildList();
    self->rebuildForm();
    self->refreshButtons();
    Q_EMIT self->loadedChanged();
    (void)doc;
  });
  // Names of elements and states for the rank rows, and of the database for
  // the pickers and the battle pages' commands.
  // Animations and tilesets name nothing of the rest.
  const bool names = section_ != QLatin1String("Animations") && section_ != QLatin1String("Tilesets");
  for (const char* file : kNameFiles) {
    if (!names) break;
    // Counts the name files still on their way.
    ++pendingNames_;
    model_->open(file, [self](Result<const yaml::YamlDocument*>) {
      // A file that fails to open counts down as well, so a project without one of them still gets
      // the names of the others.
      if (!self || --self->pendingNames_ > 0) return;
      // Once, when the last of them is there.
      self->namesStale_ = true;
      // If the section's own document is not in yet, the stale mark stays and the first form with
      // an entry reads the names.
      if (self->loaded_) self->rebuildForm();
    });
  }
  // The icon set (VX, VX Ace) for rows and headers; the sheet lists for tilesets.
  ProjectAssets::of(model_)->loadImage(QStringLiteral("Graphics/System/IconSet.png"),
                                       QStringLiteral("image/png"), this, [this](const QImage& image) {
                                         iconSet_ = image;
                                         // Cells cut from an earlier picture no longer fit the new
                                         // one.
                                         iconCells_.clear();
                                         rebuildList();
                                       });
  if (section_ == QLatin1String("Tilesets") && engine_ == rpg::Engine::VxAce) {
    model_->listFiles("Graphics/Tilesets", [self](Result<std::vector<std::string>> files) {
      // The two folder lists arrive separately. Each rebuilds the form, because the sheet boxes
      // offer names from both.
      if (!self || !files) return;
      self->tilesetFiles_ = *files;
      self->rebuildForm();
    });
    model_->listFiles("Graphics/System", [self](Result<std::vector<std::string>> files) {
      if (!self || !files) return;
      self->systemFiles_ = *files;
      self->rebuildForm();
    });
  }
}

// Clears first, so a missing or unreadable document leaves no old entries behind. Pointers from
// selectedEntry and the positions in shown_ belong to the previous content; when entries may have
// come, gone or moved, rebuildList must follow.
void DatabaseView::takeEntries() {
  entries_.clear();
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!doc) return;
  auto entries = model::listEntries(*doc);
  if (entries) entries_ = std::move(*entries);
}

// Null only when there are no entries at all. An id that no longer exists, say after an undo,
// falls back to the first entry. The pointer leads into entries_, so it must not be kept past the
// next takeEntries.
const Json* DatabaseView::selectedEntry() const {
  if (entries_.empty()) return nullptr;
  if (selected_)
    for (const Json& e : entries_)
      if (idOf(e) == *selected_) return &e;
  return &entries_.front();
}

// The first line is the padded id and the name. Price, HP and MP cost each add a line if the entry
// has that number, so a row's height depends on its fields.
QString DatabaseView::rowText(const Json& entry) const {
  const std::string name = textOf(entry, "name");
  QString text = qs(database::paddedId(idOf(entry))) + QStringLiteral("  ") +
                 (name.empty() ? ui::tr("database.untitled") : qs(name));
  if (auto p = entry.find("price"); p != entry.end() && p->is_number())
    text += QStringLiteral("\n") + ui::tr("database.priceLine", {{"val", qs(p->dump())}});
  if (auto p = entry.find("maxhp"); p != entry.end() && p->is_number())
    text += QStringLiteral("\n") + ui::tr("database.hpLine", {{"val", qs(p->dump())}});
  if (auto p = entry.find("mp_cost"); p != entry.end() && p->is_number())
    text += QStringLiteral("\n") + ui::tr("database.mpLine", {{"val", qs(p->dump())}});
  return text;
}

void DatabaseView::rebuildList() {
  // Clearing and filling the list changes its current row. Without the blocker the row handler
  // would take those changes for the user's choice and move the selection.
  const QSignalBlocker block(list_);
  list_->clear();
  // Row n of the list is shown_[n]: if only the entries at 0 and 4 match, shown_ is {0, 4}. Other
  // methods rely on this, so shown_ and the rows must change together.
  shown_ = database::filterEntries(entries_, filter_->text().toStdString());
  int current = -1;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const Json& entry = entries_[shown_[i]];
    auto* item = new QListWidgetItem(rowText(entry), list_);
    if (textOf(entry, "name").empty()) {
      QFont f = item->font();
      f.setItalic(true);
      item->setFont(f);
    }
    item->setIcon(rowIcon(entry));
    if (selected_ && idOf(entry) == *selected_) current = static_cast<int>(i);
  }
  // If the filter hides the selected entry, no row is chosen here, but selected_ stays and its row
  // is marked again once the filter lets it through.
  if (current >= 0) list_->setCurrentRow(current);
  // The notice is for a section without entries, not for a filter that matches none.
  const bool none = loaded_ && entries_.empty();
  empty_->setVisible(none);
  list_->setVisible(!none);
  navigation_->setFocusKey(section_);
}

QIcon DatabaseView::iconCell(int index) {
  // Until the icon set is in, nothing is cached, so the rows get their icons at the rebuild after
  // its arrival.
  if (iconSet_.isNull() || index <= 0) return {};
  // Cut once per index: a list of thousands of entries shares a few icons.
  if (auto it = iconCells_.find(index); it != iconCells_.end()) return it.value();
  QIcon cell;
  if (const auto rect = assets::iconRect(index, iconSet_.width()))
    cell = QIcon(QPixmap::fromImage(iconSet_.copy(rect->x, rect->y, rect->width, rect->height)));
  // An index without a cell in the set is cached as a blank icon too, and not looked up again.
  iconCells_.insert(index, cell);
  return cell;
}

// Three sources in order: an icon_index, which decides even when its value is no integer, then an
// icon name, then the character sheet for actors. A picture not loaded yet gives a blank icon now
// and is set later.
QIcon DatabaseView::rowIcon(const Json& entry) {
  if (auto icon = entry.find("icon_index"); icon != entry.end())
    return icon->is_number_integer() ? iconCell(static_cast<int>(icon->get<int64_t>())) : QIcon();
  QString key, path;
  CharacterSprite sprite;
  if (const std::string name = textOf(entry, "icon_name"); !name.empty()) {
    path = qs(assets::xpIconPath(name));
    key = QStringLiteral("icon:") + path;
  } else if (const std::string sheet = textOf(entry, "character_name");
             section_ == QLatin1String("Actors") && !sheet.empty()) {
    sprite.name = qs(sheet);
    sprite.engine = engine_;
    sprite.frame = {static_cast<int>(database::intAt(entry, "character_index", 0)), 2, 1};
    sprite.hue = static_cast<int>(database::intAt(entry, "character_hue", 0));
    key = QStringLiteral("sprite:%1:%2:%3").arg(sprite.name).arg(sprite.frame.index).arg(sprite.hue);
  } else {
    return {};
  }
  // Cached by name (and frame and hue): loaded once, then every row with it
  // gets it at once.
  if (auto it = namedIcons_.find(key); it != namedIcons_.end()) return it.value();
  // The blank icon marks the picture as asked for. Other rows with the same key find it and start
  // no second load, and a picture that fails to load stays blank.
  namedIcons_.insert(key, QIcon());
  QPointer<DatabaseView> self(this);
  auto loaded = [self, key](const QImage& image) {
    if (!self || image.isNull()) return;
    self->namedIcons_.insert(key, QIcon(QPixmap::fromImage(image)));
    // Pictures often arrive in bunches. The first one queues a pass over the rows and the others
    // only fill the cache, so twenty arrivals before the event loop turns cost one pass.
    if (self->iconsPending_) return;
    self->iconsPending_ = true;
    QTimer::singleShot(0, self, [self] {
      if (!self) return;
      self->iconsPending_ = false;
      for (int row = 0; row < self->list_->count(); ++row)
        self->list_->item(row)->setIcon(
            self->rowIcon(self->entries_[self->shown_[static_cast<size_t>(row)]]));
    });
  };
  auto* assetsCache = ProjectAssets::of(model_);
  if (!path.isEmpty()) {
    assetsCache->loadImage(path, QStringLiteral("image/png"), this, loaded);
  } else {
    assetsCache->characterSheet(sprite.name, this, [sprite, loaded](const QImage& sheet) {
      // The cache hands over the whole sheet; the actor's frame is cut out here.
      loaded(characterFrameImage(sheet, sprite));  // tinted by the sprite's hue
    });
  }
  return {};
}

void DatabaseView::refreshRow(int row) {
  if (row < 0 || row >= list_->count()) return;
  // Rewrites the text in place, so typing a name neither moves the selection nor scrolls the list.
  list_->item(row)->setText(rowText(entries_[shown_[static_cast<size_t>(row)]]));
}

// Making the row current lets the row handler set selected_ and build the form. An id that is
// missing or filtered out changes nothing.
void DatabaseView::selectId(int64_t id) {
  for (size_t i = 0; i < shown_.size(); ++i)
    if (idOf(entries_[shown_[i]]) == id) list_->setCurrentRow(static_cast<int>(i));
}

void DatabaseView::refreshButtons() {
  undo_->setEnabled(model_->canUndo());
  redo_->setEnabled(model_->canRedo());
}

// The way by which the form's own fields reach the document. fields holds just the keys that
// change, so values set together become one undo step. typing lets keystrokes that follow each
// other merge.
void DatabaseView::applyChange(const Json& fields, bool typing) {
  const Json* entry = selectedEntry();
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!entry || !doc) return;
  const int64_t id = idOf(*entry);
  // A change that is not typed, such as a checkbox, ends the burst before and after itself: it
  // neither joins the typing before it nor takes in the typing after it.
  if (!typing) edits_.endBurst();
  auto edit = edits_.edit(*doc, id, fields, clock_());
  if (!typing) edits_.endBurst();
  if (!edit) return;  // every value held already: nothing to record
  // Raised only around apply, so the change notice sent during it is ignored while later ones are
  // handled.
  applying_ = true;
  Status applied = model_->apply(std::move(*edit));
  applying_ = false;
  // A refused edit leaves entries_ unchanged, in step with the document.
  if (!applied) {
    qWarning().noquote() << "database edit refused:" << qs(applied.error());
    return;
  }
  // Does what takeEntries would do, for the changed keys alone. The id is left out, because list
  // and selection find the entry by it.
  for (Json& e : entries_)
    if (idOf(e) == id) {
      for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key() != "id") e[it.key()] = it.value();
      break;
    }
  for (size_t i = 0; i < shown_.size(); ++i)
    if (idOf(entries_[shown_[i]]) == id) refreshRow(static_cast<int>(i));
  refreshButtons();
}

// The history is the model's, so the step may belong to another document. When it touches this
// section's file, documentsChanged rebuilds list and form. Ending the burst keeps the next
// keystroke from joining a step already undone.
bool DatabaseView::undo() {
  if (!model_->canUndo()) return false;
  edits_.endBurst();
  if (auto s = model_->undo(); !s) qWarning().noquote() << "undo failed:" << qs(s.error());
  refreshButtons();
  return true;
}

bool DatabaseView::redo() {
  if (!model_->canRedo()) return false;
  edits_.endBurst();
  if (auto s = model_->redo(); !s) qWarning().noquote() << "redo failed:" << qs(s.error());
  refreshButtons();
  return true;
}

// Serves two kinds of watched widgets: the header's picture button, for its hover tag, and the
// form's line edits, for the undo and redo keys.
bool DatabaseView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    if (auto* button = qobject_cast<QToolButton*>(watched))
      if (auto* tag = button->findChild<QLabel*>(QStringLiteral("browseTag"))) {
        // Placed on entering, when the button has its final size: a strip 16 high along the
        // bottom, so at y 40 on a button 56 high.
        tag->setGeometry(0, button->height() - 16, button->width(), 16);
        tag->setVisible(event->type() == QEvent::Enter);
      }
    return SectionView::eventFilter(watched, event);
  }
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
    return SectionView::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool mod = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (!mod || (key->key() != Qt::Key_Z && key->key() != Qt::Key_Y))
    return SectionView::eventFilter(watched, event);
  // Qt asks with ShortcutOverride before it sends the key itself. Accepting it brings the key here
  // as a KeyPress, where taking it also keeps the line edit's own undo from running.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // ours, not a window shortcut's
    return true;
  }
  // Ctrl+Y and Ctrl+Shift+Z redo; Ctrl+Z undoes.
  const bool redoing = key->key() == Qt::Key_Y || (key->modifiers() & Qt::ShiftModifier);
  redoing ? redo() : undo();
  return true;
}

bool DatabaseView::isDirty() const {
  return !file_.empty() && model_->modified(file_);
}

// With nothing to save, done(true) runs at once. Otherwise done is called even if the view has
// gone by then; only the stored error needs the view.
void DatabaseView::save(std::function<void(bool ok)> done) {
  if (!isDirty()) return done(true);
  QPointer<DatabaseView> self(this);
  model_->save(file_, [self, done](std::optional<QString> error) {
    if (self) self->saveError_ = error.value_or(QString());
    done(!error);
  });
}

// ------------------------------------------------------------------- the form

QWidget* DatabaseView::buildCard(const QString& title, const QString& subtitle) {
  // Made without a parent, as the layout it is added to adopts it. Callers cast card->layout() to
  // QVBoxLayout, so the layout's type must not change.
  auto* card = new QFrame();
  card->setObjectName(QStringLiteral("databaseCard"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(card);
  auto* heading = new QLabel(title, card);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  if (!subtitle.isEmpty()) layout->addWidget(new QLabel(subtitle, card));
  return card;
}

// The picture's kind decides what the button shows, which picker it opens and which keys it
// writes. A kind without a picture shows the section's first letter on a disabled button.
QWidget* DatabaseView::buildHeader(const Json& entry) {
  auto* card = buildCard(ui::tr("database.idBadge", {{"id", static_cast<qlonglong>(idOf(entry))}}) +
                         QStringLiteral("  ·  ") + section_.toUpper());
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  auto* line = new QHBoxLayout();
  const auto graphic = database::headerGraphic(section_.toStdString(), engine_, entry);
  auto* button = new QToolButton(card);
  button->setObjectName(QStringLiteral("databaseGraphic"));
  button->setIconSize(QSize(48, 48));
  button->setMinimumSize(56, 56);
  using Kind = database::HeaderGraphic::Kind;
  button->setToolTip(ui::tr(graphic.kind == Kind::IconIndex || graphic.kind == Kind::IconName
                                ? "database.changeIcon"
                                : "database.changeGraphic"));
  if (graphic.kind == Kind::IconIndex) {
    const int index = static_cast<int>(database::intAt(entry, "icon_index", 0));
    IconPreview preview(IconSize::Large);
    preview.setIndex(index, iconSet_);
    if (!preview.shownIcon().isNull()) button->setIcon(QPixmap::fromImage(preview.shownIcon()));
    connect(button, &QToolButton::clicked, this, [this, index] {
      auto* picker = new IconPickerDialog(index, iconSet_, ui::tr("database.selectIcon"), window());
      // The picker is shown without blocking, so it has to delete itself once closed.
      picker->setAttribute(Qt::WA_DeleteOnClose);
      connect(picker, &IconPickerDialog::chosen, this, [this](int i) {
        applyChange(Json{{"icon_index", i}});
        // The button's picture is set only while the header is built, so a new choice needs a new
        // form.
        rebuildForm();
      });
      picker->show();
    });
  } else if (graphic.kind != Kind::Symbol) {
    const std::string nameKey(graphic.nameKey);
    const QString shown = qs(textOf(entry, nameKey.c_str()));
    button->setToolTip(button->toolTip() + QStringLiteral("\n") + shown);
    const int hue = graphic.hueKey.empty() ? 0 : static_cast<int>(database::intAt(entry, graphic.hueKey, 0));
    // The picture may arrive after the form was rebuilt and this button deleted.
    QPointer<QToolButton> target(button);
    auto show = [target](const QImage& image) {
      if (target && !image.isNull()) target->setIcon(QPixmap::fromImage(image));
    };
    auto* assetsCache = ProjectAssets::of(model_);
    if (!shown.isEmpty()) {
      if (graphic.kind == Kind::IconName) {
        assetsCache->loadImage(qs(assets::xpIconPath(shown.toStdString())), QStringLiteral("image/png"),
                               button, show);
      } else if (graphic.kind == Kind::Character) {
        CharacterSprite sprite{shown,
                               engine_,
                               {static_cast<int>(database::intAt(entry, "character_index", 0)), 2, 1},
                               static_cast<int>(database::intAt(entry, "character_hue", 0))};
        assetsCache->characterSheet(
            shown, button, [show, sprite](const QImage& sheet) { show(characterFrameImage(sheet, sprite)); });
      } else {
        // Battlers and animation sheets by their bare name; the core finds the ending.
        const QString folder = graphic.kind == Kind::Battler ? QStringLiteral("Graphics/Battlers/")
                                                             : QStringLiteral("Graphics/Animations/");
        assetsCache->loadImage(folder + shown, QStringLiteral("image/png"), button,
                               [show, hue](const QImage& image) {
                                 // A full turn changes nothing, so hues of 0 and 360 use the
                                 // picture as it is, while 30 is rotated.
                                 show(hue % 360 != 0 && !image.isNull() ? hueRotated(image, hue) : image);
                               });
      }
    }
    // XP's character sheets take no stored index here. For the other engines the picker's index is
    // written along with the name.
    const bool storesFrame = graphic.kind == Kind::Character && engine_ != rpg::Engine::Xp;
    AssetRequest request{qs(graphic.assetType), {}, engine_, qs(textOf(entry, nameKey.c_str()))};
    request.title = trKey(graphic.title);
    if (storesFrame) request.characterIndex = static_cast<int>(database::intAt(entry, "character_index", 0));
    connect(button, &QToolButton::clicked, this, [this, request, nameKey, storesFrame] {
      auto* picker = new AssetPickerDialog(model_, request, window());
      picker->setAttribute(Qt::WA_DeleteOnClose);
      connect(picker, &AssetPickerDialog::chosen, this,
              [this, nameKey, storesFrame](const QString& name, const QVariantMap& extra) {
                Json change{{nameKey, name.toStdString()}};
                if (storesFrame && extra.contains(QStringLiteral("characterIndex")))
                  change["character_index"] = extra.value(QStringLiteral("characterIndex")).toInt();
                // Name and index go in one change, so a single undo brings both back.
                applyChange(change);
                rebuildForm();
              });
      picker->show();
    });
  } else {
    button->setText(section_.left(1));
    button->setEnabled(false);
  }
  if (button->isEnabled()) {
    // Hovering names what a click does.
    auto* tag = new QLabel(ui::tr("database.browse"), button);
    tag->setObjectName(QStringLiteral("browseTag"));
    tag->setAlignment(Qt::AlignCenter);
    // Without this the tag would catch the click meant for the button below it.
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    tag->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 150); color: white; font-size: 10px;"));
    tag->hide();
    button->installEventFilter(this);
  }
  line->addWidget(button);
  auto* name = lineField(
      qs(textOf(entry, "name")), ui::tr("database.namePlaceholder"),
      [this](const QString& text) {
        // Sent as typing, so a name typed in one go can merge in the history while its list row
        // follows each letter.
        applyChange(Json{{"name", text.toStdString()}}, true);
      },
      card);
  name->setObjectName(QStringLiteral("databaseName"));
  line->addWidget(name, 1);
  layout->addLayout(line);
  if (entry.contains("icon_index")) {
    FormField icon;
    icon.label = "database.iconIndex";
    icon.key = "icon_index";
    icon.max = 9999;
    // The icon can be chosen by number as well, through the same path as the section's own fields.
    addField(layout, icon, entry);
  }
  return card;
}

void DatabaseView::addField(QVBoxLayout* card, const FormField& field, const Json& entry) {
  if (!field.heading.empty()) {
    auto* h = new QLabel(trKey(field.heading));
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    card->addWidget(h);
  }
  // An own copy: the handlers below outlive the field description, which is gone once the form is
  // built.
  const std::string key(field.key);
  auto* row = new QHBoxLayout();
  QWidget* editor = nullptr;
  switch (field.kind) {
    case FieldKind::Integer: {
      const int64_t value = database::integerValue(field, entry);
      // The armor type is offered by name when namedIdField gives a box. When it gives none, the
      // code goes on to the plain number field.
      if (key == "atype_id")
        if (QComboBox* box = namedIdField(armorTypes_, value, [this](int64_t v) {
              applyChange(Json{{"atype_id", v}});
            })) {
          editor = box;
          row->addWidget(new QLabel(trKey(field.label)), 1);
          row->addWidget(box);
          break;
        }
      const int64_t fallback = database::fieldDefault(field, entry);
      // The fallback depends on the entry as well as on the field. It is sent when the typed text
      // gives no number.
      auto* edit = new IntegerEdit(value, field.min, field.max, fallback, [this, key](int64_t v) {
        applyChange(Json{{key, v}}, true);
      });
      editor = edit;
      row->addWidget(new QLabel(trKey(field.label)), 1);
      row->addWidget(edit);
      if (!field.unit.empty()) row->addWidget(new QLabel(qs(field.unit)));
      break;
    }
    case FieldKind::Choice: {
      auto* box = new QComboBox();
      const int64_t value = database::integerValue(field, entry);
      for (const auto& c : database::choices(field.choices, engine_)) {
        box->addItem(trKey(c.label), QVariant::fromValue<qlonglong>(c.value));
        if (c.value == value) box->setCurrentIndex(box->count() - 1);
      }
      // activated comes only from the user's choice. Filling the box and setting its index above
      // therefore write nothing, even when the stored value is not among the choices.
      connect(box, &QComboBox::activated, this, [this, box, key](int index) {
        applyChange(Json{{key, box->itemData(index).toLongLong()}});
      });
      editor = box;
      row->addWidget(new QLabel(trKey(field.label)), 1);
      row->addWidget(box);
      break;
    }
    case FieldKind::Check: {
      auto* check = new QCheckBox(trKey(field.label));
      auto it = entry.find(key);
      check->setChecked(it != entry.end() && it->is_boolean() && it->get<bool>());
      // Connected after setChecked, so showing the stored state does not count as an edit.
      connect(check, &QCheckBox::toggled, this, [this, key](bool on) { applyChange(Json{{key, on}}); });
      editor = check;
      row->addWidget(check);
      break;
    }
    case FieldKind::Text: {
      auto* edit = lineField(
          qs(textOf(entry, key.c_str())), trKey(field.placeholder),
          [this, key](const QString& text) {
            applyChange(Json{{key, text.toStdString()}}, true);
          },
          nullptr);
      editor = edit;
      row->addWidget(new QLabel(trKey(field.label)), 1);
      row->addWidget(edit, 1);
      break;
    }
    case FieldKind::Asset: {
      AssetRequest request{qs(field.assetType), {}, engine_, qs(textOf(entry, key.c_str()))};
      const bool storesFrame = key == "character_name" && engine_ != rpg::Engine::Xp;
      if (storesFrame)
        request.characterIndex = static_cast<int>(database::intAt(entry, "character_index", 0));
      auto* asset = new AssetField(model_, trKey(field.label), request);
      asset->setValue(request.value);
      connect(asset, &AssetField::chosen, this,
              [this, key, storesFrame](const QString& name, const QVariantMap& extra) {
                Json change{{key, name.toStdString()}};
                if (storesFrame && extra.contains(QStringLiteral("characterIndex")))
                  change["character_index"] = extra.value(QStringLiteral("characterIndex")).toInt();
                applyChange(change);
                // Two keys mean the sheet's index changed along with its name, and other parts of
                // the form show that index. With the name alone the form can stay.
                if (change.size() > 1) rebuildForm();
              });
      editor = asset;
      row->addWidget(asset, 1);
      break;
    }
  }
  // Gives the editor a name made from its key, such as field:price, by which it can be found in
  // the form.
  if (editor) editor->setObjectName(QStringLiteral("field:") + qs(key));
  card->addLayout(row);
}

// Gives a plain editor to each of the entry's values that otherProperties lists. The keys come
// from the entry itself, so reading them without a check is allowed.
void DatabaseView::addOtherProperties(QVBoxLayout* form, const Json& entry) {
  const auto props = database::otherProperties(section_.toStdString(), entry);
  if (props.empty()) return;
  QWidget* card = buildCard(ui::tr("database.otherTitle"), ui::tr("database.otherSubtitle"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  for (const auto& p : props) {
    FormField f;
    f.key = p.key;
    f.kind = p.kind;
    f.max = INT32_MAX;
    f.min = INT32_MIN;
    // The label is the key itself, not a catalogue text.
    auto* row = new QHBoxLayout();
    const std::string key = p.key;
    if (p.kind == FieldKind::Check) {
      auto* check = new QCheckBox(qs(p.label));
      check->setChecked(entry[key].get<bool>());
      check->setObjectName(QStringLiteral("field:") + qs(key));
      connect(check, &QCheckBox::toggled, this, [this, key](bool on) { applyChange(Json{{key, on}}); });
      row->addWidget(check);
    } else {
      // Text is shown without quotes; other values are shown as JSON writes them.
      const QString value =
          p.kind == FieldKind::Text ? qs(entry[key].get<std::string>()) : qs(entry[key].dump());
      const bool number = p.kind == FieldKind::Integer;
      auto* edit = lineField(
          value, {},
          [this, key, number](const QString& text) {
            // An integer stays an integer in the document: text that gives no number is stored as
            // 0, not as a string.
            applyChange(number ? Json{{key, database::integerOr(text.toStdString(), 0)}}
                               : Json{{key, text.toStdString()}},
                        true);
          },
          nullptr);
      edit->setObjectName(QStringLiteral("field:") + qs(key));
      row->addWidget(new QLabel(qs(p.label)), 1);
      row->addWidget(edit, 1);
    }
    layout->addLayout(row);
  }
  form->addWidget(card);
}

void DatabaseView::addTroopCards(QVBoxLayout* form, const Json& entry) {
  const Json members = entry.value("members", Json::array());
  QWidget* card = buildCard(ui::tr("database.troopTitle"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  auto* add = new QPushButton(ui::tr("database.addMember"), card);
  add->setObjectName(QStringLiteral("addMember"));
  // Reads the members again at the click. Those the form was built with may be older than what has
  // been typed since, and sending them would undo that typing.
  connect(add, &QPushButton::clicked, this, [this] {
    const Json* e = selectedEntry();
    if (!e) return;
    applyChange(Json{{"members", database::withMemberAdded(e->value("members", Json::array()))}});
    rebuildForm();
  });
  layout->addWidget(add);
  QPointer<TroopFormation> formation;
  if (!members.is_array() || members.empty())
    layout->addWidget(new QLabel(ui::tr("database.noMembers"), card));
  else
    layout->addWidget(formation = new TroopFormation(members, engine_), 0, Qt::AlignHCenter);
  // The background may still be loading; showBattlebacks then hands it over later.
  if (formation) formation->setBackground(battlebacks_);
  for (size_t i = 0; members.is_array() && i < members.size(); ++i) {
    const Json& m = members[i];
    if (!m.is_object()) continue;
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("#%1").arg(i + 1)));
    // Members are stored as one array, so an edit of one field sends the whole array with member i
    // changed. i is the position in the array, valid as long as the form is rebuilt whenever
    // members are added or removed.
    auto memberEdit = [this, i, formation](const std::string& key, Json value, bool typing) {
      const Json* e = selectedEntry();
      if (!e) return;
      applyChange(
          Json{{"members", database::withMemberField(e->value("members", Json::array()), i, key, value)}},
          typing);
      // The markers follow the typed positions.
      if (formation)
        if (const Json* now = selectedEntry()) formation->setMembers(now->value("members", Json::array()));
    };
    for (auto [key, label, def] :
         {std::tuple<const char*, const char*, int64_t>{"enemy_id", "database.enemyId", 1},
          {"x", "database.memberX", 0},
          {"y", "database.memberY", 0}}) {
      row->addWidget(new QLabel(ui::tr(label)));
      const std::string k = key;
      // What an unreadable text stands for: enemy 1, or 0 for a coordinate.
      const int64_t fallback = def;
      auto* edit = lineField(
          QString::number(database::intAt(m, k, fallback)), {},
          [memberEdit, k, fallback](const QString& t) {
            memberEdit(k, database::integerOr(t.toStdString(), fallback), true);
          },
          nullptr);
      edit->setObjectName(QStringLiteral("member%1:").arg(i) + qs(k));
      edit->setMaximumWidth(64);
      row->addWidget(edit);
    }
    for (auto [key, label] : {std::pair<const char*, const char*>{"hidden", "database.hidden"},
                              {"immortal", "database.immortal"}}) {
      auto* check = new QCheckBox(ui::tr(label));
      check->setChecked(database::boolAt(m, key));
      const std::string k = key;
      connect(check, &QCheckBox::toggled, this, [memberEdit, k](bool on) { memberEdit(k, on, false); });
      row->addWidget(check);
    }
    auto* remove = new QToolButton();
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(ui::tr("database.removeMember"));
    connect(remove, &QToolButton::clicked, this, [this, i] {
      const Json* e = selectedEntry();
      if (!e) return;
      applyChange(Json{{"members", database::withMemberRemoved(e->value("members", Json::array()), i)}});
      // Removing a member moves the later ones up. After the second of four goes, the third has
      // index 1, while its old row would still write to index 2.
      rebuildForm();
    });
    row->addWidget(remove);
    layout->addLayout(row);
  }
  form->addWidget(card);
}

// Runs as each layer arrives and updates the formation in place, so the fields keep their focus.
// It searches by object name and uses dynamic_cast because TroopFormation has no Q_OBJECT, which
// Qt's own typed search needs.
void DatabaseView::showBattlebacks() {
  if (formHost_)
    for (QWidget* w : formHost_->findChildren<QWidget*>(QStringLiteral("troopFormation")))
      if (auto* formation = dynamic_cast<TroopFormation*>(w)) formation->setBackground(battlebacks_);
}

// A summary to read, with nothing to edit: the frame count, the number of timings and a line for
// each, worded as a sound, a flash or neither.
void DatabaseView::addAnimationTimings(QVBoxLayout* form, const Json& entry) {
  QWidget* card = buildCard(ui::tr("database.framesTitle"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  layout->addWidget(new QLabel(ui::tr("database.totalFrames") + QStringLiteral(": ") +
                               QString::number(database::animationFrameCount(entry))));
  const auto lines = database::timingLines(entry);
  layout->addWidget(
      new QLabel(ui::tr("database.timingsCount", {{"count", static_cast<qlonglong>(lines.size())}})));
  for (const auto& t : lines) {
    QString text =
        ui::tr("database.timingFrame", {{"frame", static_cast<qlonglong>(t.frame)}}) + QStringLiteral("  ");
    using K = database::TimingLine::Kind;
    text += t.kind == K::Se ? ui::tr("database.timingSe", {{"name", qs(t.seName)}})
            : t.kind == K::Flash
                ? ui::tr("database.timingFlash", {{"duration", static_cast<qlonglong>(t.flashDuration)}})
                : ui::tr("database.timingPlain");
    layout->addWidget(new QLabel(text));
  }
  form->addWidget(card);
}

// VX Ace entries get a box for each sheet slot; other engines get the autotile fields. Both store
// an array of names in which the position is the slot.
void DatabaseView::addTilesetSheets(QVBoxLayout* form, const Json& entry) {
  if (engine_ == rpg::Engine::VxAce) {
    QWidget* card = buildCard(ui::tr("tilesetEditor.sheetsTitle"), ui::tr("tilesetEditor.sheetsNote"));
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    const Json names = entry.value("tileset_names", Json::array());
    const auto choices = database::sheetChoices(tilesetFiles_, systemFiles_, names);
    // In the order of the array, so B is element 5. There must be at least kVxAceSheetSlots names
    // here, as the loop reads that many.
    static const char* const kSlots[] = {"A1", "A2", "A3", "A4", "A5", "B", "C", "D", "E"};
    for (size_t i = 0; i < database::kVxAceSheetSlots; ++i) {
      const std::string slot = kSlots[i];
      auto* row = new QHBoxLayout();
      auto* label = new QLabel(ui::tr(("tilesetEditor.slot" + slot).c_str()) + QStringLiteral("  [") +
                               qs(slot) + QStringLiteral("]"));
      label->setToolTip(ui::tr(("tilesetEditor.hint" + slot).c_str()));
      auto* box = new QComboBox();
      box->setObjectName(QStringLiteral("sheet:") + qs(slot));
      // Its data is an empty text, so choosing it stores an empty name in the slot.
      box->addItem(ui::tr("tilesetEditor.noSheet"), QString());
      const std::string current = names.is_array() && i < names.size() && names[i].is_string()
                                      ? names[i].get<std::string>()
                                      : std::string();
      for (const std::string& c : choices) {
        box->addItem(qs(c), qs(c));
        if (c == current) box->setCurrentIndex(box->count() - 1);
      }
      // Replaces this slot in the array as it is at the moment of choosing, so sheets chosen
      // earlier in the other boxes are kept.
      connect(box, &QComboBox::activated, this, [this, box, i](int index) {
        const Json* e = selectedEntry();
        if (!e) return;
        applyChange(Json{{"tileset_names",
                          database::withSlot(e->value("tileset_names", Json()), database::kVxAceSheetSlots, i,
                                             box->itemData(index).toString().toStdString())}});
      });
      row->addWidget(label, 1);
      row->addWidget(box, 1);
      layout->addLayout(row);
      layout->addWidget(new QLabel(ui::tr(("tilesetEditor.hint" + slot).c_str())));
    }
    form->addWidget(card);
    return;
  }
  QWidget* card = buildCard(ui::tr("tilesetEditor.autotiles"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  const Json names = entry.value("autotile_names", Json::array());
  for (size_t i = 0; i < database::kXpAutotileSlots; ++i) {
    const std::string current = names.is_array() && i < names.size() && names[i].is_string()
                                    ? names[i].get<std::string>()
                                    : std::string();
    AssetRequest request{QStringLiteral("autotile"), {}, engine_, qs(current)};
    auto* asset = new AssetField(
        model_, ui::tr("tilesetEditor.autotile", {{"slot", static_cast<qlonglong>(i + 1)}}), request);
    asset->setValue(request.value);
    asset->setObjectName(QStringLiteral("autotile:%1").arg(i + 1));
    connect(asset, &AssetField::chosen, this, [this, i](const QString& name, const QVariantMap&) {
      const Json* e = selectedEntry();
      if (!e) return;
      // withSlot is given the number of slots as well as the position, as the stored array may be
      // missing or short.
      applyChange(
          Json{{"autotile_names", database::withSlot(e->value("autotile_names", Json()),
                                                     database::kXpAutotileSlots, i, name.toStdString())}});
    });
    layout->addWidget(asset);
  }
  form->addWidget(card);
}

// Builds a whole new form for the selected entry and then exchanges it for the old one. Handlers
// inside the form call this too, so the old form has to outlive the call. Focus and cursor go with
// it, which is why typing avoids a rebuild.
void DatabaseView::rebuildForm() {
  auto* host = new QWidget();
  host->setObjectName(QStringLiteral("databaseForm"));
  auto* form = new QVBoxLayout(host);
  form->setContentsMargins(16, 16, 16, 16);
  form->setSpacing(12);
  // Before loading the form is blank; afterwards a missing entry brings the prompt to select one.
  const Json* entry = loaded_ ? selectedEntry() : nullptr;
  if (!entry) {
    auto* none = new QLabel(loaded_ ? ui::tr("database.selectPrompt") : QString(), host);
    none->setAlignment(Qt::AlignCenter);
    form->addWidget(none, 1);
  } else {
    // The names the fields and cards show (armor types, elements, the database).
    if (namesStale_) refreshNames();
    form->addWidget(buildHeader(*entry));
    if (entry->contains("description")) {
      QWidget* card = buildCard(ui::tr("database.descriptionTitle"));
      auto* text = new QPlainTextEdit(qs(textOf(*entry, "description")), card);
      text->setObjectName(QStringLiteral("field:description"));
      text->setPlaceholderText(ui::tr("database.descriptionPlaceholder"));
      text->setFixedHeight(text->fontMetrics().lineSpacing() * 2 + 16);
      // Connected after the text is set, since textChanged also tells of changes made from code.
      connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
        applyChange(Json{{"description", text->toPlainText().toStdString()}}, true);
      });
      card->layout()->addWidget(text);
      form->addWidget(card);
    }
    // The section's own cards, in the order of their first field.
    const auto fields = database::formFields(section_.toStdString(), engine_);
    // Each card appears once, even if its fields are not next to each other: fields on cards A, B,
    // A give the cards A and B, with both A fields on the first.
    std::vector<std::string_view> cards;
    for (const FormField& f : fields)
      if (std::find(cards.begin(), cards.end(), f.card) == cards.end()) cards.push_back(f.card);
    const QString tilesetCard = QStringLiteral("tilesetEditor.card.panoramaFog");
    for (std::string_view c : cards) {
      QString title = trKey(c);
      if (qs(c) == tilesetCard)
        title = ui::tr("tilesetEditor.panorama") + QStringLiteral(" & ") + ui::tr("tilesetEditor.fog");
      QWidget* card = buildCard(title);
      auto* layout = static_cast<QVBoxLayout*>(card->layout());
      if (c == "tilesetEditor.card.general") layout->addWidget(new QLabel(ui::tr("tilesetEditor.modeNote")));
      for (const FormField& f : fields) {
        if (f.card != c) continue;
        // One character per sheet: no index to pick.
        if (f.key == "character_index" &&
            assets::isSingleCharacterSheet(textOf(*entry, "character_name"), engine_))
          continue;
        addField(layout, f, *entry);
      }
      form->addWidget(card);
      if (c == "tilesetEditor.card.image" || (c == "tilesetEditor.card.general"))
        addTilesetSheets(form, *entry);
    }
    {
      // What the structured cards may use of this view, as callbacks and copies. Within this block
      // the name hides the form's own host widget.
      StructuredCardHost host;
      host.model = model_;
      host.engine = engine_;
      host.file = file_;
      host.section = section_.toStdString();
      host.card = [this](const QString& title, const QString& subtitle) {
        return buildCard(title, subtitle);
      };
      // apply makes a step of its own in the history, while type lets keystrokes merge.
      host.apply = [this](const Json& fields) { applyChange(fields); };
      host.type = [this](const Json& fields) { applyChange(fields, true); };
      // Reads the entry as it is when asked, not as it was when the card was built; a missing key
      // gives a null value.
      host.entryValue = [this](const std::string& key) {
        const Json* e = selectedEntry();
        return e && e->contains(key) ? (*e)[key] : Json();
      };
      // Put off until the event loop turns, so the card's handler that asks for it finishes first.
      host.rebuild = [this] { QTimer::singleShot(0, this, [this] { rebuildForm(); }); };
      // Shared copies, so a card keeps the names it was built with when refreshNames fills the
      // members again.
      host.elements = std::make_shared<const std::vector<std::string>>(elements_);
      host.context = std::make_shared<const rpg::CommandContext>(context_);
      host.pageWriting = [this](bool on) { pageWriting_ = on; };
      addStructuredCards(form, *entry, host);
      if (section_ == QLatin1String("Troops")) {
        addTroopCards(form, *entry);
        const yaml::YamlDocument* doc = model_->find(file_);
        const yaml::YamlNode* root = doc ? doc->root() : nullptr;
        // The pages need the entry's position in the YAML sequence, which can differ from its id
        // and from its place in entries_. So the sequence is searched for the id, and elements
        // that are no mapping are passed over.
        for (size_t slot = 0; root && root->isSequence() && slot < root->size(); ++slot) {
          const yaml::YamlNode* e = root->item(slot);
          const yaml::YamlNode* id = e->isMapping() ? e->get("id") : nullptr;
          if (id && id->isScalar() && id->asInt() == idOf(*entry)) {
            addTroopPages(form, *entry, slot, troopPage_, host);
            break;
          }
        }
      }
    }
    if (section_ == QLatin1String("Animations")) addAnimationTimings(form, *entry);
    structured_->addCards(form, *entry);
    addOtherProperties(form, *entry);
    if (entry->contains("note")) {
      QWidget* card = buildCard(ui::tr("database.notesTitle"), ui::tr("database.notesSubtitle"));
      auto* text = new QPlainTextEdit(qs(textOf(*entry, "note")), card);
      text->setObjectName(QStringLiteral("field:note"));
      text->setPlaceholderText(ui::tr("database.notesPlaceholder"));
      QFont mono(QStringLiteral("monospace"));
      mono.setStyleHint(QFont::Monospace);
      text->setFont(mono);
      text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 16);
      connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
        applyChange(Json{{"note", text->toPlainText().toStdString()}}, true);
      });
      card->layout()->addWidget(text);
      form->addWidget(card);
    }
    form->addStretch(1);
  }
  // Done after the cards are in place, as only fields already inside the host are found. It gives
  // them the view's undo and redo keys.
  for (QLineEdit* edit : host->findChildren<QLineEdit*>()) edit->installEventFilter(this);
  formHost_ = host;
  // The previous form goes once the event that rebuilt it is over: a button
  // or a command list of it may still be inside its own handler.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    // Its fields are no longer the entry's: nothing they say until they go
    // (a text field tells of its text as it is torn down) may reach the
    // entry now shown.
    old->blockSignals(true);
    // Blocking an object's signals does not reach its children, so each one is blocked as well.
    for (QObject* child : old->findChildren<QObject*>()) child->blockSignals(true);
    old->deleteLater();
  }
  // The scroll area takes ownership of the new form.
  scroll_->setWidget(host);
}

}  // namespace tavrel::ui
