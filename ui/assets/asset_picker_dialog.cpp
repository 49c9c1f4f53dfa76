/*
 * Lists the files of the requested folders, filters them, previews the selected one and reports
 * the choice. The working selection is name_ with frame_, volume_ and pitch_; a row change goes
 * through selectRow() to showSelection(), which fills the preview pane and the footer, and
 * confirm() sends the result. rows_ holds indexes into the entries of list_, so rows_ must be
 * rebuilt and the model reset whenever list_ is replaced. Listing and reading are asynchronous,
 * and listGeneration_ and previewGeneration_ let late answers be recognised and dropped. build()
 * has to run before reset(), which writes to the widgets.
 */
#include "ui/assets/asset_picker_dialog.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/assets/audio_preview.h"
#include "ui/assets/model/asset_lookup.h"
#include "ui/assets/preview_views.h"
#include "ui/assets/project_assets.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_spinner.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using assets::AssetEntry;
using assets::PickerRow;

// Folders named by the caller replace those of the type; the two are not merged.
QStringList AssetRequest::effectiveFolders() const {
  if (!folders.isEmpty()) return folders;
  QStringList out;
  for (const std::string& f : assets::foldersForType(type.toStdString())) out << QString::fromStdString(f);
  return out;
}

// Passes the caller's own folders, possibly none, and not the effective ones, so the type and an
// explicit folder list together decide the kind.
bool AssetRequest::isAudio() const {
  std::vector<std::string> f;
  for (const QString& s : folders) f.push_back(s.toStdString());
  return assets::kindOf(type.toStdString(), f) == assets::AssetKind::Audio;
}

// Only 4, 6 and 8 have labels of their own; any other number, 2 and 0 included, reads as down.
QString directionLabel(int direction) {
  switch (direction) {
    case 4:
      return ui::tr("assetPicker.directionLeft");
    case 6:
      return ui::tr("assetPicker.directionRight");
    case 8:
      return ui::tr("assetPicker.directionUp");
    default:
      return ui::tr("assetPicker.directionDown");
  }
}

// Any number other than 0 and 2 reads as the center pattern.
QString patternLabel(int pattern) {
  if (pattern == 0) return ui::tr("assetPicker.patternLeft");
  if (pattern == 2) return ui::tr("assetPicker.patternRight");
  return ui::tr("assetPicker.patternCenter");
}

namespace {

constexpr int kRowHeight = 32;

// The Preview/Stop button drawn at the right end of an audio row.
QRect previewButtonRect(const QRect& row) {
  // Both painting and hit testing use this rectangle, so the drawn button and the clickable area
  // agree. For a row 300 wide and 32 high at the origin, right() is 299, which gives x 223, y 5,
  // width 70 and height 22.
  return QRect(row.right() - 76, row.top() + 5, 70, row.height() - 10);
}

}  // namespace

// The rows of the list as a model, so a filter keystroke over thousands of
// files only swaps a vector.
class PickerRowsModel : public QAbstractListModel {
 public:
  enum Role { KindRole = Qt::UserRole + 1, MissingRole, TagsRole, PreviewRole, PlayingRole };

  // Holds no rows itself but reads those of the dialog on each call, so the dialog must call
  // reset() after every change to them.
  PickerRowsModel(AssetPickerDialog* dialog, bool audio)
      : QAbstractListModel(dialog), dialog_(dialog), audio_(audio) {}

  // The dialog has already swapped its rows by now, so nothing stands between the two calls. The
  // view loses its current row without a currentChanged signal, and the caller has to set it
  // again.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Repaints the rows while keeping the current one, which a reset would lose. An empty list is
  // skipped because it has no last row to name.
  void rowsChanged() {
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
  }

  // The list is flat, so a row reports no children.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(dialog_->rows().size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PickerRow& row = dialog_->rows()[static_cast<size_t>(index.row())];
    // Stays null for the "none" and custom rows, which is why the roles below test it first.
    const AssetEntry* entry =
        row.kind == PickerRow::Kind::Entry ? &dialog_->list().entries()[row.entry] : nullptr;
    switch (role) {
      case Qt::DisplayRole:
        if (row.kind == PickerRow::Kind::None) return ui::tr("assetPicker.none");
        if (row.kind == PickerRow::Kind::Custom)
          return ui::tr("assetPicker.useCustomName", {{"name", QString::fromStdString(row.customName)}});
        // The two kinds without an entry have returned above, so entry is set here.
        return QString::fromStdString(entry->name);
      case KindRole:
        return static_cast<int>(row.kind);
      case MissingRole:
        return entry && entry->missing;
      case TagsRole: {
        QStringList tags;
        if (entry)
          for (const std::string& e : entry->extensions) tags << QString::fromStdString(e);
        return tags;
      }
      case PreviewRole:
        // Decides both whether the button is drawn and whether a click on its place counts as a
        // press of it.
        return audio_ && entry && !entry->missing;
      case PlayingRole:
        // Compared by path, so only the row whose file is sounding shows Stop.
        return entry && dialog_->audio()->isPlaying() &&
               dialog_->audio()->playingPath() == QString::fromStdString(entry->primaryPath);
      case Qt::AccessibleTextRole:
        return data(index, Qt::DisplayRole);
      default:
        return {};
    }
  }

 private:
  AssetPickerDialog* dialog_;
  bool audio_;
};

namespace {

class PickerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The height must stay the same for every row, because the view is told that all items are of
  // uniform size.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ThemeColors& c = Theme::instance().colors();
    // The view uses one painter for many rows; the matching restore keeps pens and fonts from
    // leaking into the next row.
    p->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected) {
      p->fillRect(r, c.accentSoft);
    } else if (option.state & QStyle::State_MouseOver) {
      p->fillRect(r, c.surfaceRaised);
    }
    const auto kind = static_cast<PickerRow::Kind>(index.data(PickerRowsModel::KindRole).toInt());
    QFont font = option.font;
    if (kind != PickerRow::Kind::Entry) font.setItalic(true);
    p->setFont(font);
    p->setPen(option.state & QStyle::State_Selected ? c.accentText : c.text);
    QRect text = r.adjusted(10, 0, -10, 0);
    const bool preview = index.data(PickerRowsModel::PreviewRole).toBool();
    // The text area stops 8 pixels before the button, so a long name cannot run under it.
    if (preview) text.setRight(previewButtonRect(r).left() - 8);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(font);
    // The name may take the full width of the text area, and the tags get only what it leaves. A
    // width below 2 is replaced by 1, so the call never gets zero or less.
    const QString elided = fm.elidedText(name, Qt::ElideMiddle, text.width() / 2 > 0 ? text.width() : 1);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, elided);
    int x = text.left() + fm.horizontalAdvance(elided) + 8;
    QFont small = option.font;
    small.setPixelSize(10);
    small.setBold(true);
    p->setFont(small);
    const QFontMetrics sm(small);
    // Tags are drawn from left to right until one does not fit; that one and those after it are
    // left out. A tag at x 100 whose text is 22 wide gets a badge 30 wide ending at 129, so the
    // next one starts at 134.
    for (const QString& tag : index.data(PickerRowsModel::TagsRole).toStringList()) {
      const QRect badge(x, r.center().y() - 8, sm.horizontalAdvance(tag) + 8, 16);
      if (badge.right() > text.right()) break;
      p->setPen(Qt::NoPen);
      p->setBrush(c.surfaceRaised);
      p->drawRoundedRect(badge, 3, 3);
      p->setPen(c.textMuted);
      p->drawText(badge, Qt::AlignCenter, tag);
      x = badge.right() + 5;
    }
    // The note takes the space after the last tag and is elided to it, with a width of at least 1.
    if (index.data(PickerRowsModel::MissingRole).toBool()) {
      p->setPen(c.danger);
      p->drawText(
          QRect(x + 4, r.top(), text.right() - x - 4, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
          sm.elidedText(ui::tr("assetPicker.missing"), Qt::ElideRight, std::max(1, text.right() - x - 4)));
    }
    if (preview) {
      const bool playing = index.data(PickerRowsModel::PlayingRole).toBool();
      const QRect b = previewButtonRect(r);
      p->setPen(c.border);
      p->setBrush(playing ? c.accent : c.surface);
      p->drawRoundedRect(b, 4, 4);
      p->setPen(playing ? c.onAccent : c.text);
      // The small bold font of the tags is still set here, so the button's text needs the row font
      // again.
      p->setFont(option.font);
      p->drawText(b, Qt::AlignCenter, playing ? ui::tr("assetPicker.stop") : ui::tr("assetPicker.preview"));
    }
    p->restore();
  }
};

QLabel* makeLabel(const QString& text, const char* role, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (role) l->setProperty("role", role);
  return l;
}

QPushButton* zoomButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("role", "ghost");
  // In a dialog a push button would otherwise answer Enter, which is meant for the filter and the
  // list.
  b->setAutoDefault(false);
  b->setCheckable(true);
  b->setFixedWidth(36);
  return b;
}

}  // namespace

// folders_ and audioType_ are worked out from request_, because the parameter has been moved from
// by then. Members are initialised in the order of their declaration, so request_ must stay
// declared before them.
AssetPickerDialog::AssetPickerDialog(ProjectModel* model, AssetRequest request, QWidget* parent)
    : ShellDialog(parent),
      model_(model),
      assets_(ProjectAssets::of(model)),
      request_(std::move(request)),
      folders_(request_.effectiveFolders()),
      audioType_(request_.isAudio()) {
  setObjectName(QStringLiteral("assetPickerDialog"));
  audio_ = new AudioPreview(this);
  connect(audio_, &AudioPreview::stopped, this, [this] { updatePlayButtons(); });
  build();
  reset();
}

AssetPickerDialog::~AssetPickerDialog() = default;

QString AssetPickerDialog::titleText() const {
  return title_->text();
}
QString AssetPickerDialog::subtitleText() const {
  return subtitle_->text();
}
// isHidden() tells an explicit hide from a window that is not on screen yet, so this works before
// the dialog is shown.
QString AssetPickerDialog::emptyText() const {
  return empty_->isHidden() ? QString() : empty_->text();
}
QString AssetPickerDialog::midiNote() const {
  return midiNote_->isHidden() ? QString() : midiNote_->text();
}
QString AssetPickerDialog::footerText() const {
  return ui::tr("assetPicker.selected") + " " + selectedValue_->text();
}

QString AssetPickerDialog::previewInfo() const {
  if (audioType_) return audioName_->text() + "\n" + audioPath_->text();
  if (request_.type == QLatin1String("character"))
    return sheetHeading_->text() + "\n" + sheetSize_->text() + "\n" + sheetStatus_->text();
  return imageName_->text() + "\n" + imageSize_->text();
}

// Creates the panes of all three kinds whatever the type, so reset() and setZoom() can use the
// sliders and both picture views without asking which pane is in use.
void AssetPickerDialog::build() {
  const ThemeColors& colors = Theme::instance().colors();
  resize(860, 600);
  setMinimumSize(640, 460);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 16);
  v->setSpacing(10);

  // Title from the caller, else from the type's catalogue name.
  QString title = request_.title;
  if (title.isEmpty()) {
    const QString key = QStringLiteral("assetPicker.types.") + request_.type;
    // Passed as the fallback text; getting it back means that the type has no name in the
    // catalogue, and a general title is used.
    const QString missing = QStringLiteral("\x01");
    const QString typeName = ui::tr(key.toUtf8().constData(), {}, missing);
    if (!request_.type.isEmpty() && typeName != missing)
      title = ui::tr("assetPicker.selectType", {{"type", typeName}});
    else
      title = audioType_ ? ui::tr("assetPicker.selectAudio") : ui::tr("assetPicker.selectGraphic");
  }
  setWindowTitle(title);
  title_ = makeLabel(title, "cardTitle", this);
  subtitle_ = makeLabel(QString(), "muted", this);
  v->addWidget(title_);
  v->addWidget(subtitle_);

  auto* body = new QHBoxLayout;
  body->setSpacing(14);
  v->addLayout(body, 1);

  // Left: filter, notes and the list.
  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* filterRow = new QHBoxLayout;
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("assetFilter"));
  filter_->setPlaceholderText(ui::tr("assetPicker.searchPlaceholder"));
  clearFilter_ = new QToolButton(this);
  clearFilter_->setIcon(icon(QStringLiteral("close")));
  clearFilter_->setToolTip(ui::tr("assetPicker.clearSearch"));
  clearFilter_->setProperty("role", "ghost");
  clearFilter_->hide();
  connect(clearFilter_, &QToolButton::clicked, this, [this] { filter_->clear(); });
  // Runs on each change of the text. reset() blocks this signal and therefore hides the clear
  // button itself.
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clearFilter_->setVisible(!text.isEmpty());
    applyFilter();
  });
  // Lets eventFilter() take Down, Page Down and Enter before the line edit sees them.
  filter_->installEventFilter(this);
  filterRow->addWidget(filter_, 1);
  filterRow->addWidget(clearFilter_);
  left->addLayout(filterRow);
  midiNote_ = makeLabel(ui::tr("assetPicker.midiNotSupported"), "notice", this);
  midiNote_->setWordWrap(true);
  midiNote_->hide();
  left->addWidget(midiNote_);
  auto* spinRow = new QHBoxLayout;
  spinner_ = new ShellSpinner(18, this);
  spinRow->addStretch(1);
  spinRow->addWidget(spinner_);
  spinRow->addStretch(1);
  left->addLayout(spinRow);
  rowsModel_ = new PickerRowsModel(this, audioType_);
  listView_ = new QListView(this);
  listView_->setObjectName(QStringLiteral("assetList"));
  listView_->setModel(rowsModel_);
  listView_->setItemDelegate(new PickerRowDelegate(listView_));
  // Spares the view from measuring each row of a long list; it holds because the delegate gives
  // every row the same height.
  listView_->setUniformItemSizes(true);
  // Without tracking, the view would not follow the pointer between clicks and the hover colour
  // would lag behind.
  listView_->setMouseTracking(true);
  listView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Mouse events of an item view go to its viewport, so the filter has to sit there and not on the
  // view.
  listView_->viewport()->installEventFilter(this);
  // Brings arrow keys in the list into selectRow(). That function sets the same row as current
  // again, which changes nothing, so the two do not call each other endlessly.
  connect(listView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) selectRow(current.row());
          });
  // Enter on a row arrives here; presses and double clicks with the left button are handled in
  // eventFilter().
  connect(listView_, &QListView::activated, this, [this](const QModelIndex& i) { chooseRow(i.row()); });
  left->addWidget(listView_, 1);
  empty_ = makeLabel(QString(), "muted", this);
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  left->addWidget(empty_);
  body->addLayout(left, 1);

  // Right: the preview pane of the type.
  panes_ = new QStackedWidget(this);
  panes_->setMinimumWidth(320);
  body->addWidget(panes_, 1);

  // Image pane.
  {
    auto* pane = new QWidget(panes_);
    auto* pv = new QVBoxLayout(pane);
    pv->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    imageName_ = makeLabel(QString(), "mono", pane);
    imageSize_ = makeLabel(QString(), "muted", pane);
    names->addWidget(imageName_);
    names->addWidget(imageSize_);
    head->addLayout(names, 1);
    zoom1_ = zoomButton(ui::tr("assetPicker.zoom1"), pane);
    zoom2_ = zoomButton(ui::tr("assetPicker.zoom2"), pane);
    // Both pairs of zoom buttons call setZoom(), which keeps the image pane and the character pane
    // in step.
    connect(zoom1_, &QPushButton::clicked, this, [this] { setZoom(1); });
    connect(zoom2_, &QPushButton::clicked, this, [this] { setZoom(2); });
    head->addWidget(zoom1_);
    head->addWidget(zoom2_);
    pv->addLayout(head);
    auto* scroll = new QScrollArea(pane);
    imageView_ = new CheckerImageView(scroll);
    scroll->setWidget(imageView_);
    scroll->setAlignment(Qt::AlignCenter);
    pv->addWidget(scroll, 1);
    imageEmpty_ = makeLabel(ui::tr("assetPicker.noAsset"), "muted", pane);
    imageEmpty_->setAlignment(Qt::AlignCenter);
    pv->addWidget(imageEmpty_);
    panes_->addWidget(pane);
  }
  // Character pane.
  {
    auto* pane = new QWidget(panes_);
    auto* pv = new QVBoxLayout(pane);
    pv->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    sheetHeading_ = makeLabel(QString(), "subtitle", pane);
    sheetSize_ = makeLabel(QString(), "muted", pane);
    names->addWidget(sheetHeading_);
    names->addWidget(sheetSize_);
    head->addLayout(names, 1);
    sheetZoom1_ = zoomButton(ui::tr("assetPicker.zoom1"), pane);
    sheetZoom2_ = zoomButton(ui::tr("assetPicker.zoom2"), pane);
    connect(sheetZoom1_, &QPushButton::clicked, this, [this] { setZoom(1); });
    connect(sheetZoom2_, &QPushButton::clicked, this, [this] { setZoom(2); });
    head->addWidget(sheetZoom1_);
    head->addWidget(sheetZoom2_);
    pv->addLayout(head);
    auto* scroll = new QScrollArea(pane);
    sheetView_ = new CharacterSheetView(scroll);
    scroll->setWidget(sheetView_);
    scroll->setAlignment(Qt::AlignCenter);
    // One click picks the frame under the pointer; a double click picks it and closes the dialog
    // with it.
    connect(sheetView_, &CharacterSheetView::cellClicked, this,
            [this](assets::Cell cell) { chooseFrameAtCell(cell, false); });
    connect(sheetView_, &CharacterSheetView::cellDoubleClicked, this,
            [this](assets::Cell cell) { chooseFrameAtCell(cell, true); });
    pv->addWidget(scroll, 1);
    sheetStatus_ = makeLabel(QString(), "muted", pane);
    sheetStatus_->setAlignment(Qt::AlignCenter);
    pv->addWidget(sheetStatus_);
    auto* under = new QHBoxLayout;
    frameView_ = new AnimatedFrameView(pane);
    under->addWidget(frameView_);
    auto* info = new QVBoxLayout;
    frameName_ = makeLabel(QString(), "mono", pane);
    auto* line = new QHBoxLayout;
    frameIndex_ = makeLabel(QString(), "badge", pane);
    frameDirection_ = makeLabel(QString(), nullptr, pane);
    framePattern_ = makeLabel(QString(), nullptr, pane);
    line->addWidget(frameIndex_);
    line->addWidget(frameDirection_);
    line->addWidget(framePattern_);
    line->addStretch(1);
    info->addWidget(frameName_);
    info->addLayout(line);
    under->addLayout(info, 1);
    pv->addLayout(under);
    pv->addWidget(makeLabel(ui::tr("assetPicker.frameHint"), "muted", pane));
    panes_->addWidget(pane);
  }
  // Audio pane.
  {
    auto* pane = new QWidget(panes_);
    auto* pv = new QVBoxLayout(pane);
    pv->setContentsMargins(12, 12, 12, 12);
    pv->setSpacing(8);
    auto* symbol = new QLabel(pane);
    symbol->setPixmap(iconPixmap(QStringLiteral("music_note"), 64, colors.accent, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    pv->addWidget(symbol);
    audioName_ = makeLabel(QString(), "heading", pane);
    audioName_->setAlignment(Qt::AlignCenter);
    audioPath_ = makeLabel(QString(), "muted", pane);
    audioPath_->setAlignment(Qt::AlignCenter);
    pv->addWidget(audioName_);
    pv->addWidget(audioPath_);
    audioPlay_ = new QPushButton(ui::tr("assetPicker.preview"), pane);
    audioPlay_->setAutoDefault(false);
    // The entry is looked up at the time of the click, since a pointer kept from an earlier list
    // would dangle once the list is replaced.
    connect(audioPlay_, &QPushButton::clicked, this, [this] {
      if (const AssetEntry* e = selectedEntry()) playEntry(*e);
    });
    pv->addWidget(audioPlay_, 0, Qt::AlignCenter);
    // Takes the two members by reference and fills them, so they are ready for the connections
    // made below.
    auto slider = [&](const QString& label, int min, int max, QSlider*& s, QLabel*& value) {
      auto* row = new QHBoxLayout;
      row->addWidget(makeLabel(label, nullptr, pane));
      s = new QSlider(Qt::Horizontal, pane);
      s->setRange(min, max);
      row->addWidget(s, 1);
      value = makeLabel(QString(), "mono", pane);
      value->setMinimumWidth(44);
      row->addWidget(value);
      pv->addLayout(row);
    };
    slider(ui::tr("assetPicker.volume"), 0, 100, volumeSlider_, volumeValue_);
    slider(ui::tr("assetPicker.pitch"), 50, 150, pitchSlider_, pitchValue_);
    // Stores the value for the result and also passes it to the player, so a sound already playing
    // follows the slider.
    connect(volumeSlider_, &QSlider::valueChanged, this, [this](int v) {
      volume_ = v;
      volumeValue_->setText(ui::tr("assetPicker.percent", {{"value", v}}));
      audio_->setVolume(v);
    });
    connect(pitchSlider_, &QSlider::valueChanged, this, [this](int v) {
      pitch_ = v;
      pitchValue_->setText(ui::tr("assetPicker.percent", {{"value", v}}));
      audio_->setPitch(v);
    });
    pv->addStretch(1);
    panes_->addWidget(pane);
  }
  // The numbers follow the order in which the panes were added: image 0, character 1, audio 2.
  // Adding a pane in between means changing them here.
  panes_->setCurrentIndex(audioType_ ? 2 : request_.type == QLatin1String("character") ? 1 : 0);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->addWidget(makeLabel(ui::tr("assetPicker.selected"), "muted", this));
  selectedValue_ = makeLabel(QString(), "mono", this);
  footer->addWidget(selectedValue_, 1);
  auto* cancel = new QPushButton(ui::tr("assetPicker.cancel"), this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  selectButton_ = new QPushButton(ui::tr("assetPicker.select"), this);
  selectButton_->setProperty("role", "primary");
  selectButton_->setAutoDefault(false);
  connect(selectButton_, &QPushButton::clicked, this, [this] { confirm(); });
  footer->addWidget(cancel);
  footer->addWidget(selectButton_);
  v->addLayout(footer);
}

// Judged by the working name and not by the one in the request, so the answer can change with each
// selected row.
bool AssetPickerDialog::singleSheet() const {
  return assets::isSingleCharacterSheet(name_.toStdString(), request_.engine);
}

// Puts the working selection back to the request and lists the folders anew. The name is set
// before singleSheet() is asked, because that function reads it.
void AssetPickerDialog::reset() {
  audio_->stop();
  name_ = request_.value;
  volume_ = request_.volume;
  pitch_ = request_.pitch;
  frame_ = {request_.characterIndex, request_.direction, request_.pattern};
  if (request_.type == QLatin1String("character"))
    frame_.index = assets::keptCharacterIndex(frame_.index, singleSheet());
  // The slider holds a value within its range, and its slot writes the held value back: in a new
  // dialog a requested volume of 120 becomes 100 in volume_.
  volumeSlider_->setValue(volume_);
  pitchSlider_->setValue(pitch_);
  // The labels are set by hand as well, because a slider that already has the value sends no
  // signal. A requested volume of 0 equals the slider's starting value and would leave the label
  // empty.
  volumeValue_->setText(ui::tr("assetPicker.percent", {{"value", volume_}}));
  pitchValue_->setText(ui::tr("assetPicker.percent", {{"value", pitch_}}));
  midiNote_->hide();
  previewImage_ = QImage();
  // Makes a picture or sound still being read count as outdated when it arrives.
  ++previewGeneration_;
  {
    // With the signal blocked, clearing the text does not filter the old list just before it is
    // replaced.
    const QSignalBlocker block(filter_);
    filter_->clear();
    clearFilter_->hide();
  }
  setZoom(1);
  startListing();
  showSelection();
}

void AssetPickerDialog::showEvent(QShowEvent* event) {
  ShellDialog::showEvent(event);
  // Focus once the dialog has settled, so the first keystroke filters.
  QTimer::singleShot(50, this, [this] { filter_->setFocus(Qt::OtherFocusReason); });
}

// Asks for all folders at once and finishes when the last has answered, in whatever order. With
// three folders the shared counter goes 3, 2, 1, 0, and the answer that brings it to 0 calls
// finish.
void AssetPickerDialog::startListing() {
  const quint64 generation = ++listGeneration_;
  listing_ = true;
  spinner_->show();
  // Entries and rows are emptied together before the model is reset, so no row points into a list
  // that is gone.
  list_ = assets::PickerList();
  rows_.clear();
  rowsModel_->reset();
  subtitle_->setText(folders_.join(QStringLiteral(", ")));
  // Shared by the callbacks, which may run after this function has returned. Each writes to the
  // slot of its own folder, so the folders keep their order however the answers come in.
  auto listings = std::make_shared<std::vector<assets::FolderListing>>(static_cast<size_t>(folders_.size()));
  auto remaining = std::make_shared<int>(static_cast<int>(folders_.size()));
  auto finish = [this, generation, listings] {
    if (generation != listGeneration_) return;
    std::vector<AssetEntry> entries =
        assets::groupEntries(*listings, audioType_ ? assets::AssetKind::Audio : assets::AssetKind::Image);
    // Counted before markMissingCurrent() works on the entries, so the subtitle tells only what
    // the folders gave. Names that were grouped count once.
    const size_t files = entries.size();
    assets::markMissingCurrent(entries, request_.value.toStdString());
    list_ = assets::PickerList(std::move(entries));
    // Must be cleared before the two calls below: while it is set, the text for an empty list
    // stays hidden and an audio name without an entry reads as loading.
    listing_ = false;
    spinner_->hide();
    subtitle_->setText(folders_.join(QStringLiteral(", ")) + QStringLiteral("  •  ") +
                       ui::tr("assetPicker.fileCount", {{"count", static_cast<int>(files)}}));
    applyFilter();
    // The selected name may only now have found its entry, so the pane is filled again even if the
    // filter changed no row.
    showSelection();
    Q_EMIT listed();
  };
  // Without folders no callback would ever come, so the listing is finished here.
  if (folders_.isEmpty()) return finish();
  // listFiles() gets no owner object for its callback, so the callback has to find out for itself
  // whether the dialog still exists.
  QPointer<AssetPickerDialog> self(this);
  for (int i = 0; i < folders_.size(); ++i) {
    (*listings)[static_cast<size_t>(i)].folder = folders_[i].toStdString();
    model_->listFiles(folders_[i].toStdString(), [self, generation, listings, remaining, i,
                                                  finish](Result<std::vector<std::string>> files) {
      // The pointer is tested first because the second test reads a member through it.
      if (!self || generation != self->listGeneration_) return;
      // An unreadable folder lists nothing.
      if (files) (*listings)[static_cast<size_t>(i)].files = std::move(*files);
      // A failed folder counts down too; otherwise the spinner would turn for ever.
      if (--*remaining == 0) finish();
    });
  }
}

// Rebuilds the rows from the filter text and then restores a current row, since the model reset
// has dropped it.
void AssetPickerDialog::applyFilter() {
  rows_ = list_.rows(filter_->text().toStdString());
  rowsModel_->reset();
  // Typing picks the first file that matches, so Enter takes it at once.
  if (const int typed = assets::PickerList::typedSelection(filter_->text().toStdString(), rows_);
      typed >= 0) {
    // This changes the working selection and its preview, not only the highlight, and it returns
    // early so that the loop below cannot pick another row.
    selectRow(typed);
    updateEmptyText();
    return;
  }
  // Keep the working selection highlighted when it is still listed.
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Custom rows are not matched. If nothing matches, no row is highlighted, but name_ keeps its
    // value and Select still returns it.
    const PickerRow& r = rows_[i];
    const bool match =
        (r.kind == PickerRow::Kind::None && name_.isEmpty()) ||
        (r.kind == PickerRow::Kind::Entry && list_.entries()[r.entry].name == name_.toStdString());
    if (match) {
      listView_->setCurrentIndex(rowsModel_->index(static_cast<int>(i)));
      break;
    }
  }
  updateEmptyText();
}

// Only file entries count as content, so a list holding just the "none" or custom row still
// explains itself. Nothing is said while the listing runs, because an empty list means nothing
// yet.
void AssetPickerDialog::updateEmptyText() {
  const bool anyEntry = std::any_of(rows_.begin(), rows_.end(),
                                    [](const PickerRow& r) { return r.kind == PickerRow::Kind::Entry; });
  if (anyEntry || listing_) {
    empty_->hide();
    return;
  }
  // A filter of spaces alone counts as no filter and gives the text about the folders.
  const QString typed = filter_->text().trimmed();
  empty_->setText(typed.isEmpty()
                      ? ui::tr("assetPicker.noFiles", {{"folder", folders_.join(QStringLiteral(", "))}})
                      : ui::tr("assetPicker.noResults", {{"filter", typed}}));
  empty_->show();
}

// Null for an empty name, for one that is not in the list and while the list is being loaded. The
// pointer goes into list_ and is good only until that is replaced.
const AssetEntry* AssetPickerDialog::selectedEntry() const {
  const int i = list_.find(name_.toStdString());
  return i < 0 ? nullptr : &list_.entries()[static_cast<size_t>(i)];
}

void AssetPickerDialog::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const PickerRow& r = rows_[static_cast<size_t>(row)];
  switch (r.kind) {
    case PickerRow::Kind::None:
      name_.clear();
      break;
    // A custom name need not have a file; the preview then finds no entry and shows it as missing.
    case PickerRow::Kind::Custom:
      name_ = QString::fromStdString(r.customName);
      break;
    case PickerRow::Kind::Entry:
      name_ = QString::fromStdString(list_.entries()[r.entry].name);
      break;
  }
  // The new name may belong to another kind of sheet, so the index is fitted to it before the
  // preview uses it.
  if (request_.type == QLatin1String("character"))
    frame_.index = assets::keptCharacterIndex(frame_.index, singleSheet());
  // If the row is new, this fires currentChanged, which enters selectRow() once more; that inner
  // call finds the row already current and ends there.
  listView_->setCurrentIndex(rowsModel_->index(row));
  showSelection();
}

void AssetPickerDialog::chooseRow(int row) {
  selectRow(row);
  confirm();
}

// Can run before the listing is done; an audio name then reads as loading, and finish calls this
// again with the entries in place.
void AssetPickerDialog::showSelection() {
  const AssetEntry* entry = selectedEntry();
  if (audioType_) {
    audioName_->setText(name_.isEmpty() ? ui::tr("assetPicker.none") : name_);
    const bool present = entry && !entry->missing;
    // A name without its file is missing, not unassigned.
    audioPath_->setText(present           ? QString::fromStdString(entry->primaryPath)
                        : name_.isEmpty() ? ui::tr("assetPicker.noAsset")
                        : listing_        ? ui::tr("assetPicker.loading")
                                          : ui::tr("assetPicker.missing"));
    audioPlay_->setVisible(present);
    updatePlayButtons();
  } else {
    loadImagePreview(entry);
  }
  updateFooter();
}

// Fills the pane twice: at once with no picture, to show loading or missing, and again when the
// picture arrives. The callback gets a copy of the path and not the entry, which may be gone by
// then.
void AssetPickerDialog::loadImagePreview(const AssetEntry* entry) {
  const bool character = request_.type == QLatin1String("character");
  // Taken even when there is nothing to load, so a picture still on its way for the previous
  // selection cannot appear under the new name.
  const quint64 generation = ++previewGeneration_;
  previewImage_ = QImage();
  previewMissing_ = !entry || entry->missing;
  previewLoading_ = !previewMissing_;
  auto show = [this, character] {
    const QString size = previewImage_.isNull()
                             ? QString()
                             : ui::tr("assetPicker.dimensions",
                                      {{"width", previewImage_.width()}, {"height", previewImage_.height()}});
    if (character) {
      const bool single = singleSheet();
      // A sheet too small to hold one frame is treated as missing.
      const bool usable =
          !previewImage_.isNull() &&
          assets::frameRect(previewImage_.width(), previewImage_.height(), single, request_.engine, frame_)
              .has_value();
      sheetHeading_->setText(name_.isEmpty() ? ui::tr("assetPicker.noAsset")
                             : single        ? ui::tr("assetPicker.singleSheet")
                                             : ui::tr("assetPicker.multiSheet"));
      sheetSize_->setText(usable ? size : QString());
      sheetView_->setSheet(usable ? previewImage_ : QImage(), single, request_.engine);
      sheetView_->setFrame(frame_);
      QString status;
      // Loading is tested first, since the picture is null during the load and would otherwise be
      // reported as missing. A file that cannot be decoded ends as missing.
      if (previewLoading_)
        status = ui::tr("assetPicker.loading");
      else if (!name_.isEmpty() && !usable)
        status = ui::tr("assetPicker.missing");
      sheetStatus_->setText(status);
      sheetStatus_->setVisible(!status.isEmpty());
      // Comes after setSheet() because it takes the sheet from the view.
      updateCharacterInfo();
    } else {
      imageName_->setText(name_.isEmpty() ? QString() : name_);
      imageSize_->setText(previewLoading_                              ? ui::tr("assetPicker.loading")
                          : previewImage_.isNull() && !name_.isEmpty() ? ui::tr("assetPicker.missing")
                                                                       : size);
      imageView_->setImage(previewImage_);
      imageEmpty_->setVisible(name_.isEmpty());
    }
  };
  show();
  // With no file to read the pane is already final, and previewLoaded is not sent.
  if (!entry || entry->missing) return;
  const QString path = QString::fromStdString(entry->primaryPath);
  const QString hint = QString::fromStdString(assets::imageMediaType(assets::endingOf(entry->primaryPath)));
  // Only the selected file is read and decoded; a newer selection discards this one.
  assets_->loadImage(path, hint, this, [this, generation, show](const QImage& image) {
    if (generation != previewGeneration_) return;
    previewImage_ = image;
    previewLoading_ = false;
    show();
    Q_EMIT previewLoaded();
  });
}

// Uses the picture held by the sheet view, which is null when the sheet is unusable, so the
// animated frame and the sheet agree.
void AssetPickerDialog::updateCharacterInfo() {
  const bool single = singleSheet();
  CharacterSprite sprite{name_, request_.engine, frame_, 0};
  const bool usable = !sheetView_->image().isNull();
  frameView_->setSprite(usable ? sheetView_->image() : QImage(), sprite);
  frameName_->setText(name_.isEmpty() ? ui::tr("assetPicker.none") : name_);
  frameIndex_->setText(QStringLiteral("#%1").arg(frame_.index));
  frameIndex_->setVisible(!single && !name_.isEmpty());
  frameDirection_->setText(directionLabel(frame_.direction));
  framePattern_->setText(patternLabel(frame_.pattern));
}

// Only the frame within the sheet changes, so nothing is read again; the view, the details and the
// footer are updated from it.
void AssetPickerDialog::chooseFrameAtCell(assets::Cell cell, bool confirmNow) {
  frame_ = assets::frameAtCell(cell, singleSheet(), request_.engine);
  sheetView_->setFrame(frame_);
  updateCharacterInfo();
  updateFooter();
  if (confirmNow) confirm();
}

// Anything other than 2 counts as 1. A click on the active button has just unchecked it, so the
// checks are set afresh here: pressing 1x at zoom 1 leaves it checked.
void AssetPickerDialog::setZoom(int zoom) {
  zoom_ = zoom == 2 ? 2 : 1;
  for (QPushButton* b : {zoom1_, sheetZoom1_})
    b->setChecked(zoom_ == 1), b->setProperty("selected", zoom_ == 1);
  for (QPushButton* b : {zoom2_, sheetZoom2_})
    b->setChecked(zoom_ == 2), b->setProperty("selected", zoom_ == 2);
  imageView_->setZoom(zoom_);
  sheetView_->setZoom(zoom_);
}

// For a sheet of several characters, the name Hero with index 3, direction 6 and pattern 1 gives
// "Hero (#3)" followed by the labels for right and center in brackets. A single sheet leaves out
// the number.
void AssetPickerDialog::updateFooter() {
  QString text = name_.isEmpty() ? ui::tr("assetPicker.none") : name_;
  if (request_.type == QLatin1String("character") && !name_.isEmpty()) {
    if (!singleSheet()) text += QStringLiteral(" (#%1)").arg(frame_.index);
    text += QStringLiteral(" (%1, %2)").arg(directionLabel(frame_.direction), patternLabel(frame_.pattern));
  }
  selectedValue_->setText(text);
}

// AssetField reads these same keys, so a renamed one must change in both places. Plain pictures
// give an empty map, and a single sheet reports index 0.
QVariantMap AssetPickerDialog::extra() const {
  QVariantMap out;
  if (audioType_) {
    out.insert(QStringLiteral("volume"), volume_);
    out.insert(QStringLiteral("pitch"), pitch_);
  }
  if (request_.type == QLatin1String("character")) {
    out.insert(QStringLiteral("characterIndex"), singleSheet() ? 0 : frame_.index);
    out.insert(QStringLiteral("direction"), frame_.direction);
    out.insert(QStringLiteral("pattern"), frame_.pattern);
  }
  return out;
}

// The name is not checked against the list: an empty, custom or missing one can be chosen too. The
// signal goes out before the dialog closes, so listeners run while it still exists.
void AssetPickerDialog::confirm() {
  audio_->stop();
  Q_EMIT chosen(name_, extra());
  accept();
}

void AssetPickerDialog::done(int result) {
  // Every way out (Select, Cancel, the close button, Escape) ends the preview.
  audio_->stop();
  ShellDialog::done(result);
}

bool AssetPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filter_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) && !rows_.empty()) {
      // Down leaves the filter for the list, on the row already selected.
      if (!listView_->currentIndex().isValid()) selectRow(0);
      // The focus moves while the selection stays, so the arrow keys go on from the row that
      // typing has picked.
      listView_->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter does nothing until the listing is done, as the row it should take may not be there
      // yet; the key is swallowed either way.
      if (!listing_) confirm();
      return true;
    }
  }
  if (watched == listView_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Other mouse buttons are left to the view's own handling.
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = listView_->indexAt(pos);
    // A click below the last row is swallowed, so the selection stays as it is.
    if (!index.isValid()) return true;
    const bool onButton = index.data(PickerRowsModel::PreviewRole).toBool() &&
                          previewButtonRect(listView_->visualRect(index)).contains(pos);
    if (onButton) {
      // A double click comes as a press and then a double click event. Reacting to the press alone
      // keeps the second event from stopping the sound the first one started.
      if (event->type() == QEvent::MouseButtonPress) togglePreview(index.row());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      chooseRow(index.row());
    } else {
      // The view does not see the press, so the row is selected here. A press on the preview
      // button does not get this far and leaves the selection alone.
      selectRow(index.row());
    }
    return true;
  }
  return ShellDialog::eventFilter(watched, event);
}

QRect AssetPickerDialog::previewButtonRectOf(int row) const {
  return previewButtonRect(listView_->visualRect(rowsModel_->index(row)));
}

// Plays a row without selecting it. The tests match those for drawing the button, so rows without
// one are ignored.
void AssetPickerDialog::togglePreview(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const PickerRow& r = rows_[static_cast<size_t>(row)];
  if (r.kind != PickerRow::Kind::Entry) return;
  const AssetEntry& entry = list_.entries()[r.entry];
  if (entry.missing) return;
  playEntry(entry);
}

// Asking for the file that is playing stops it; any other file replaces the current sound.
void AssetPickerDialog::playEntry(const AssetEntry& entry) {
  const QString path = QString::fromStdString(entry.primaryPath);
  if (audio_->isPlaying() && audio_->playingPath() == path) {
    audio_->stop();
    return;
  }
  audio_->stop();
  midiNote_->hide();
  // An entry that has nothing but MIDI is answered with the note, without reading the file.
  if (assets::onlyMidi(entry)) {
    midiNote_->show();
    return;
  }
  const QString hint = QString::fromStdString(assets::audioMediaType(assets::endingOf(entry.primaryPath)));
  // Shares the counter with the picture preview, but an audio dialog loads no pictures, so here a
  // later play request or a reset makes the read outdated. Selecting another row does not, and the
  // sound asked for still starts.
  const int attempt = static_cast<int>(++previewGeneration_);
  assets_->readBytes(path, this, [this, path, hint, attempt](const QByteArray& bytes) {
    if (static_cast<int>(previewGeneration_) != attempt) return;
    // The bytes decide: the core may have answered with a file of another kind.
    if (audio_->play(path, bytes, hint, volume_, pitch_) == AudioPreview::Outcome::Midi) midiNote_->show();
    updatePlayButtons();
    Q_EMIT previewLoaded();
  });
}

// The large button follows the selected entry, while each row follows its own file. With A
// selected and B playing, the large button offers Preview and the row of B shows Stop.
void AssetPickerDialog::updatePlayButtons() {
  const AssetEntry* entry = selectedEntry();
  const bool playing =
      entry && audio_->isPlaying() && audio_->playingPath() == QString::fromStdString(entry->primaryPath);
  if (audioPlay_) audioPlay_->setText(playing ? ui::tr("assetPicker.stop") : ui::tr("assetPicker.preview"));
  rowsModel_->rowsChanged();
}

}  // namespace tavrel::ui
