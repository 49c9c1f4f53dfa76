#include "ui/assets/icon_views.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/assets/model/icon_cells.h"
#include "ui/assets/project_assets.h"
#include "ui/shell/i18n.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

int iconPixels(IconSize size) {
  switch (size) {
    case IconSize::Medium:
      return 32;  // 24 x 1.33
    case IconSize::Large:
      return 48;
    default:
      return 24;
  }
}

IconPreview::IconPreview(IconSize size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(sizeHint());
}

QSize IconPreview::sizeHint() const {
  return {iconPixels(size_), iconPixels(size_)};
}

void IconPreview::setIndex(int index, const QImage& iconSet) {
  // Makes the answer to an earlier setName() outdated, so it cannot replace this icon when it
  // arrives.
  ++load_;
  icon_ = QImage();
  text_.clear();
  const auto rect = iconSet.isNull() ? std::nullopt : assets::iconRect(index, iconSet.width());
  if (!rect) {
    // Without a rectangle on the set, a positive index is shown as its number and any other as a
    // dash.
    text_ = index > 0 ? QString::number(index) : QStringLiteral("\u2014");
  } else {
    icon_ = iconSet.copy(rect->x, rect->y, rect->width, rect->height);
  }
  setToolTip(ui::tr("iconPicker.iconNumber", {{"index", index}}));
  update();
}

void IconPreview::setName(ProjectModel* model, const QString& name) {
  const quint64 load = ++load_;
  icon_ = QImage();
  // The abbreviation stands in until the file has loaded, and stays if loading fails.
  text_ = QString::fromStdString(assets::iconNameAbbreviation(name.toStdString()));
  setToolTip(name);
  update();
  if (name.trimmed().isEmpty()) {
    text_.clear();
    return;
  }
  const QString path = QString::fromStdString(assets::xpIconPath(name.toStdString()));
  ProjectAssets::of(model)->loadImage(path, QStringLiteral("image/png"), this,
                                      [this, load](const QImage& image) {
                                        // Another setName() or setIndex() has raised load_ since
                                        // this request was sent, so the image belongs to older
                                        // content.
                                        if (load != load_ || image.isNull()) return;
                                        icon_ = image;
                                        text_.clear();
                                        update();
                                      });
}

void IconPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!icon_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect(), icon_);
    return;
  }
  const ThemeColors& c = Theme::instance().colors();
  p.setPen(c.textMuted);
  QFont f = font();
  // A third of the height but at least 8 pixels: 8 for the small size, 10 for the medium and 16
  // for the large.
  f.setPixelSize(std::max(8, height() / 3));
  p.setFont(f);
  p.drawText(rect(), Qt::AlignCenter, text_);
}

IconGridView::IconGridView(const QImage& iconSet, QWidget* parent) : QWidget(parent), set_(iconSet) {
  // Without tracking, Qt sends move events only while a button is held and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The grid gives itself its full size, because the dialog's scroll area is told not to resize
  // it.
  resize(sizeHint());
}

int IconGridView::total() const {
  return assets::iconGrid(set_.width(), set_.height()).total;
}
int IconGridView::screenCell() const {
  return assets::iconGrid(set_.width(), set_.height()).screenCell;
}

QSize IconGridView::sizeHint() const {
  const auto g = assets::iconGrid(set_.width(), set_.height());
  return {assets::kIconsPerRow * g.screenCell, g.rows * g.screenCell};
}

QRect IconGridView::cellRect(int index) const {
  const int s = screenCell();
  // Cells are numbered row by row: the remainder of the division by the row length is the column,
  // the quotient the row.
  return QRect((index % assets::kIconsPerRow) * s, (index / assets::kIconsPerRow) * s, s, s);
}

int IconGridView::indexAt(const QPoint& pos) const {
  const int s = screenCell();
  // Negative positions need their own check because integer division rounds towards zero and would
  // put them in the first row or column. A position right of the last column would otherwise count
  // as a cell of the next row. Positions below the grid are caught by the comparison with total().
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= assets::kIconsPerRow * s) return -1;
  const int i = (pos.y() / s) * assets::kIconsPerRow + pos.x() / s;
  return i < total() ? i : -1;
}

void IconGridView::setSelected(int index) {
  // The inner max keeps the upper bound at 0 for an empty set, as std::clamp needs bounds in
  // order.
  index = std::clamp(index, 0, std::max(0, total() - 1));
  // An unchanged index sends no signal, so callers that need a refresh in any case must do it
  // themselves, as IconPickerDialog::select() does.
  if (index == selected_) return;
  selected_ = index;
  update();
  Q_EMIT selectedChanged(index);
}

void IconGridView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const ThemeColors& c = Theme::instance().colors();
  const auto g = assets::iconGrid(set_.width(), set_.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect dirty = e->rect();
  for (int i = 0; i < g.total; ++i) {
    const QRect r = cellRect(i);
    // Only cells in the area to be repainted are drawn, which saves work while scrolling a large
    // set.
    if (!r.intersects(dirty)) continue;
    const QRect src((i % assets::kIconsPerRow) * g.cell, (i / assets::kIconsPerRow) * g.cell, g.cell, g.cell);
    // Icons are drawn at their own size and centred in the larger screen cell.
    const int pad = (g.screenCell - g.cell) / 2;
    p.drawImage(QRect(r.left() + pad, r.top() + pad, g.cell, g.cell), set_, src);
    p.setPen(QColor(255, 255, 255, 25));
    // A one pixel outline of drawRect() reaches one pixel past the rectangle's width and height,
    // so both are shortened to stay inside the cell.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (hovered_ >= 0 && hovered_ != selected_) {
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(cellRect(hovered_).adjusted(0, 0, -1, -1));
  }
  QColor fill = c.accent;
  fill.setAlpha(60);
  const QRect s = cellRect(selected_);
  p.fillRect(s, fill);
  p.setPen(QPen(c.accent, 2));
  // The two pixel line is centred on the rectangle's edge. Moved in by one, the lines of a 32
  // pixel cell lie at 1 and 31 and cover 0 to 2 and 30 to 32, so none of it spills into
  // neighbours.
  p.drawRect(s.adjusted(1, 1, -1, -1));
}

void IconGridView::mouseMoveEvent(QMouseEvent* e) {
  const int i = indexAt(e->position().toPoint());
  // Repaints and signals happen only when the pointer enters another cell, not for each move.
  if (i == hovered_) return;
  hovered_ = i;
  update();
  Q_EMIT hoveredChanged(i);
}

void IconGridView::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
  Q_EMIT hoveredChanged(-1);
}

void IconGridView::mousePressEvent(QMouseEvent* e) {
  const int i = indexAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && i >= 0) setSelected(i);
}

void IconGridView::mouseDoubleClickEvent(QMouseEvent* e) {
  const int i = indexAt(e->position().toPoint());
  if (e->button() != Qt::LeftButton || i < 0) return;
  // Selecting first lets listeners of selectedChanged store the index before activated makes the
  // dialog report it.
  setSelected(i);
  Q_EMIT activated(i);
}

void IconGridView::keyPressEvent(QKeyEvent* e) {
  int delta = 0;
  switch (e->key()) {
    case Qt::Key_Left:
      delta = -1;
      break;
    case Qt::Key_Right:
      delta = 1;
      break;
    case Qt::Key_Up:
      delta = -assets::kIconsPerRow;
      break;
    case Qt::Key_Down:
      delta = assets::kIconsPerRow;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Q_EMIT activated(selected_);
      return;
    default:
      // Other keys go to the base class, which leaves them for the parent, so the dialog can still
      // react to Escape.
      QWidget::keyPressEvent(e);
      return;
  }
  setSelected(assets::movedIconIndex(selected_, delta, total()));
}

IconPickerDialog::IconPickerDialog(int current, const QImage& iconSet, const QString& title, QWidget* parent)
    : ShellDialog(parent), selected_(std::max(0, current)), set_(iconSet) {
  setObjectName(QStringLiteral("iconPickerDialog"));
  const QString heading = title.isEmpty() ? ui::tr("iconPicker.title") : title;
  setWindowTitle(heading);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 16);
  v->setSpacing(10);
  auto* h = new QLabel(heading, this);
  h->setProperty("role", "cardTitle");
  v->addWidget(h);
  status_ = new QLabel(this);
  status_->setProperty("role", "muted");
  v->addWidget(status_);
  auto* none = new QPushButton(ui::tr("iconPicker.noIcon"), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the number box
  // would then press one of them.
  none->setAutoDefault(false);
  none->setProperty("role", "ghost");
  connect(none, &QPushButton::clicked, this, [this] { select(0); });
  if (iconSet.isNull()) {
    missing_ = new QLabel(ui::tr("iconPicker.missingSet"), this);
    missing_->setProperty("role", "notice");
    missing_->setWordWrap(true);
    v->addWidget(missing_);
    auto* label = new QLabel(ui::tr("iconPicker.indexLabel"), this);
    label->setProperty("role", "muted");
    v->addWidget(label);
    indexBox_ = new QSpinBox(this);
    indexBox_->setRange(0, 9999);
    // The value is set before the signal is connected, because updateFooter() uses labels and a
    // preview that are created further down.
    indexBox_->setValue(std::min(selected_, 9999));
    connect(indexBox_, &QSpinBox::valueChanged, this, [this](int i) {
      selected_ = i;
      updateFooter();
    });
    v->addWidget(indexBox_);
    v->addWidget(none, 0, Qt::AlignLeft);
    v->addStretch(1);
    resize(420, 300);
  } else {
    grid_ = new IconGridView(iconSet, this);
    selected_ = std::min(selected_, grid_->total() - 1);
    // Also done before connecting, for the same reason: the handler would reach footer widgets
    // that do not exist yet.
    grid_->setSelected(selected_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(false);
    scroll_->setMinimumWidth(grid_->sizeHint().width() + 24);
    scroll_->setMinimumHeight(320);
    v->addWidget(scroll_, 1);
    v->addWidget(none, 0, Qt::AlignLeft);
    connect(grid_, &IconGridView::selectedChanged, this, [this](int i) {
      selected_ = i;
      keepInView(20);
      updateFooter();
    });
    connect(grid_, &IconGridView::hoveredChanged, this, [this](int) { updateFooter(); });
    connect(grid_, &IconGridView::activated, this, [this](int) { choose(); });
  }
  auto* footer = new QHBoxLayout;
  preview_ = new IconPreview(IconSize::Large, this);
  footer->addWidget(preview_);
  auto* sel = new QLabel(ui::tr("iconPicker.selected"), this);
  sel->setProperty("role", "muted");
  footer->addWidget(sel);
  selectedLabel_ = new QLabel(this);
  footer->addWidget(selectedLabel_, 1);
  auto* cancel = new QPushButton(ui::tr("iconPicker.cancel"), this);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* save = new QPushButton(ui::tr("iconPicker.save"), this);
  save->setProperty("role", "primary");
  save->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, [this] { choose(); });
  footer->addWidget(cancel);
  footer->addWidget(save);
  v->addLayout(footer);
  updateFooter();
}

QString IconPickerDialog::statusText() const {
  return status_->text();
}
QString IconPickerDialog::selectedText() const {
  return selectedLabel_->text();
}
QString IconPickerDialog::missingText() const {
  return missing_ ? missing_->text() : QString();
}

void IconPickerDialog::select(int index) {
  if (grid_) {
    grid_->setSelected(index);
  } else if (indexBox_) {
    indexBox_->setValue(index);
  }
  // The grid and the box limit the index to their range, so the accepted value is read back. An
  // unchanged value sends no signal, hence the explicit refresh.
  selected_ = grid_ ? grid_->selected() : indexBox_->value();
  updateFooter();
}

void IconPickerDialog::choose() {
  Q_EMIT chosen(selected_);
  accept();
}

void IconPickerDialog::updateFooter() {
  const int count = grid_ ? grid_->total() : 0;
  // While the pointer is over a cell its index takes the place of the icon count.
  status_->setText(grid_ && grid_->hovered() >= 0 ? ui::tr("iconPicker.hover", {{"index", grid_->hovered()}})
                                                  : ui::tr("iconPicker.iconCount", {{"count", count}}));
  selectedLabel_->setText(selected_ > 0 ? ui::tr("iconPicker.iconNumber", {{"index", selected_}})
                                        : ui::tr("iconPicker.noIcon"));
  preview_->setIndex(selected_, set_);
}

void IconPickerDialog::keepInView(int margin) {
  if (!scroll_) return;
  const QRect r = grid_->cellRect(selected_);
  // ensureVisible() takes a point and margins around it, so half a cell is added: a 32 pixel cell
  // with margin 20 asks for 36 pixels on each side of its centre.
  scroll_->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + margin, r.height() / 2 + margin);
}

void IconPickerDialog::showEvent(QShowEvent* e) {
  ShellDialog::showEvent(e);
  if (!grid_) {
    indexBox_->setFocus();
    return;
  }
  grid_->setFocus();
  // The selected row sits 80 px below the top on opening.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop, once the layout has given the scroll bar its range. A row at 320
    // scrolls to 240, while one at 32 stays at 0; near the end the bar's maximum limits the value.
    scroll_->verticalScrollBar()->setValue(std::max(0, grid_->cellRect(selected_).top() - 80));
  });
}

}  // namespace tavrel::ui
