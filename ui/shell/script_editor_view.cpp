/*
 * Shows a project's scripts in a filterable list beside a code editor, with a find bar and a
 * search across the scripts. Choosing a row ends in load(), which asks the project model for the
 * text and fills the editor when the answer comes; edits typed there go straight back to the
 * project model, which holds unsaved text and does the writing. selected_ is the script asked for,
 * loadedFile_ the one whose text the editor holds. They differ while a read is on its way, and
 * edits are kept only when they agree. setProject() has to supply the entries before the list has
 * rows.
 */
#include "ui/shell/script_editor_view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/scripts/model/script_search.h"
#include "ui/scripts/script_find_bar.h"
#include "ui/scripts/script_search_panel.h"
#include "ui/scripts/script_texts.h"
#include "ui/shell/code_editor.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/minimap.h"
#include "ui/shell/project_model.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

constexpr int kListWidth = 256;  // until the user drags the splitter
constexpr int kMinListWidth = 160;
constexpr int kMaxListWidth = 640;
const char* const kListWidthKey = "tavrel_script_list_width";
const char* const kSoftWrapKey = "tavrel_script_soft_wrap";
constexpr int kSavedMs = 2500;
constexpr int kCopiedMs = 2000;

// What a row carries besides its label: whether it is a separator, the badge text, the file name
// that identifies the script, and the unsaved mark. rebuildList() fills them in, ScriptRowDelegate
// paints from them, and the click and menu handlers read FileRole.
enum Role { SeparatorRole = Qt::UserRole + 1, BadgeRole, FileRole, UnsavedRole };

// The key the project model knows a script by; the list, the selection and editorDocs_ use the
// bare file name instead. "Main.rb" becomes "Scripts/Main.rb".
std::string scriptPath(const QString& filename) {
  return "Scripts/" + filename.toStdString();
}

// The script last selected in each project this session: a view rebuilt for the
// same project (after Unpack Changes, or on coming back to the section) opens it again.
QHash<QString, QString>& rememberedSelection() {
  // Held in memory only and shared by every view of the process, keyed by project path. load()
  // writes it and setProject() reads it.
  static QHash<QString, QString> selection;
  return selection;
}

// A missing or non-numeric setting gives the default of 256. A stored number is brought into the
// range the pane allows, so 900 becomes 640 and 50 becomes 160.
int storedListWidth() {
  bool ok = false;
  const int width = QSettings().value(kListWidthKey).toInt(&ok);
  return ok ? std::clamp(width, kMinListWidth, kMaxListWidth) : kListWidth;
}

bool isSaveKey(const QKeyEvent* key) {
  // Both Ctrl and Cmd (Meta) are accepted on every platform.
  return key->key() == Qt::Key_S && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
         !(key->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
}

// Draws a row: the label, and on the right its badge ("#n" or "Separator").
class ScriptRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool separator = index.data(SeparatorRole).toBool();
    const QString badge = index.data(BadgeRole).toString();
    // With its text emptied the style draws only the row's background and selection; otherwise the
    // label would be painted twice, once by the style and once below.
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // The badge takes its space first and the label gets the rest. In a row 240 wide, 220 remain
    // inside the margins; a badge text 18 wide makes a badge of 30, and the label is elided to 220
    // - 30 - 6 = 184.
    QRect r = opt.rect.adjusted(10, 0, -10, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    QColor text = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QFont badgeFont = scaledFont(opt.font, 0.85);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;

    painter->save();
    QFont font = opt.font;
    if (separator) {
      font.setItalic(true);
      text.setAlphaF(0.5);
    }
    painter->setFont(font);
    painter->setPen(text);
    QRect labelRect = r.adjusted(0, 0, -badgeWidth - 6, 0);
    // A script with unsaved edits carries the same mark as the window's title.
    const QString label = index.data(Qt::DisplayRole).toString() +
                          (index.data(UnsavedRole).toBool() ? QStringLiteral(" *") : QString());
    painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(label, Qt::ElideMiddle, labelRect.width()));
    QRect badgeRect(r.right() - badgeWidth, r.center().y() - 9, badgeWidth, 18);
    // The badge starts from the label's colour, so it follows the selection and the theme.
    // setAlphaF() replaces the alpha rather than multiplying it, so a separator's 0.5 does not
    // carry over into the 0.08 used here.
    QColor badgeBg = text;
    badgeBg.setAlphaF(separator ? 0.08 : 0.12);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(badgeBg);
    painter->drawRoundedRect(badgeRect, 9, 9);
    painter->setFont(badgeFont);
    QColor badgeText = text;
    badgeText.setAlphaF(separator ? 0.5 : 0.75);
    painter->setPen(badgeText);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width(), std::max(s.height(), 30)};
  }
};

}  // namespace

// Builds the widgets, wires them up and ends with an empty list and a read-only editor. Members
// are initialised in the order the class declares them, not the order written here, so editor_
// must be declared before minimap_ and findBar_, and texts_ before searchPanel_, because each is
// handed to the other's constructor.
ScriptEditorView::ScriptEditorView(ProjectModel* model, QWidget* parent)
    : SectionView(parent),
      documents_(model),
      filter_(new QLineEdit),
      separatorToggle_(new QToolButton),
      list_(new QListWidget),
      emptyLabel_(new QLabel),
      title_(new QLabel),
      modifiedBadge_(new QLabel),
      statusLabel_(new QLabel),
      wrapToggle_(new QToolButton),
      copyButton_(new QPushButton),
      editorStack_(new QStackedWidget),
      loadingLabel_(new QLabel),
      editor_(new CodeEditor),
      minimap_(new Minimap(editor_)),
      splitter_(new QSplitter(Qt::Horizontal)),
      statusTimer_(new QTimer(this)),
      copiedTimer_(new QTimer(this)),
      texts_(new ScriptTexts(model, this)),
      findBar_(new ScriptFindBar(editor_)),
      searchPanel_(new ScriptSearchPanel(texts_)),
      leftStack_(new QStackedWidget),
      searchAllButton_(new QToolButton) {
  setObjectName("scriptEditorView");

  // List pane: filter box with the separator toggle, then the rows (or a line
  // saying that none match).
  auto* listPane = new QWidget;
  listPane->setObjectName("scriptListPane");
  // The limits sit on the stack, not on the list page, so they hold for the search panel as well.
  leftStack_->setMinimumWidth(kMinListWidth);
  leftStack_->setMaximumWidth(kMaxListWidth);
  auto* listLayout = new QVBoxLayout(listPane);
  listLayout->setContentsMargins(8, 8, 8, 8);
  listLayout->setSpacing(8);
  auto* filterRow = new QHBoxLayout;
  filterRow->setSpacing(6);
  filter_->setClearButtonEnabled(true);
  filter_->setFixedHeight(32);  // as tall as the toggle beside it
  filterRow->addWidget(filter_);
  separatorToggle_->setAutoRaise(true);
  separatorToggle_->setCheckable(false);
  separatorToggle_->setProperty("role", "ghost");
  separatorToggle_->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  separatorToggle_->setIconSize(QSize(18, 18));
  separatorToggle_->setFixedSize(32, 32);
  filterRow->addWidget(separatorToggle_);
  searchAllButton_->setObjectName("scriptSearchAllButton");
  searchAllButton_->setAutoRaise(true);
  searchAllButton_->setProperty("role", "ghost");
  searchAllButton_->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  searchAllButton_->setIconSize(QSize(18, 18));
  searchAllButton_->setFixedSize(32, 32);
  searchAllButton_->setCursor(Qt::PointingHandCursor);
  filterRow->addWidget(searchAllButton_);
  listLayout->addLayout(filterRow);
  list_->setItemDelegate(new ScriptRowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listLayout->addWidget(list_, 1);
  emptyLabel_->setObjectName("scriptListEmpty");
  emptyLabel_->setProperty("role", "muted");
  emptyLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyLabel_->setWordWrap(true);
  emptyLabel_->setContentsMargins(8, 16, 8, 0);
  emptyLabel_->hide();
  listLayout->addWidget(emptyLabel_, 1);

  // Toolbar over the editor.
  auto* toolbar = new QWidget;
  toolbar->setObjectName("scriptToolbar");
  auto* toolLayout = new QHBoxLayout(toolbar);
  toolLayout->setContentsMargins(12, 6, 8, 6);
  toolLayout->setSpacing(10);
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  toolLayout->addWidget(title_);
  modifiedBadge_->setObjectName("modifiedBadge");
  toolLayout->addWidget(modifiedBadge_);
  toolLayout->addStretch(1);
  statusLabel_->setObjectName("scriptStatus");
  toolLayout->addWidget(statusLabel_);
  wrapToggle_->setObjectName("softWrapToggle");
  wrapToggle_->setCheckable(true);
  wrapToggle_->setAutoRaise(true);
  wrapToggle_->setProperty("role", "ghost");
  wrapToggle_->setIconSize(QSize(18, 18));
  wrapToggle_->setCursor(Qt::PointingHandCursor);
  toolLayout->addWidget(wrapToggle_);
  copyButton_->setCursor(Qt::PointingHandCursor);
  toolLayout->addWidget(copyButton_);

  // Editor with its minimap, or the loading notice.
  auto* editorRow = new QWidget;
  auto* editorLayout = new QHBoxLayout(editorRow);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->setSpacing(0);
  editorLayout->addWidget(editor_, 1);
  editorLayout->addWidget(minimap_);
  loadingLabel_->setAlignment(Qt::AlignCenter);
  // The order matters: load() switches by index, 0 for the editor and 1 for the loading notice.
  editorStack_->addWidget(editorRow);
  editorStack_->addWidget(loadingLabel_);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  rightLayout->addWidget(toolbar);
  rightLayout->addWidget(findBar_);
  rightLayout->addWidget(editorStack_, 1);

  // The list can be widened; its width is kept for the next time.
  splitter_->setObjectName("scriptSplitter");
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(5);
  // The list page must stay at index 0, which closeAllScriptsSearch() goes back to.
  leftStack_->addWidget(listPane);
  leftStack_->addWidget(searchPanel_);
  splitter_->addWidget(leftStack_);
  splitter_->addWidget(right);
  // When the window is resized the right side takes the difference and the list keeps its width.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({storedListWidth(), 100000});
  // The signal comes when the handle is moved, so the stored width is one the user chose.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = splitter_->sizes();
    if (!sizes.isEmpty() && sizes.first() > 0) QSettings().setValue(kListWidthKey, sizes.first());
  });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter_);

  // The stored setting is applied to the editor and the button before the toggled signal is
  // connected, so restoring it does not write it back.
  editor_->setSoftWrap(QSettings().value(kSoftWrapKey, false).toBool());
  wrapToggle_->setChecked(editor_->softWrap());
  connect(wrapToggle_, &QToolButton::toggled, this, [this](bool on) {
    editor_->setSoftWrap(on);
    QSettings().setValue(kSoftWrapKey, on);
  });

  statusTimer_->setSingleShot(true);
  connect(statusTimer_, &QTimer::timeout, this, [this] { setStatus(QString()); });
  copiedTimer_->setSingleShot(true);
  connect(copiedTimer_, &QTimer::timeout, this, [this] {
    copied_ = false;
    updateToolbar();
  });

  // The list is rebuilt at once from the names and the texts already read. Texts still missing are
  // then requested, and the list is rebuilt again when they arrive.
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_.setFilter(text.toStdString());
    rebuildList();
    readContentsForFilter();
  });
  // The filter also matches what the scripts say: the open one as the editor
  // holds it, the others as the project model reads them.
  model_.setContents([this](const std::string& file) -> const std::string* {
    // The open script is matched against the copy rebuildList() took just before asking for the
    // rows, not against the last text read for it. The pointer refers to a member, so its content
    // is replaced by the next rebuild.
    if (!loadedFile_.isEmpty() && file == loadedFile_.toStdString()) return &openFolded_;
    return texts_->folded(file);
  });
  // Texts that were dropped have to be read again for an active filter, or matches inside them
  // would be missing from the list.
  connect(texts_, &ScriptTexts::dropped, this, [this] { readContentsForFilter(); });
  connect(searchAllButton_, &QToolButton::clicked, this, [this] { openAllScriptsSearch(); });
  searchPanel_->setOpenText([this]() -> std::optional<std::pair<std::string, std::string>> {
    // While a script is loading the editor still holds the previous one's text or none. Giving
    // nothing then keeps the search from listing that text under the wrong name.
    if (loadedFile_.isEmpty() || loadedFile_ != selected_) return std::nullopt;
    return std::make_pair(loadedFile_.toStdString(), editor_->text().toStdString());
  });
  connect(searchPanel_, &ScriptSearchPanel::hitChosen, this, &ScriptEditorView::openAt);
  connect(searchPanel_, &ScriptSearchPanel::closeRequested, this, &ScriptEditorView::closeAllScriptsSearch);
  installFindShortcuts();
  connect(separatorToggle_, &QToolButton::clicked, this, [this] {
    model_.setHideSeparators(!model_.hideSeparators());
    rebuildList();
  });
  // Opening a row rebuilds the list and so deletes the item that was clicked, which is why only
  // list_ is used after the call.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    onRowActivated(item);
    list_->setFocus(Qt::MouseFocusReason);
  });
  // Keyboard moves select like a click does.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    // rebuildList() clears the list and sets the current row itself, which raises this signal too;
    // rebuilding_ keeps that from opening scripts. The focus test leaves out other changes made by
    // code while the user is working elsewhere.
    if (!rebuilding_ && item && list_->hasFocus()) onRowActivated(item);
  });
  connect(copyButton_, &QPushButton::clicked, this, [this] {
    QApplication::clipboard()->setText(editor_->text());
    copied_ = true;
    copiedTimer_->start(kCopiedMs);
    updateToolbar();
  });
  // Every keystroke is held in the project model, so the edit survives a
  // switch to another script or section and Save writes it with the rest.
  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    // showing_ is set while load() replaces the text, and loadedFile_ is empty during a read.
    // Without these tests, text put in by the view would be recorded as an edit, possibly under
    // another script's name.
    if (!showing_ && !loadedFile_.isEmpty() && loadedFile_ == selected_ && documents_)
      (void)documents_->setText(scriptPath(loadedFile_), editor_->text().toStdString());
    updateDirty();
  });
  // The view also works without a project model: nothing is then reported as modified, and load()
  // shows its read error.
  if (documents_) {
    connect(documents_, &ProjectModel::modifiedChanged, this, [this] {
      updateDirty();
      refreshUnsavedMarks();
    });
    connect(documents_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
      // The open script was read again (Revert File, Unpack Changes) or its edits discarded.
      if (!loadedFile_.isEmpty() && files.contains(QString::fromStdString(scriptPath(loadedFile_)))) {
        const std::string* held = documents_->heldText(scriptPath(loadedFile_));
        // An announcement that leaves the held text equal to the editor's needs no reload, which
        // spares the cursor and the undo history.
        if (!held || QString::fromStdString(*held) != editor_->text()) {
          // The kept document belongs to the old text, so it goes along with its undo steps.
          // loadedFile_ is cleared before load(), because load() would otherwise put the editor's
          // current document straight back into editorDocs_. The name is copied first since the
          // member it comes from is emptied.
          editorDocs_.remove(loadedFile_);
          const QString file = loadedFile_;
          loadedFile_.clear();
          selected_.clear();
          load(file);
        }
      }
    });
  }
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = list_->itemAt(at);
    if (!item) return;
    QMenu* menu = makeContextMenu(item->data(FileRole).toString());
    // A menu is built for each request and has the view as its parent, so without this attribute
    // closed menus would pile up until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(at));
  });

  // eventFilter() uses the first for the Down key and the clear button's place, the second for the
  // save key.
  filter_->installEventFilter(this);
  editor_->installEventFilter(this);
  // Nothing is loaded yet, so typed text would belong to no script; load() lifts this once a text
  // has arrived.
  editor_->setReadOnly(true);

  // The theme switches at once: restyle the editor with it.
  connect(&Theme::instance(), &Theme::changed, this, [this] {
    applyEditorTheme();
    rebuildList();
    updateToolbar();
  });
  connect(&Localisation::instance(), &Localisation::languageChanged, this, [this] { retranslate(); });

  retranslate();
  applyEditorTheme();
  rebuildList();
}

ScriptEditorView::~ScriptEditorView() = default;

QString ScriptEditorView::emptyListText() const {
  // isHidden() tells whether the label itself was hidden. isVisible() would also be false whenever
  // the window is not on screen, and the text would then be reported as missing.
  return emptyLabel_->isHidden() ? QString() : emptyLabel_->text();
}

QStringList ScriptEditorView::rowBadges() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->data(BadgeRole).toString();
  return out;
}

QString ScriptEditorView::editorText() const {
  return editor_->text();
}

// Replaces the text as if it had been typed: unlike load(), it does not set showing_, so a change
// reported by the editor reaches the project model as an edit. The read-only state is lifted for
// the replacement and then put back as it was.
void ScriptEditorView::setEditorText(const QString& text) {
  const bool readOnly = editor_->isReadOnly();
  editor_->setReadOnly(false);
  editor_->setDocumentText(text);
  editor_->setReadOnly(readOnly);
}

void ScriptEditorView::showText(const QString& text, bool editable) {
  // A read-only editor refuses even programmatic changes: lift it while replacing.
  editor_->setReadOnly(false);
  editor_->setDocumentText(text);
  editor_->setReadOnly(!editable);
}

// The flag is the project model's, not the editor's. While a script is loading loadedFile_ is
// empty, so the answer is false until its text is in place.
bool ScriptEditorView::isDirty() const {
  return documents_ && !loadedFile_.isEmpty() && documents_->modified(scriptPath(loadedFile_));
}

bool ScriptEditorView::isUnsaved(const QString& filename) const {
  return documents_ && documents_->modified(scriptPath(filename));
}

// The revert action only emits revertRequested; the reverting is left to whoever listens. Whether
// it is enabled is decided when the menu is built, so a menu should be made afresh for each use.
// The caller sees to its deletion.
QMenu* ScriptEditorView::makeContextMenu(const QString& filename) {
  auto* menu = new QMenu(this);
  QAction* revert = menu->addAction(ui::tr("revertFile.action"));
  revert->setObjectName(QStringLiteral("revertFileAction"));
  revert->setEnabled(isUnsaved(filename));
  connect(revert, &QAction::triggered, this, [this, filename] { Q_EMIT revertRequested(filename); });
  return menu;
}

// Changes the marks on the existing rows instead of rebuilding the list, so the current row and
// the scroll position stay while the user types. It repaints only when a mark really changed.
void ScriptEditorView::refreshUnsavedMarks() {
  bool changed = false;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const bool unsaved = isUnsaved(item->data(FileRole).toString());
    if (item->data(UnsavedRole).toBool() != unsaved) {
      item->setData(UnsavedRole, unsaved);
      changed = true;
    }
  }
  if (changed) list_->viewport()->update();
}

// Takes a new set of scripts. For another project the selection, the kept editor documents and
// reads on their way are dropped; for the same path they stay, and the open script remains open as
// long as it is still listed. Otherwise the script last selected in this project is opened if the
// list has it, else the model's default.
void ScriptEditorView::setProject(const QString& projectPath, std::vector<ScriptEntry> scripts) {
  if (projectPath != projectPath_) {
    projectPath_ = projectPath;
    selected_.clear();
    // Cleared before the editor is emptied below: with a name still here, the emptying would count
    // as an edit and blank that script's held text.
    loadedFile_.clear();
    editorDocs_.clear();
    ++loadToken_;  // reads for the old project are ignored
    showText(QString(), false);
    setStatus(QString());
  }
  model_.setEntries(std::move(scripts));
  if (selected_.isEmpty() || !model_.contains(selected_.toStdString())) {
    std::optional<std::string> first;
    if (const QString last = rememberedSelection().value(projectPath_);
        !last.isEmpty() && model_.contains(last.toStdString()))
      first = last.toStdString();
    else
      first = model_.defaultSelection();
    selected_.clear();
    if (first) load(QString::fromStdString(*first));
  }
  // load() rebuilds the list itself, but it does not run when the selection survives or there is
  // nothing to open, and the new entries must be shown then too.
  rebuildList();
  updateDirty();
}

// Recreates every row from the list model. Pointers to earlier items are invalid afterwards, and
// rebuilding_ must stay set throughout so that clearing and selecting rows does not open scripts.
void ScriptEditorView::rebuildList() {
  rebuilding_ = true;
  list_->clear();
  // Has to be set before visibleRows() runs, because the contents callback hands it out during
  // matching. Folding the whole text is skipped when no filter could use it. Typing does not
  // refresh it; the next rebuild does.
  openFolded_ = model_.filter().empty() || loadedFile_.isEmpty()
                    ? std::string()
                    : scripts::foldAscii(editor_->text().toStdString());
  // A script keeps its number while the filter narrows the list: the number is
  // its place in the list as it reads without a filter.
  ScriptListModel unfiltered = model_;
  // The copy keeps the entries and the separator setting and loses only the filter, so entry
  // indexes mean the same in both. A script numbered 7 in the full list keeps "#7" even when the
  // filter leaves it as the first row.
  unfiltered.setFilter(std::string());
  QHash<size_t, int> numbers;
  for (const ScriptRow& row : unfiltered.visibleRows()) numbers.insert(row.entry, row.number);
  const auto rows = model_.visibleRows();
  for (const ScriptRow& row : rows) {
    const ScriptEntry& entry = model_.entries()[row.entry];
    auto* item = new QListWidgetItem(QString::fromStdString(row.label));
    item->setData(SeparatorRole, row.separator);
    item->setData(BadgeRole, row.separator ? ui::tr("scripts.separatorBadge")
                                           : QStringLiteral("#%1").arg(numbers.value(row.entry, row.number)));
    item->setData(FileRole, QString::fromStdString(entry.filename));
    item->setData(UnsavedRole, isUnsaved(QString::fromStdString(entry.filename)));
    item->setToolTip(QString::fromStdString(entry.filename));
    list_->addItem(item);
    // When the filter leaves out the selected script no row becomes current, yet the script stays
    // open in the editor.
    if (QString::fromStdString(entry.filename) == selected_) list_->setCurrentItem(item);
  }
  if (QListWidgetItem* current = list_->currentItem()) list_->scrollToItem(current);
  // The notice is tied to a filter: a project without scripts shows an empty list and no message.
  const bool noneMatch = rows.empty() && !model_.filter().empty();
  emptyLabel_->setText(noneMatch ? ui::tr("scripts.noMatch") : QString());
  emptyLabel_->setVisible(noneMatch);
  list_->setVisible(!noneMatch);

  const size_t separators = model_.separatorCount();
  separatorToggle_->setVisible(separators > 0);
  // Icon and tooltip describe what a click will do, not the present state: with separators hidden,
  // the button offers to show them and says how many there are.
  if (model_.hideSeparators()) {
    separatorToggle_->setIcon(ui::icon("visibility"));
    separatorToggle_->setToolTip(
        ui::tr("scripts.showSeparators", {{"count", static_cast<qulonglong>(separators)}}));
  } else {
    separatorToggle_->setIcon(ui::icon("visibility_off"));
    separatorToggle_->setToolTip(ui::tr("scripts.hideSeparators"));
  }
  rebuilding_ = false;
}

void ScriptEditorView::onRowActivated(QListWidgetItem* item) {
  // The file name is copied out of the item before the call, so it outlasts the list rebuild that
  // deletes the item.
  selectScript(item->data(FileRole).toString());
}

void ScriptEditorView::selectScript(const QString& filename) {
  // Choosing the script already selected neither reads it again nor disturbs its cursor, and a
  // read still on its way for it carries on.
  if (filename == selected_) return;
  // The edit stays in the model and its undo history with this view: nothing is written.
  load(filename);
}

// Switches the editor to a script in two steps. The first keeps the old document, marks the new
// selection and shows the loading notice; the second runs when the project model answers with the
// text. In between loadedFile_ is empty, so typing, the modified flag and the search's open text
// all take the editor as holding no script.
void ScriptEditorView::load(const QString& filename) {
  if (pendingGoto_ && pendingGoto_->file != filename) pendingGoto_.reset();  // the user went elsewhere
  if (!loadedFile_.isEmpty()) {
    // The script left keeps its editor document, undo history and all.
    editorDocs_.insert(loadedFile_, editor_->document());
  }
  selected_ = filename;
  if (!projectPath_.isEmpty()) rememberedSelection().insert(projectPath_, filename);
  loadedFile_.clear();
  loading_ = true;
  setStatus(QString());
  editor_->setReadOnly(true);
  editorStack_->setCurrentIndex(1);
  rebuildList();
  updateToolbar();

  // Each load takes a new number and only the newest answer is used. If A is requested as 5 and B
  // as 6 before A arrives, A's answer finds 5 against 6 and is dropped.
  const int token = ++loadToken_;
  auto shown = [this, guard = QPointer<ScriptEditorView>(this), token, filename](Result<std::string> result) {
    // The guard is tested first because loadToken_ belongs to the view and must not be read once
    // the view is gone.
    if (!guard || token != loadToken_) return;  // the selection moved on
    loading_ = false;
    if (!result) {
      // Never leave another script's text under this name.
      showing_ = true;
      // A fresh document is set before emptying the editor. The current one may be the document
      // just kept in editorDocs_ for the previous script, and clearing it would wipe that script's
      // text and undo history. loadedFile_ stays empty here, so the blank text is never taken for
      // the script's content.
      editor_->setDocument(QsciDocument());
      showText(QString(), false);
      showing_ = false;
      editorStack_->setCurrentIndex(0);
      minimap_->refresh();
      setStatus(ui::tr("scripts.readFailed", {{"error", QString::fromStdString(result.error())}}));
      updateDirty();
      return;
    }
    const QString text = QString::fromStdString(*result);
    showing_ = true;
    // A kept document brings back the undo history, but the project model's text decides: it is
    // used only if both texts are equal. If the script changed in the meantime, a new document is
    // filled from the model's text.
    auto kept = editorDocs_.find(filename);
    if (kept != editorDocs_.end()) {
      editor_->setDocument(*kept);
      editor_->refreshLexer();
    }
    if (kept == editorDocs_.end() || editor_->text() != text) {
      editor_->setDocument(QsciDocument());
      editor_->refreshLexer();
      showText(text, true);
      // Filling the document is itself an undoable step; without this the first undo would leave
      // the script blank.
      editor_->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    }
    editor_->setReadOnly(false);
    showing_ = false;
    // Set only now that the editor holds this script's text; from here on changes are recorded
    // under this name.
    loadedFile_ = filename;
    if (kept == editorDocs_.end()) editor_->setCursorPosition(0, 0);
    editorStack_->setCurrentIndex(0);
    minimap_->refresh();
    findBar_->textReplaced();
    if (pendingGoto_ && pendingGoto_->file == filename) {
      // Copied before the reset, since the target is still needed for the jump. The jump has to
      // wait until the text is in place, because its positions refer to that text.
      const PendingGoto target = *pendingGoto_;
      pendingGoto_.reset();
      goTo(target.line, target.start, target.end);
    }
    updateDirty();
    updateToolbar();
  };
  if (documents_)
    documents_->openText(scriptPath(filename), shown);
  else
    shown(fail("no project"));
  updateDirty();
}

void ScriptEditorView::save(std::function<void(bool ok)> done) {
  // The text is in the model already; the shell writes every modified file.
  if (done) done(true);
}

// Puts the text into the project model and writes that one file at once, modified or not. When no
// script is loaded there is nothing to write and done hears true. done may be empty, hence the
// test before each call.
void ScriptEditorView::saveText(const QString& text, std::function<void(bool ok)> done) {
  if (selected_.isEmpty() || loadedFile_ != selected_ || !documents_) {
    if (done) done(true);
    return;
  }
  const QString file = selected_;
  (void)documents_->setText(scriptPath(file), text.toStdString());
  // The project model writes the text it holds, so setText() has to come before this call.
  documents_->save(scriptPath(file),
                   [this, guard = QPointer<ScriptEditorView>(this), done](std::optional<QString> error) {
                     // The write can finish after the view has been destroyed. The caller still
                     // hears the result, but no member may be touched.
                     if (!guard) {
                       if (done) done(!error);
                       return;
                     }
                     if (error) {
                       lastError_ = *error;
                       // No clearing time is given, so the failure stays on the toolbar until
                       // another status replaces it, while the success message goes after 2.5
                       // seconds.
                       setStatus(ui::tr("scripts.saveFailed", {{"error", *error}}));
                       Q_EMIT saveFailed(*error);
                       if (done) done(false);
                       return;
                     }
                     lastError_.clear();
                     setStatus(ui::tr("scripts.saved"), kSavedMs);
                     updateDirty();
                     if (done) done(true);
                   });
}

// Shows a status until it is replaced, or for clearAfterMs when that is above zero.
void ScriptEditorView::setStatus(const QString& text, int clearAfterMs) {
  status_ = text;
  // Stops the previous message's countdown. Otherwise an error set one second after a "saved"
  // message would vanish 1.5 seconds later, when the older timer ran out.
  statusTimer_->stop();
  if (clearAfterMs > 0) statusTimer_->start(clearAfterMs);
  updateToolbar();
}

// Compares with the last reported state so that dirtyChanged is emitted only on a real change,
// although this runs after every keystroke. The toolbar is refreshed either way.
void ScriptEditorView::updateDirty() {
  const bool dirty = isDirty();
  if (dirty != wasDirty_) {
    wasDirty_ = dirty;
    Q_EMIT dirtyChanged(dirty);
  }
  updateToolbar();
}

// Sets every text, icon and visibility from the current state rather than adjusting single ones,
// so it can be called after any change, a new language or theme included.
void ScriptEditorView::updateToolbar() {
  const QString name = selected_.isEmpty() ? QString() : QStringLiteral("  /  ") + selected_;
  // The title is rich text, so both parts are escaped; a file name containing "<" would otherwise
  // be read as markup.
  title_->setText(
      QStringLiteral("<b>%1</b>%2").arg(ui::tr("scripts.title").toHtmlEscaped(), name.toHtmlEscaped()));
  modifiedBadge_->setText(ui::tr("scripts.modifiedBadge"));
  modifiedBadge_->setVisible(isDirty());
  statusLabel_->setText(status_);
  statusLabel_->setVisible(!status_.isEmpty());
  copyButton_->setText(copied_ ? ui::tr("scripts.copied") : ui::tr("scripts.copy"));
  copyButton_->setToolTip(ui::tr("scripts.copyTooltip"));
  copyButton_->setIcon(ui::icon("content_copy"));
  copyButton_->setEnabled(!selected_.isEmpty());
  wrapToggle_->setIcon(ui::icon("wrap_text"));
  wrapToggle_->setToolTip(ui::tr("scripts.wrapTooltip"));
  searchAllButton_->setIcon(ui::icon("search"));
  searchAllButton_->setToolTip(ui::tr("scriptSearch.searchAllTooltip"));
  loadingLabel_->setText(ui::tr("scripts.loading"));
}

void ScriptEditorView::retranslate() {
  filter_->setPlaceholderText(ui::tr("scripts.filterPlaceholder"));
  findBar_->retranslate();
  searchPanel_->retranslate();
  // The rows hold translated text of their own, such as the separator badge and the toggle's
  // tooltip, so they are made again.
  rebuildList();
  updateToolbar();
}

void ScriptEditorView::applyEditorTheme() {
  const ThemeColors& colors = Theme::instance().colors();
  editor_->applyColors(colors);
  minimap_->refresh();
  modifiedBadge_->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 9px;"
                                               " padding: 1px 8px; }")
                                    .arg(colors.warning.name()));
}

void ScriptEditorView::changeEvent(QEvent* event) {
  SectionView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    rebuildList();  // icons are drawn in the palette's text colour
    updateToolbar();
  }
}

void ScriptEditorView::installFindShortcuts() {
  // Ctrl and Cmd (Meta) both, on every platform; they win over the window's
  // own Ctrl/Cmd+F while focus is anywhere in this view.
  auto bind = [this](QKeyCombination key, auto slot) {
    // One binding becomes two shortcuts: F gives Ctrl+F and Meta+F, and Shift+F gives Ctrl+Shift+F
    // and Meta+Shift+F.
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier}) {
      auto* shortcut = new QShortcut(QKeySequence(key.keyboardModifiers() | mod | key.key()), this);
      shortcut->setContext(Qt::WidgetWithChildrenShortcut);
      connect(shortcut, &QShortcut::activated, this, slot);
    }
  };
  bind(QKeyCombination(Qt::Key_F), [this] { findBar_->openFind(); });
  bind(QKeyCombination(Qt::Key_H), [this] { findBar_->openReplace(); });
  bind(QKeyCombination(Qt::ShiftModifier, Qt::Key_F), [this] { openAllScriptsSearch(); });
  for (auto [key, next] : {std::pair{QKeySequence(Qt::Key_F3), true},
                           std::pair{QKeySequence(Qt::ShiftModifier | Qt::Key_F3), false}}) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, next] {
      // With the bar hidden, F3 and Shift+F3 open it instead of searching, so the user sees what
      // is being looked for.
      if (findBar_->isHidden()) return findBar_->openFind();
      next ? findBar_->findNext() : findBar_->findPrevious();
    });
  }
}

// The files worth searching: every entry with content, whatever the filter or the separator toggle
// hides from the list at the moment.
std::vector<std::string> ScriptEditorView::scriptFiles() const {
  std::vector<std::string> out;
  for (const ScriptEntry& e : model_.entries())
    if (!e.isEmpty) out.push_back(e.filename);
  return out;
}

// Asks for the scripts' texts only while a filter needs them. When they are there the list is
// rebuilt with the filter as it stands then, which may differ from the one that started the read;
// if it has been cleared, nothing is done.
void ScriptEditorView::readContentsForFilter() {
  if (model_.filter().empty() || projectPath_.isEmpty()) return;
  QPointer<ScriptEditorView> self(this);
  texts_->ensure(scriptFiles(), [self] {
    if (self && !self->model_.filter().empty()) self->rebuildList();
  });
}

bool ScriptEditorView::searchPanelShown() const {
  return leftStack_->currentWidget() == searchPanel_;
}

// Opens the search in place of the list and hands it the current script files each time, so it
// follows changes to the project. A given query wins over the editor's selection, and a selection
// spanning lines leaves the seed empty.
void ScriptEditorView::openAllScriptsSearch(const QString& query) {
  searchPanel_->setScripts(scriptFiles());
  leftStack_->setCurrentWidget(searchPanel_);
  // A selection within one line is what the user means to search for.
  QString seed = query;
  if (seed.isEmpty() && editor_->hasFocus() && editor_->hasSelectedText() &&
      !editor_->selectedText().contains(QLatin1Char('\n')))
    seed = editor_->selectedText();
  searchPanel_->activate(seed);
}

void ScriptEditorView::closeAllScriptsSearch() {
  leftStack_->setCurrentIndex(0);
  list_->setFocus(Qt::OtherFocusReason);
}

// Jumps at once if the script is already in the editor, else leaves the target for load() to pick
// up. The target must be stored before selectScript(), since the read may use it. If the script is
// selected but still loading, selectScript() does nothing and the read under way performs the
// jump.
void ScriptEditorView::openAt(const QString& filename, int line, qsizetype start, qsizetype end) {
  if (filename == selected_ && loadedFile_ == selected_ && !loading_) return goTo(line, start, end);
  pendingGoto_ = PendingGoto{filename, line, start, end};
  selectScript(filename);
}

void ScriptEditorView::goTo(int line, qsizetype start, qsizetype end) {
  const long length = editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const int lineIndex = std::clamp(line - 1, 0, std::max(0, editor_->lines() - 1));
  const long lineStart =
      editor_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lineIndex));
  const long lineEnd = editor_->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                              static_cast<unsigned long>(lineIndex));
  // The hit's bytes when they are still on that line; else the line itself.
  const bool there =
      start >= lineStart && end <= std::max(lineEnd, lineStart) && end <= length && start < end;
  // If the text has changed since the search, the hit may no longer fit. On a line covering 100 to
  // 120, a hit from 105 to 110 is selected, while one from 115 to 125 runs past the end and only
  // puts the caret at 100.
  const long from = there ? static_cast<long>(start) : lineStart;
  const long to = there ? static_cast<long>(end) : lineStart;
  // Unfolds the line first if it is hidden in a fold, so the selection made next can be seen.
  editor_->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY,
                         static_cast<unsigned long>(lineIndex));
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from), to);
  // The line in the upper third of the view, not at its very edge.
  editor_->scrollToDocLine(std::max(0, lineIndex - editor_->visibleDocLineCount() / 3));
  editor_->setFocus(Qt::OtherFocusReason);
}

bool ScriptEditorView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    // Ctrl/Cmd+S inside the editor saves the editor's text straight away, even
    // when nothing looks dirty, and wins over the window's own Save shortcut.
    if (event->type() == QEvent::ShortcutOverride && isSaveKey(static_cast<QKeyEvent*>(event))) {
      // Accepting the override makes Qt deliver the key to the editor as an ordinary key press,
      // handled below, instead of triggering a shortcut.
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress && isSaveKey(static_cast<QKeyEvent*>(event))) {
      saveText(editor_->text(), {});
      // Save writes every modified file, wherever it is pressed.
      Q_EMIT saveAllRequested();
      return true;
    }
  }
  if (watched == filter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // Under the style sheet's padding Qt places the clear button against the
    // field's bottom edge; once it has placed it, centre it inside the field.
    QTimer::singleShot(0, this, [this] {
      for (QToolButton* button : filter_->findChildren<QToolButton*>()) {
        // In a field 32 high the button is at most 28 high and then sits at 2; one of 20 keeps its
        // height and sits at 6.
        button->resize(button->width(), std::min(button->height(), filter_->height() - 4));
        button->move(button->x(), (filter_->height() - button->height()) / 2);
      }
    });
  }
  if (watched == filter_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && list_->count() > 0) {
      // Down in the filter box moves into the list and opens the current row (or the first).
      list_->setFocus(Qt::OtherFocusReason);
      QListWidgetItem* item = list_->currentItem() ? list_->currentItem() : list_->item(0);
      list_->setCurrentItem(item);
      onRowActivated(item);
      return true;
    }
  }
  return SectionView::eventFilter(watched, event);
}

}  // namespace tavrel::ui
