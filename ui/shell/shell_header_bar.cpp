/*
 * Builds the bar at the top of the window and keeps it in step with the project context and the
 * palette. The constructor creates the widgets once, wires the clicks and ends in refresh, which
 * works out texts, icons, visibility and enabled states afresh from the context. It runs again on
 * stateChanged and on a palette change, so the bar keeps no copy of project state. Clicks go to
 * the context or leave as signals; no click handler alters a button directly. Both refresh and
 * resizeEvent finish in fitWidth, which drops text when space is short.
 */
#include "ui/shell/shell_header_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/model/shell_sections.h"
#include "ui/shell/project_context.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

namespace {

// The parent owns the button, so the caller need not delete it. Icon and tooltip are left unset
// here because refresh supplies them.
QToolButton* toolButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(18, 18));
  return b;
}

// The pulsing dot of the Save button while there are unsaved edits.
class DirtyDot : public QWidget {
 public:
  explicit DirtyDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(8, 8);
    // The dot lies on top of the Save button; without this a click on it would not reach the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(60);
    // 32 steps of 60 ms make one pulse last about 1.9 seconds.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      phase_ = (phase_ + 1) % 32;
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c("#f59e0b");
    // Folds the phase into a rise and a fall: 0 to 16 climbs, then 17 gives 15 and 31 gives 1, so
    // the wrap back to 0 makes no jump.
    const int k = phase_ < 16 ? phase_ : 32 - phase_;
    // Opacity runs from 0.45 at k = 0 through 0.725 at k = 8 to 1.0 at k = 16.
    c.setAlphaF(0.45 + 0.55 * k / 16.0);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(rect());
  }
  // The timer runs between show and hide, so a hidden dot causes no repaints. The phase is kept,
  // and the pulse resumes where it stopped.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }

 private:
  QTimer timer_;
  int phase_ = 0;
};

}  // namespace

// Keeps the context as a plain pointer and uses it without a null check, so it must be valid and
// outlive the bar.
ShellHeaderBar::ShellHeaderBar(ProjectContext* project, QWidget* parent) : QWidget(parent), ctx_(project) {
  setObjectName("shellHeader");
  setFixedHeight(52);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 8, 12, 8);
  h->setSpacing(8);

  badge_ = new QLabel(this);
  badge_->setObjectName("engineBadge");
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumWidth(40);
  title_ = new QLabel(this);
  title_->setObjectName("appTitle");
  QFont tf = title_->font();
  tf.setBold(true);
  tf = scaledFont(tf, 1.08);
  title_->setFont(tf);
  version_ = new QLabel(this);
  version_->setObjectName("shellMuted");
  version_->setProperty("role", "muted");

  close_ = toolButton(this, "closeProjectButton");
  project_ = toolButton(this, "projectButton");
  project_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  openFolder_ = toolButton(this, "openFolderButton");
  search_ = toolButton(this, "searchButton");

  theme_ = toolButton(this, "themeButton");
  sync_ = new QPushButton(this);
  sync_->setObjectName("syncButton");
  save_ = new QPushButton(this);
  save_->setObjectName("primaryButton");
  save_->setProperty("role", "primary");
  test_ = new QPushButton(this);
  test_->setObjectName("testButton");
  for (auto* b : {sync_, save_, test_}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(16, 16));
  }
  // A child of the Save button and in no layout, so refresh has to place it by hand.
  dirtyDot_ = new DirtyDot(save_);

  h->addWidget(badge_);
  h->addWidget(title_);
  h->addWidget(version_);
  h->addSpacing(10);
  h->addWidget(close_);
  h->addWidget(project_);
  h->addWidget(openFolder_);
  h->addWidget(search_);
  h->addStretch(1);
  h->addWidget(theme_);
  h->addWidget(sync_);
  h->addWidget(save_);
  h->addWidget(test_);

  connect(close_, &QToolButton::clicked, this, &ShellHeaderBar::welcomeRequested);
  connect(project_, &QToolButton::clicked, this, &ShellHeaderBar::browseRequested);
  connect(openFolder_, &QToolButton::clicked, ctx_, &ProjectContext::openProjectFolder);
  connect(search_, &QToolButton::clicked, ctx_, [this] { ctx_->openSearch(QString()); });
  connect(theme_, &QToolButton::clicked, this, &ShellHeaderBar::themeToggleRequested);
  connect(sync_, &QPushButton::clicked, ctx_, &ProjectContext::syncToRpgMaker);
  connect(save_, &QPushButton::clicked, ctx_, &ProjectContext::save);
  connect(test_, &QPushButton::clicked, ctx_, &ProjectContext::playtest);
  connect(ctx_, &ProjectContext::stateChanged, this, &ShellHeaderBar::refresh);
  // Has to come last: refresh touches all the widgets created above.
  refresh();
}

// Safe to call repeatedly, since it sets values and creates no widgets. Icons are requested again
// on each call because their colour is fixed when they are made.
void ShellHeaderBar::refresh() {
  const QColor text = palette().color(QPalette::WindowText);
  const bool hasProject = ctx_->hasProject();
  const bool loading = ctx_->isLoading();
  const bool processing = ctx_->isProcessing();

  const auto badge = shell::engineBadge(hasProject ? ctx_->engineType().toStdString() : std::string());
  // The temporary std::string supplies a terminated C string and lives until the end of the
  // statement, long enough for the call.
  badge_->setText(ui::tr(std::string(badge.textKey).c_str()));
  badge_->setToolTip(ui::tr(std::string(badge.tooltipKey).c_str()));

  title_->setText(ui::tr("header.appTitle"));
  const QString version = QString::fromUtf8(core::kProductVersion.data(), core::kProductVersion.size());
  version_->setText(ui::tr("header.version", {{"version", version}}));
  version_->setToolTip(ui::tr("header.versionTooltip", {{"version", version}}));

  // Loading wins over an open project, so the old folder name is not shown while another project
  // loads.
  QString name;
  if (loading)
    name = ui::tr("header.loading");
  else if (hasProject)
    name = QString::fromStdString(shell::projectFolderName(ctx_->projectPath().toStdString()));
  else
    name = ui::tr("header.noProject");
  project_->setText(QStringLiteral("%1   %2").arg(name, ui::tr("header.browseTag")));
  project_->setIcon(ui::icon(QStringLiteral("folder_open"), text));
  project_->setToolTip(hasProject ? ui::tr("header.projectPathTooltip", {{"path", ctx_->projectPath()}}) +
                                        QLatin1Char('\n') + ui::tr("header.browseDifferentHint")
                                  : ui::tr("header.selectProjectHint"));
  project_->setEnabled(!processing && !loading);

  // Also shown while loading, when there may be no project yet, and it stays enabled then, unlike
  // the project button.
  close_->setVisible(hasProject || loading);
  close_->setIcon(ui::icon(QStringLiteral("home"), text));
  close_->setToolTip(ui::tr("header.closeProjectTooltip"));
  close_->setAccessibleName(ui::tr("header.closeProject"));
  close_->setEnabled(!processing);

  openFolder_->setVisible(hasProject);
  openFolder_->setIcon(ui::icon(QStringLiteral("folder"), text));
  openFolder_->setToolTip(ui::tr("header.openFolder"));
  search_->setVisible(hasProject);
  search_->setIcon(ui::icon(QStringLiteral("search"), text));
  search_->setToolTip(ui::tr("header.searchTooltip"));

  const bool dark = Theme::instance().mode() == ThemeMode::Dark;
  theme_->setIcon(ui::icon(dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), text));
  theme_->setToolTip(dark ? ui::tr("header.switchToLight") : ui::tr("header.switchToDark"));

  sync_->setToolTip(ctx_->isSyncingTo() ? ui::tr("header.syncingTooltip") : ui::tr("header.syncTooltip"));
  sync_->setIcon(ui::icon(QStringLiteral("upload"), palette().color(QPalette::ButtonText)));
  sync_->setEnabled(hasProject && !loading && !ctx_->isSaving() && !processing);

  save_->setText(ctx_->isSaving() ? ui::tr("header.savingButton") : ui::tr("header.saveButton"));
  save_->setToolTip(ctx_->hasUnsavedEdits() ? ui::tr("header.saveTooltip")
                                            : ui::tr("header.noChangesTooltip"));
  save_->setIcon(ui::icon(QStringLiteral("save"), QColor(Qt::white)));
  // Save needs something to write and waits for a sync in either direction, a load or other
  // processing to end.
  save_->setEnabled(hasProject && ctx_->hasUnsavedEdits() && !ctx_->isSyncingTo() && !ctx_->isSyncingFrom() &&
                    !loading && !processing);
  dirtyDot_->setVisible(ctx_->hasUnsavedEdits());
  // The dot is 8 pixels wide, so width - 12 leaves 4 pixels to its right: in a 90-pixel button it
  // spans 78 to 86.
  dirtyDot_->move(save_->width() - 12, 4);

  const auto& pt = ctx_->playtestStatus();
  test_->setVisible(hasProject && pt.available);
  test_->setText(ui::tr("header.testButton"));
  test_->setIcon(ui::icon(QStringLiteral("play_arrow"), palette().color(QPalette::ButtonText)));
  // A runner type other than "game_exe" gets the mkxp text.
  test_->setToolTip(pt.runnerType == QLatin1String("game_exe") ? ui::tr("header.testGameExeTooltip")
                                                               : ui::tr("header.testMkxpTooltip"));
  test_->setEnabled(!processing);
  // Needed after the changes above, since new texts and visibility alter the width the row asks
  // for.
  fitWidth();
}

void ShellHeaderBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitWidth();
}

// Starts from the full row each time, so words dropped in a narrow window return when it widens.
// If the row is still too wide after the third step, nothing more is dropped.
void ShellHeaderBar::fitWidth() {
  const QString syncText = ctx_->isSyncingTo() ? ui::tr("header.syncingButton") : ui::tr("header.syncButton");
  version_->show();
  title_->show();
  sync_->setText(syncText);
  auto fits = [this] {
    // Discards the layout's cached sizes, so the measurement sees the text or visibility just
    // changed.
    layout()->invalidate();
    return layout()->minimumSize().width() <= width() && layout()->sizeHint().width() <= width();
  };
  // Measures again before each step, so a later item goes only if dropping the earlier ones was
  // not enough.
  if (!fits()) version_->hide();
  if (!fits()) title_->hide();
  if (!fits()) sync_->setText(QString());  // the icon and the tooltip stay
}

void ShellHeaderBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.1);
  p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void ShellHeaderBar::changeEvent(QEvent* e) {
  // Icons carry the old text colour until they are made again.
  if (e->type() == QEvent::PaletteChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace tavrel::ui
