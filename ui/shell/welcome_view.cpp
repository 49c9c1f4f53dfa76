/*
 * Shows the start page and turns a chosen folder, a row click or a key press into
 * openProjectRequested. The stored list in preferences leads: refresh() copies it into recent_ and
 * rebuildRows() makes one RecentRow per path. Removing or clearing therefore changes the store
 * first and then calls refresh(). Texts are set through retranslate(), while glyphs with theme
 * colours are redrawn on Theme::changed.
 */
#include "ui/shell/welcome_view.h"

#include <QEnterEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

namespace {

// The role is set before the label is first shown, so property selectors in the style sheet match
// without a repolish.
QLabel* makeLabel(const QString& role, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setProperty("role", role);
  // Paths and translated texts are shown as typed, never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// One recent project: folder name over the full path; the whole row opens the
// project, the remove button (shown while hovered or focused) only drops it.
class RecentRow : public QFrame {
 public:
  RecentRow(const QString& path, QWidget* parent) : QFrame(parent), path_(path) {
    setProperty("role", "row");
    setObjectName(QStringLiteral("recentRow"));
    setCursor(Qt::PointingHandCursor);
    // Strong focus takes both Tab and clicks; without focus the row would never get the keys that
    // keyPressEvent() handles.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(path);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 8, 8);
    layout->setSpacing(12);

    auto* glyph = new QLabel(this);
    glyph->setFixedSize(32, 32);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setObjectName(QStringLiteral("recentGlyph"));
    glyph_ = glyph;
    layout->addWidget(glyph);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = makeLabel(QStringLiteral("cardTitle"), this);
    name->setText(WelcomeView::folderName(path));
    name->setObjectName(QStringLiteral("recentName"));
    auto* full = makeLabel(QStringLiteral("mono"), this);
    full->setText(path);
    full->setObjectName(QStringLiteral("recentPath"));
    // An explicit minimum overrides the label's own, which is the full text width. Without it one
    // long path would force the row, and with it the column, wider; now the path is clipped and
    // the tooltip still gives it whole.
    full->setMinimumWidth(1);
    texts->addWidget(name);
    texts->addWidget(full);
    layout->addLayout(texts, 1);

    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("recentRemove"));
    remove_->setProperty("role", "ghost");
    remove_->setIcon(icon(QStringLiteral("close")));
    remove_->setIconSize(QSize(16, 16));
    // A child inherits its parent's cursor, so the row's pointing hand is undone here.
    remove_->setCursor(Qt::ArrowCursor);
    // Reachable by Tab, but a mouse click does not move focus to it.
    remove_->setFocusPolicy(Qt::TabFocus);
    // Keeps its room when hidden, so rows do not jump under the pointer.
    QSizePolicy keep = remove_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    remove_->setSizePolicy(keep);
    remove_->hide();
    // Focus leaving the button does not reach the row's focusOutEvent(), so the row watches the
    // button for it.
    remove_->installEventFilter(this);
    layout->addWidget(remove_);
    retranslate();
    updateGlyph();
    // With the row as context object the connection ends when the row is destroyed; the theme
    // outlives the rows, which are replaced on each rebuild.
    QObject::connect(&Theme::instance(), &Theme::changed, this, [this] { updateGlyph(); });
  }

  QToolButton* removeButton() const { return remove_; }
  const QString& path() const { return path_; }
  // May be empty, so it is tested before each call. A plain callback serves here because the class
  // has no Q_OBJECT and so cannot declare signals.
  std::function<void()> onOpen;

  void retranslate() { remove_->setToolTip(ui::tr("welcome.removeFromRecent")); }

 protected:
  // The remove button shows while the row is hovered or the row or the button
  // has keyboard focus.
  void updateRemoveButton() { remove_->setVisible(underMouse() || hasFocus() || remove_->hasFocus()); }
  // The check is queued to run once the focus change is over, when it is settled whether the row,
  // the button or something else has focus. The event itself is passed on, so the button still
  // handles it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == remove_ && event->type() == QEvent::FocusOut)
      QMetaObject::invokeMethod(
          this, [this] { updateRemoveButton(); }, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (!hasFocus()) return;
    // The focus mark: a ring in the accent colour, whatever the style sheet says.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::instance().colors().accent, 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px pen reaches 1 px to either side of its path, so the inset of 1 keeps the whole ring
    // inside the widget: the stroke covers pixels 0 to 2 from each edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
  void enterEvent(QEnterEvent* event) override {
    remove_->show();
    QFrame::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    // Focus inside the row keeps the button visible after the pointer has gone.
    if (!hasFocus() && !remove_->hasFocus()) remove_->hide();
    QFrame::leaveEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    remove_->show();
    update();
    QFrame::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    // Tabbing from the row to its button must not hide the button, since hiding a focused widget
    // pushes the focus elsewhere.
    if (!underMouse() && !remove_->hasFocus()) remove_->hide();
    update();
    QFrame::focusOutEvent(event);
  }
  // Plain labels ignore mouse events, so clicks on the texts and the glyph arrive here as well.
  // Releasing outside the row cancels the click. If onOpen leads to a rebuild, this row still
  // exists for the base call, because rebuildRows() deletes with deleteLater().
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen) onOpen();
    QFrame::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        onOpen) {
      onOpen();
      return;
    }
    if (event->key() == Qt::Key_Delete) {
      // Goes through the button's clicked signal, so key and mouse share one removal path,
      // including the focus handling in rebuildRows().
      remove_->click();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  // The accent colour is baked into the pixmap and the label's own style sheet, so both are made
  // anew on each theme change. The device pixel ratio keeps the glyph sharp on scaled screens.
  void updateGlyph() {
    const ThemeColors& colors = Theme::instance().colors();
    glyph_->setPixmap(iconPixmap(QStringLiteral("folder"), 20, colors.accentText, devicePixelRatioF()));
    glyph_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px;").arg(colors.accentSoft.name()));
  }

  QString path_;
  QLabel* glyph_ = nullptr;
  QToolButton* remove_ = nullptr;
};

}  // namespace

// Skipping empty parts makes trailing and doubled separators harmless: "/srv/games//hero/" gives
// "hero". A path without any segment, such as "/", is returned unchanged.
QString WelcomeView::folderName(const QString& path) {
  const QStringList parts =
      QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? path : parts.last();
}

WelcomeView::WelcomeView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("welcomeView"));
  chooser_ = [](QWidget* parentWidget, const QString& title) {
    return QFileDialog::getExistingDirectory(parentWidget, title, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // Lets the page follow the viewport's size, which the stretches below need in order to centre
  // the column.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);

  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(32, 48, 32, 32);
  pageLayout->addStretch(1);

  auto* column = new QWidget(page);
  column->setMaximumWidth(600);
  column->setMinimumWidth(360);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stretches of 1:4:1 give the column two thirds of the width until its maximum: 900 px inside
  // the margins yields 600, and further width goes to the sides. Below the minimum of 360 the
  // scroll area scrolls.
  pageLayout->addWidget(column, 4);
  pageLayout->addStretch(1);

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);

  auto* logo = new QLabel(column);
  logo->setAlignment(Qt::AlignCenter);
  logo->setPixmap(appIcon().pixmap(QSize(88, 88), devicePixelRatioF()));
  layout->addWidget(logo);
  layout->addSpacing(18);

  title_ = makeLabel(QStringLiteral("title"), column);
  title_->setObjectName(QStringLiteral("welcomeTitle"));
  title_->setAlignment(Qt::AlignCenter);
  layout->addWidget(title_);
  layout->addSpacing(24);

  openButton_ = new QPushButton(column);
  openButton_->setObjectName(QStringLiteral("openProjectButton"));
  openButton_->setProperty("role", "primary");
  openButton_->setIcon(icon(QStringLiteral("folder_open"), QColor(Qt::white)));
  openButton_->setIconSize(QSize(18, 18));
  openButton_->setMinimumHeight(40);
  openButton_->setCursor(Qt::PointingHandCursor);
  openButton_->setDefault(true);
  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch(1);
  buttonRow->addWidget(openButton_);
  buttonRow->addStretch(1);
  layout->addLayout(buttonRow);
  layout->addSpacing(10);

  hint_ = makeLabel(QStringLiteral("muted"), column);
  hint_->setObjectName(QStringLiteral("welcomeHint"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  layout->addWidget(hint_);
  layout->addSpacing(32);

  recentCard_ = new QFrame(column);
  recentCard_->setObjectName(QStringLiteral("recentCard"));
  recentCard_->setProperty("role", "card");
  auto* cardLayout = new QVBoxLayout(recentCard_);
  cardLayout->setContentsMargins(12, 12, 12, 12);
  cardLayout->setSpacing(6);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(6, 0, 0, 4);
  auto* historyGlyph = new QLabel(recentCard_);
  historyGlyph->setObjectName(QStringLiteral("recentHistoryGlyph"));
  header->addWidget(historyGlyph);
  recentTitle_ = makeLabel(QStringLiteral("cardTitle"), recentCard_);
  recentTitle_->setObjectName(QStringLiteral("recentTitle"));
  header->addWidget(recentTitle_);
  header->addStretch(1);
  clearAllButton_ = new QPushButton(recentCard_);
  clearAllButton_->setObjectName(QStringLiteral("clearAllButton"));
  clearAllButton_->setProperty("role", "ghost");
  clearAllButton_->setIcon(icon(QStringLiteral("delete_sweep")));
  clearAllButton_->setCursor(Qt::PointingHandCursor);
  header->addWidget(clearAllButton_);
  cardLayout->addLayout(header);
  // Holds nothing but RecentRow widgets; refresh() and the focus code take its count as the number
  // of rows.
  rowsLayout_ = new QVBoxLayout();
  rowsLayout_->setSpacing(2);
  cardLayout->addLayout(rowsLayout_);
  layout->addWidget(recentCard_);
  // With 1 part above and 2 below, the content sits above the middle: 300 px of spare height
  // become 100 over it and 200 under it.
  layout->addStretch(2);

  auto paintHistoryGlyph = [historyGlyph, this] {
    historyGlyph->setPixmap(
        iconPixmap(QStringLiteral("history"), 18, Theme::instance().colors().textMuted, devicePixelRatioF()));
  };
  paintHistoryGlyph();
  connect(&Theme::instance(), &Theme::changed, this, paintHistoryGlyph);

  connect(openButton_, &QPushButton::clicked, this, &WelcomeView::chooseFolder);
  connect(clearAllButton_, &QPushButton::clicked, this, [this] {
    preferences::clearRecentProjects();
    refresh();
    // The clear button sits in the card that refresh() hides once the list is empty, so focus
    // needs a new place.
    openButton_->setFocus();
  });
  connect(&Localisation::instance(), &Localisation::languageChanged, this, &WelcomeView::retranslate);

  // Hidden up front because refresh() returns early when the stored list is empty (no paths, no
  // rows), and then rebuildRows() never gets to hide the card.
  recentCard_->hide();
  retranslate();
  refresh();
}

void WelcomeView::setFolderChooser(FolderChooser chooser) {
  chooser_ = std::move(chooser);
}

// An empty result counts as cancelled, and an empty chooser_ makes the button do nothing.
void WelcomeView::chooseFolder() {
  if (!chooser_) return;
  const QString folder = chooser_(this, ui::tr("header.selectProjectDirectory"));
  if (!folder.isEmpty()) Q_EMIT openProjectRequested(folder);
}

void WelcomeView::refresh() {
  const QStringList list = preferences::recentProjects();
  // Keeping the rows when nothing changed also keeps their focus and hover state, which a rebuild
  // would lose.
  if (list == recent_ && rowsLayout_->count() == list.size()) return;
  recent_ = list;
  rebuildRows();
}

QStringList WelcomeView::shownProjects() const {
  // isHidden() reports the card's own flag; isVisible() would also be false while the view itself
  // is not on screen.
  return recentCard_->isHidden() ? QStringList() : recent_;
}

void WelcomeView::rebuildRows() {
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    // A row may be removing itself from inside its own button's click.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands over the layout item, and deleting it leaves the widget alone.
    delete item;
  }
  for (const QString& path : recent_) {
    auto* row = new RecentRow(path, recentCard_);
    // The path is captured by value, as recent_ is replaced by refresh() while these callbacks
    // still exist.
    row->onOpen = [this, path] { Q_EMIT openProjectRequested(path); };
    connect(row->removeButton(), &QToolButton::clicked, this, [this, path] {
      // Looked up before refresh() drops the path. Removing index 2 of 3 leaves 2 rows, and the
      // clamp to 0..1 picks the new last row; removing index 0 picks the former second row.
      const int index = static_cast<int>(recent_.indexOf(path));
      preferences::removeRecentProject(path);
      refresh();
      // Focus stays in the list: on the row that took this one's place, else
      // the one above, else (the list is empty) the Open button.
      const int count = rowsLayout_->count();
      QWidget* next =
          count > 0 ? rowsLayout_->itemAt(std::clamp(index, 0, count - 1))->widget() : openButton_;
      if (next) next->setFocus(Qt::OtherFocusReason);
    });
    rowsLayout_->addWidget(row);
  }
  recentCard_->setVisible(!recent_.isEmpty());
}

void WelcomeView::retranslate() {
  title_->setText(ui::tr("welcome.title"));
  openButton_->setText(ui::tr("welcome.openProject"));
  hint_->setText(ui::tr("welcome.hint"));
  recentTitle_->setText(ui::tr("welcome.recentProjects"));
  clearAllButton_->setText(ui::tr("welcome.clearAll"));
  // RecentRow has no Q_OBJECT, so qobject_cast cannot be used. During construction there are no
  // rows yet; each new row translates itself.
  for (int i = 0; i < rowsLayout_->count(); ++i)
    if (auto* row = dynamic_cast<RecentRow*>(rowsLayout_->itemAt(i)->widget())) row->retranslate();
}

void WelcomeView::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

}  // namespace tavrel::ui
