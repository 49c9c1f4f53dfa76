#include "ui/shell/project_overview_view.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/sync_metadata.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/model/shell_sections.h"
#include "ui/shell/project_context.h"

namespace tavrel::ui {

// Two ids are answered before the section table is asked. An id the table does not know comes back
// unchanged, so the caller still has something to show.
QString sectionTitle(const QString& id) {
  if (id == QLatin1String("Switches")) return ui::tr("sidebar.switches");
  if (id == QLatin1String("Variables")) return ui::tr("sidebar.variables");
  const auto* info = shell::findSection(id.toStdString());
  return info ? ui::tr(std::string(info->labelKey).c_str()) : id;
}

namespace {

// The id is first mapped to its sidebar entry, so the icon is that of the entry the section is
// reached through. The icon name is copied with its explicit length, which needs no terminator,
// and an unknown entry falls back to "info".
QString sectionIcon(const QString& id) {
  const auto* info = shell::findSection(shell::sidebarEntryFor(id.toStdString()));
  return info ? QString::fromUtf8(info->icon.data(), info->icon.size()) : QStringLiteral("info");
}

// Plain text is forced because some labels show a path or folder name: a name such as "<b>x</b>"
// must appear as typed, not be read as markup.
QLabel* label(const char* role, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setProperty("role", role);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Sections whose entries the overview counts: those the sidebar numbers.
bool counted(const shell::SectionInfo& s) {
  return s.group != shell::SectionGroup::Footer && s.id != "System" && s.id != "Terms";
}

// Dates follow the language chosen in the application, which may differ from the system's locale.
QLocale catalogueLocale() {
  return QLocale(Localisation::instance().language());
}

}  // namespace

// ---------------------------------------------------------------- placeholder

SectionPlaceholderView::SectionPlaceholderView(const QString& sectionId, QWidget* parent)
    : QWidget(parent), id_(sectionId) {
  setObjectName("sectionPlaceholder");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(32, 28, 32, 28);
  v->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  icon_ = new QLabel(this);
  title_ = label("title", this);
  title_->setObjectName("sectionTitle");
  top->addWidget(icon_);
  top->addWidget(title_, 1);
  v->addLayout(top);
  description_ = label("subtitle", this);
  description_->setObjectName("sectionDescription");
  description_->setWordWrap(true);
  v->addWidget(description_);
  note_ = label("muted", this);
  note_->setWordWrap(true);
  v->addWidget(note_);
  v->addStretch(1);
  // The labels are still empty here; the direct retranslate() call below gives them their first
  // text, and this connection refreshes them afterwards.
  connect(&Localisation::instance(), &Localisation::languageChanged, this,
          &SectionPlaceholderView::retranslate);
  retranslate();
}

QString SectionPlaceholderView::titleText() const {
  return title_->text();
}

QString SectionPlaceholderView::descriptionText() const {
  return description_->text();
}

void SectionPlaceholderView::retranslate() {
  title_->setText(sectionTitle(id_));
  // The key is built from the id, so "Items" looks up "placeholder.Items". The generic text is
  // passed along as the fallback.
  const QString key = QStringLiteral("placeholder.") + id_;
  description_->setText(ui::tr(key.toUtf8().constData(), {}, ui::tr("placeholder.generic")));
  note_->setText(ui::tr("placeholder.notYet"));
  // The pixmap has the highlight colour and the pixel ratio baked in, so a palette change needs a
  // fresh one; a new style alone would leave the old colour.
  icon_->setPixmap(
      iconPixmap(sectionIcon(id_), 26, palette().color(QPalette::Highlight), devicePixelRatioF()));
}

void SectionPlaceholderView::changeEvent(QEvent* e) {
  // Running retranslate() directly works here because it replaces texts and a pixmap and deletes
  // no widget.
  if (e->type() == QEvent::PaletteChange) retranslate();
  QWidget::changeEvent(e);
}

// ---------------------------------------------------------------- overview

ProjectOverviewView::ProjectOverviewView(CoreClient* core, ProjectContext* project, QWidget* parent)
    : QWidget(parent), core_(core), project_(project) {
  setObjectName("projectOverview");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(32, 28, 32, 28);
  v->setSpacing(6);

  heading_ = label("title", page);
  heading_->setObjectName("sectionTitle");
  v->addWidget(heading_);
  path_ = label("mono", page);
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(path_);
  mapsNote_ = label("muted", page);
  mapsNote_->setWordWrap(true);
  v->addSpacing(6);
  v->addWidget(mapsNote_);
  v->addSpacing(14);

  // Adds one framed card to the page. The title label is handed back through the reference, so
  // retranslate() can set its text later, and the returned layout takes the card's content.
  auto card = [page, v](QLabel*& title) {
    auto* frame = new QFrame(page);
    frame->setProperty("role", "card");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    title = label("cardTitle", frame);
    layout->addWidget(title);
    v->addWidget(frame);
    v->addSpacing(12);
    return layout;
  };

  auto* engineCard = card(engineTitle_);
  engine_ = label("", page);
  engineCard->addWidget(engine_);

  auto* syncCard = card(syncTitle_);
  auto* syncGrid = new QGridLayout;
  syncGrid->setHorizontalSpacing(24);
  syncGrid->setVerticalSpacing(6);
  packLabel_ = label("muted", page);
  pack_ = label("", page);
  unpackLabel_ = label("muted", page);
  unpack_ = label("", page);
  syncGrid->addWidget(packLabel_, 0, 0);
  syncGrid->addWidget(pack_, 0, 1);
  syncGrid->addWidget(unpackLabel_, 1, 0);
  syncGrid->addWidget(unpack_, 1, 1);
  // Column 2 holds nothing and takes the spare width, which keeps the times next to their captions
  // in columns 0 and 1.
  syncGrid->setColumnStretch(2, 1);
  syncCard->addLayout(syncGrid);

  auto* countsCard = card(countsTitle_);
  counts_ = new QGridLayout;
  counts_->setHorizontalSpacing(16);
  counts_->setVerticalSpacing(2);
  countsCard->addLayout(counts_);
  v->addStretch(1);

  if (project_) {
    connect(project_, &ProjectContext::countsChanged, this, [this] { rebuildCounts(); });
    connect(project_, &ProjectContext::stateChanged, this, [this] {
      // A pack or an unpack just ended: its time is new.
      const bool busy = project_->isProcessing();
      // Acts on the change from busy to idle, not on the state itself: busy, busy, idle reads the
      // record once, at the third signal.
      if (wasBusy_ && !busy) reloadSyncTimes();
      wasBusy_ = busy;
      // shownEngine_ is updated inside retranslate(), so repeated state signals with the same
      // engine do not rebuild the page.
      if (project_->engineType() != shownEngine_)
        retranslate();  // the engine decides which sections are listed
    });
    // Starts from the present state, so a view created in the middle of a pack still notices its
    // end.
    wasBusy_ = project_->isProcessing();
  }
  connect(&Localisation::instance(), &Localisation::languageChanged, this, &ProjectOverviewView::retranslate);
  retranslate();
  // The read is asynchronous: until it answers, the times show the "never" text that retranslate()
  // has just set.
  reloadSyncTimes();
}

QWidget* ProjectOverviewView::create(const SectionViewContext& context, QWidget* parent) {
  return new ProjectOverviewView(context.core, context.project, parent);
}

QString ProjectOverviewView::engineText() const {
  return engine_->text();
}

// Reads the rows back from the grid instead of from the project, so the result is what is on
// display. With three sections the grid holds six items and i takes 0, 2 and 4.
QList<QPair<QString, QString>> ProjectOverviewView::countRows() const {
  QList<QPair<QString, QString>> out;
  // Laid out in pairs: the section's button, then its number.
  for (int i = 0; i + 1 < counts_->count(); i += 2) {
    // Depends on rebuildCounts() adding each button directly before its number. The id comes from
    // a property because the button's text is translated and has its ampersands doubled.
    auto* button = qobject_cast<QPushButton*>(counts_->itemAt(i)->widget());
    auto* number = qobject_cast<QLabel*>(counts_->itemAt(i + 1)->widget());
    if (button && number) out.append({button->property("sectionId").toString(), number->text()});
  }
  return out;
}

QString ProjectOverviewView::lastPackText() const {
  return pack_->text();
}

QString ProjectOverviewView::lastUnpackText() const {
  return unpack_->text();
}

// Takes seconds since the Unix epoch in UTC and shows them in local time; no value reads as
// "never".
QString ProjectOverviewView::timeText(std::optional<uint64_t> seconds) const {
  if (!seconds) return ui::tr("overview.never");
  const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*seconds)).toLocalTime();
  return catalogueLocale().toString(when, QLocale::ShortFormat);
}

void ProjectOverviewView::reloadSyncTimes() {
  if (!core_ || !project_ || !project_->hasProject()) return;
  // The path is captured with the request, so an answer arriving after another project was opened
  // can be recognised and dropped.
  const QString path = project_->projectPath();
  auto apply = [this, path](std::optional<core::SyncMetadata> record) {
    if (!project_ || project_->projectPath() != path) return;
    // A missing record clears both times, so values from an earlier read do not linger. They are
    // stored before formatting because retranslate() formats them again.
    lastPacked_ = record ? record->lastPackedAt : std::nullopt;
    lastUnpacked_ = record ? record->lastUnpackedAt : std::nullopt;
    pack_->setText(timeText(lastPacked_));
    unpack_->setText(timeText(lastUnpacked_));
    // Emitted for a missing record too, but not for an answer that was dropped above.
    Q_EMIT syncTimesLoaded();
  };
  core_->call(
      QStringLiteral("read_project_file"),
      Json{{"projectPath", path.toStdString()}, {"relativePath", std::string(core::kSyncMetadataFileName)}},
      this,
      [apply](const Json& text) {
        // An answer that is not text counts as having no record.
        apply(text.is_string() ? core::parseSyncMetadata(text.get<std::string>()) : std::nullopt);
      },
      // No record yet: the project was never packed or unpacked here.
      [apply](const QString&) { apply(std::nullopt); });
}

void ProjectOverviewView::rebuildCounts() {
  // takeAt() gives up the layout item, and deleting that item does not delete its widget, so both
  // are deleted. Always taking index 0 empties the grid without any index shifting.
  while (QLayoutItem* item = counts_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Checked after the clearing, so without a project the grid ends up empty.
  if (!project_) return;
  const auto& counts = project_->counts();
  const auto sections = shell::visibleSections(project_->engineType().toStdString(), counts);
  int index = 0;
  const int rowsPerColumn = 8;
  for (const auto* s : sections) {
    if (!counted(*s)) continue;
    const QString id = QString::fromUtf8(s->id.data(), s->id.size());
    auto it = counts.find(s->id);
    // A section without an entry in the counts is listed with 0.
    const int n = it != counts.end() ? it->second : 0;
    // "&" would read as a mnemonic ("Maps & Events").
    auto* button = new QPushButton(sectionTitle(id).replace(QLatin1Char('&'), QStringLiteral("&&")),
                                   counts_->parentWidget());
    button->setProperty("role", "ghost");
    // countRows() identifies the row by this property.
    button->setProperty("sectionId", id);
    // The icon is drawn in the palette's text colour, which is why changeEvent() has the rows
    // rebuilt.
    button->setIcon(icon(sectionIcon(id), palette().color(QPalette::WindowText)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align: left;"));
    auto* number = label("badge", counts_->parentWidget());
    number->setText(QString::number(n));
    number->setAlignment(Qt::AlignCenter);
    number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Queued: the switch replaces this view, button included.
    connect(
        button, &QPushButton::clicked, project_, [project = project_, id] { project->selectSection(id); },
        Qt::QueuedConnection);
    // Fills downwards, eight rows to a column pair. Index 9 gives row 1, column 2, with its number
    // in column 3; index 16 starts the third pair at row 0, column 4.
    const int row = index % rowsPerColumn, column = (index / rowsPerColumn) * 2;
    counts_->addWidget(button, row, column);
    counts_->addWidget(number, row, column + 1);
    // Stretches the button columns alone; the badges keep their own width.
    counts_->setColumnStretch(column, 1);
    // Advances for listed sections only, so skipped ones leave no gap in the grid.
    ++index;
  }
}

// Refreshes everything shown, not just translated text: the heading, path and engine are read from
// the project again. Without a project the path and engine are empty.
void ProjectOverviewView::retranslate() {
  const QString path = project_ ? project_->projectPath() : QString();
  heading_->setText(QString::fromStdString(shell::projectFolderName(path.toStdString())));
  path_->setText(path);
  mapsNote_->setText(ui::tr("overview.mapsNote"));
  engineTitle_->setText(ui::tr("overview.engine"));
  const QString engine = project_ ? project_->engineType() : QString();
  // Recorded for the stateChanged handler, which compares later engines with it.
  shownEngine_ = engine;
  if (engine == QLatin1String("xp") || engine == QLatin1String("vx") || engine == QLatin1String("vxace"))
    engine_->setText(ui::tr(std::string(shell::engineBadge(engine.toStdString()).tooltipKey).c_str()));
  else
    engine_->setText(ui::tr("overview.engineUnknown"));
  // Engines other than the three tested above, including an empty one, get the "unknown" text and
  // never reach the badge lookup.
  countsTitle_->setText(ui::tr("overview.contents"));
  syncTitle_->setText(ui::tr("overview.sync"));
  packLabel_->setText(ui::tr("overview.lastPack"));
  unpackLabel_->setText(ui::tr("overview.lastUnpack"));
  pack_->setText(timeText(lastPacked_));
  unpack_->setText(timeText(lastUnpacked_));
  // Section titles on the buttons are translated, so the rows must be built again as well.
  rebuildCounts();
}

void ProjectOverviewView::changeEvent(QEvent* e) {
  // Rebuilt once the restyle is over: Qt is walking every widget while it
  // sends this, and deleting the count rows under it would crash.
  if (e->type() == QEvent::PaletteChange && !rebuildQueued_) {
    // Several palette events arriving before the queued call runs lead to one rebuild.
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before rebuilding, so a later palette change can queue another rebuild.
          rebuildQueued_ = false;
          rebuildCounts();
        },
        Qt::QueuedConnection);
  }
  QWidget::changeEvent(e);
}

}  // namespace tavrel::ui
