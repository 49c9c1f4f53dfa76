/*
 * Searches all the listed scripts in three steps: the UI thread compiles the query and asks for
 * the texts, a pool thread searches a snapshot of them, and the result is queued back to the UI
 * thread to fill the tree. Each search gets a new generation number, checked whenever control
 * returns to the panel, so a result that has been overtaken is dropped. A cancel flag for each
 * search tells an older worker to give up early. The rows carry all that painting and choosing a
 * hit need, so nothing is looked up in the scripts afterwards.
 */
#include "ui/scripts/script_search_panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>

#include "ui/scripts/script_texts.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/model/script_list.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using scripts::SearchStop;

namespace {

constexpr size_t kMaxHits = 2000;                        // listed at most
constexpr auto kSearchBudget = std::chrono::seconds(5);  // for all the scripts together
// Each keystroke restarts the pause: keys at 0 and 200 ms give one search at 450 ms.
constexpr int kTypingPauseMs = 250;

// All are stored in column 0. A heading has just FileRole; a hit has them all, with byte offsets
// for StartRole and EndRole and the three pieces of its preview for the last three.
enum Role { FileRole = Qt::UserRole + 1, LineRole, StartRole, EndRole, BeforeRole, MatchRole, AfterRole };

// As focus comes by Tab alone, a click on an option leaves the caret in the query field.
QToolButton* toggle(const char* icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setProperty("role", "ghost");
  b->setAutoRaise(true);
  b->setCheckable(true);
  b->setIconSize(QSize(18, 18));
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::TabFocus);
  b->setIcon(ui::icon(QString::fromLatin1(icon)));
  return b;
}

// A hit's row: its line number, then the line with the match marked.
class HitDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Headings have no parent and are drawn by the base class. For a hit the style draws the
  // background and selection, and the text is then drawn by hand, because one item text can't have
  // a marked part.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!index.parent().isValid()) return QStyledItemDelegate::paint(p, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Left in place, the item's own text would be drawn beneath the pieces below.
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    const ThemeColors& c = Theme::instance().colors();
    const bool selected = opt.state & QStyle::State_Selected;
    p->save();
    QRect r = opt.rect.adjusted(4, 0, -4, 0);
    QFont mono = opt.font;
    mono.setFamilies(
        {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(12);
    mono.setStyleStrategy(QFont::PreferNoShaping);  // "<=" stays two characters, as in the editor
    const QFontMetrics fm(mono);
    p->setFont(mono);
    const QString number = QString::number(index.data(LineRole).toInt());
    // Room for five digits whatever the number is, so the code starts at the same place in each
    // row.
    const int numberWidth = fm.horizontalAdvance(QStringLiteral("00000"));
    p->setPen(selected ? c.accentText : c.textMuted);
    p->drawText(QRect(r.left(), r.top(), numberWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight, number);
    int x = r.left() + numberWidth + 10;
    const int right = r.right();
    // Draws one piece at `x` and moves `x` past it, so the calls must follow the order of the
    // line. Each piece is shortened to the room left; one that would start at or beyond the right
    // edge is left out.
    auto draw = [&](const QString& text, bool match) {
      if (x >= right || text.isEmpty()) return;
      const QString shown = fm.elidedText(text, Qt::ElideRight, right - x);
      const int w = fm.horizontalAdvance(shown);
      if (match) {
        p->setPen(Qt::NoPen);
        p->setBrush(c.accentSoft);
        p->drawRoundedRect(QRect(x - 1, r.center().y() - fm.height() / 2 - 1, w + 2, fm.height() + 2), 3, 3);
      }
      p->setPen(match ? c.accentText : (selected ? c.accentText : c.text));
      p->drawText(QRect(x, r.top(), w + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
      x += w;
    };
    draw(index.data(BeforeRole).toString(), false);
    draw(index.data(MatchRole).toString(), true);
    draw(index.data(AfterRole).toString(), false);
    p->restore();
  }

  // At least 24 pixels high. The tree has uniform row heights, so the height asked for one row
  // serves for all of them.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width(), std::max(s.height(), 24)};
  }
};

// `from` must not be beyond the end, or the subtraction would wrap. The length is cut to what is
// there, so npos means the rest: in "  @hp = 1", 3 and 2 give "hp", 5 and npos give " = 1". Bytes
// that aren't valid UTF-8 become replacement characters.
QString fromBytes(const std::string& bytes, size_t from, size_t length) {
  return QString::fromUtf8(bytes.data() + from,
                           static_cast<qsizetype>(std::min(length, bytes.size() - from)));
}

}  // namespace

// What one search reads: the texts, held until its results are shown.
struct ScriptSearchPanel::Snapshot {
  // Owns the strings that the views in `sources` point into, so the two must live equally long.
  std::vector<std::shared_ptr<const std::string>> held;
  std::vector<scripts::ScriptSource> sources;
  // Scripts whose text could not be had; they are counted for the status and have no entry in
  // `sources`.
  size_t unreadable = 0;
};

// Typing waits for the pause, while the option toggles search at once. `texts` is borrowed, not
// owned.
ScriptSearchPanel::ScriptSearchPanel(ScriptTexts* texts, QWidget* parent)
    : QWidget(parent),
      texts_(texts),
      query_(new QLineEdit(this)),
      matchCase_(toggle("text_fields", this)),
      wholeWord_(toggle("space_bar", this)),
      regex_(toggle("code", this)),
      close_(new QToolButton(this)),
      title_(new QLabel(this)),
      status_(new QLabel(this)),
      results_(new QTreeWidget(this)),
      typingTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("scriptSearchPanel"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(6);
  auto* head = new QHBoxLayout;
  title_->setProperty("role", "cardTitle");
  head->addWidget(title_, 1);
  close_->setProperty("role", "ghost");
  close_->setAutoRaise(true);
  close_->setIcon(ui::icon(QStringLiteral("close")));
  close_->setFixedSize(28, 28);
  head->addWidget(close_);
  v->addLayout(head);
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  query_->setObjectName(QStringLiteral("scriptSearchQuery"));
  query_->setFixedHeight(32);
  row->addWidget(query_, 1);
  for (QToolButton* b : {matchCase_, wholeWord_, regex_}) row->addWidget(b);
  v->addLayout(row);
  status_->setObjectName(QStringLiteral("scriptSearchStatus"));
  status_->setProperty("role", "muted");
  status_->setWordWrap(true);
  v->addWidget(status_);
  results_->setObjectName(QStringLiteral("scriptSearchResults"));
  results_->setHeaderHidden(true);
  results_->setColumnCount(1);
  results_->setFrameShape(QFrame::NoFrame);
  results_->setUniformRowHeights(true);
  results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A view doesn't take ownership of its delegate, so the tree is also made its parent.
  results_->setItemDelegate(new HitDelegate(results_));
  results_->setIndentation(10);
  v->addWidget(results_, 1);

  typingTimer_->setSingleShot(true);
  typingTimer_->setInterval(kTypingPauseMs);
  connect(typingTimer_, &QTimer::timeout, this, &ScriptSearchPanel::searchNow);
  // textChanged passes a string, so the overload of start() without arguments has to be picked.
  connect(query_, &QLineEdit::textChanged, typingTimer_, qOverload<>(&QTimer::start));
  for (QToolButton* b : {matchCase_, wholeWord_, regex_})
    connect(b, &QToolButton::toggled, this, &ScriptSearchPanel::searchNow);
  connect(close_, &QToolButton::clicked, this, &ScriptSearchPanel::closeRequested);
  connect(results_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
  connect(results_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { choose(item); });
  // A script written meanwhile: its hits may be stale.
  connect(texts_, &ScriptTexts::dropped, this, [this] {
    // Goes through the timer so that several scripts written in a row cause one search. A panel
    // that is not visible doesn't search.
    if (!query_->text().isEmpty() && isVisible()) typingTimer_->start();
  });
  query_->installEventFilter(this);
  results_->installEventFilter(this);
  retranslate();
}

// Asks a running worker to stop but doesn't wait for it. The worker shares ownership of its texts,
// pattern and flag, so it can finish after the panel is gone.
ScriptSearchPanel::~ScriptSearchPanel() {
  if (cancel_) cancel_->store(true);
}

void ScriptSearchPanel::retranslate() {
  title_->setText(ui::tr("scriptSearch.allTitle"));
  query_->setPlaceholderText(ui::tr("scriptSearch.allPlaceholder"));
  matchCase_->setToolTip(ui::tr("scriptSearch.matchCase"));
  wholeWord_->setToolTip(ui::tr("scriptSearch.wholeWord"));
  regex_->setToolTip(ui::tr("scriptSearch.regex"));
  close_->setToolTip(ui::tr("scriptSearch.closeAll"));
  for (QToolButton* b : {matchCase_, wholeWord_, regex_, close_}) b->setAccessibleName(b->toolTip());
}

// Just stores the list; the results shown stay until the next search. Its order is the order of
// the scripts in the results.
void ScriptSearchPanel::setScripts(std::vector<std::string> files) {
  files_ = std::move(files);
}

// An empty `query` keeps the text from last time. Setting a new text starts the typing timer,
// which searchNow() stops again, so one search runs.
void ScriptSearchPanel::activate(const QString& query) {
  if (!query.isEmpty()) query_->setText(query);
  query_->setFocus(Qt::ShortcutFocusReason);
  query_->selectAll();
  if (!query_->text().isEmpty()) searchNow();
}

QString ScriptSearchPanel::statusText() const {
  return status_->text();
}

void ScriptSearchPanel::setStatus(const QString& text, bool error) {
  status_->setText(text);
  // An empty status is hidden so that it leaves no gap above the results.
  status_->setVisible(!text.isEmpty());
  status_->setProperty("role", error ? "statusError" : "muted");
  status_->style()->unpolish(status_);
  status_->style()->polish(status_);
}

// The way to start a search: it raises the older search's flag and moves the generation on, even
// when the new query turns out to be empty or bad, so an older result can't fill the cleared tree.
void ScriptSearchPanel::searchNow() {
  typingTimer_->stop();
  if (cancel_) cancel_->store(true);  // an older search still running is abandoned
  runSearch(++generation_);
}

// An empty query or a bad expression ends here, with finished() emitted before the call returns.
// Otherwise finished() comes from show(), and a search that is overtaken doesn't emit it.
void ScriptSearchPanel::runSearch(quint64 generation) {
  results_->clear();
  searching_ = false;
  const std::string query = query_->text().toStdString();
  if (query.empty()) {
    setStatus(QString(), false);
    Q_EMIT finished();
    return;
  }
  // The values are matched by position and must keep the field order of SearchOptions: match case,
  // whole word, regex.
  auto compiled = scripts::SearchPattern::compile(
      query, {matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()});
  if (!compiled) {
    setStatus(ui::tr("scriptSearch.badRegex", {{"error", QString::fromStdString(compiled.error())}}), true);
    Q_EMIT finished();
    return;
  }
  searching_ = true;
  setStatus(ui::tr("scriptSearch.searching"), false);
  // Shared because the callback and the worker's function each hold it, and both may be copied.
  auto pattern = std::make_shared<scripts::SearchPattern>(std::move(*compiled));
  QPointer<ScriptSearchPanel> self(this);
  texts_->ensure(files_, [self, generation, pattern] {
    // By now the panel may be gone or a newer search begun; `self` has to be tested before any
    // member is touched.
    if (!self || generation != self->generation_) return;
    auto snapshot = std::make_shared<Snapshot>();
    std::optional<std::pair<std::string, std::string>> open;
    if (self->openText_) open = self->openText_();
    for (const std::string& file : self->files_) {
      std::shared_ptr<const std::string> text;
      // The editor's text takes the place of the stored one for the open script, so the offsets
      // fit what the editor shows. It is copied, so typing during the search doesn't change what
      // the worker reads.
      if (open && open->first == file)
        text = std::make_shared<const std::string>(open->second);
      else
        text = self->texts_->text(file);
      if (!text) {
        ++snapshot->unreadable;
        continue;
      }
      // The view points into the shared string, not into the vector, so it stays good when `held`
      // grows.
      snapshot->held.push_back(text);
      // A hit's script number is an index into this list. It can differ from the one in `files_`,
      // because scripts without a text are left out.
      snapshot->sources.push_back({file, *text});
    }
    // A new flag for each search: clearing and reusing the old one could let an abandoned worker
    // carry on.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    self->cancel_ = cancel;
    // Off the UI thread: a slow pattern over many scripts never holds the window.
    QThreadPool::globalInstance()->start([self, generation, pattern, snapshot, cancel] {
      scripts::SearchLimits limits;
      limits.cancel = cancel.get();
      // Counted from when the worker starts, so time spent waiting for a free thread doesn't use
      // up the five seconds.
      limits.deadline = std::chrono::steady_clock::now() + kSearchBudget;
      auto found = std::make_shared<scripts::ScriptsSearch>(
          scripts::searchScripts(snapshot->sources, *pattern, kMaxHits, limits));
      // Back on the UI thread through the application, which outlives the panel.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, generation, snapshot, found] {
            // Checked again, as a new search may have started while this one ran or its result
            // waited in the queue.
            if (!self || generation != self->generation_) return;
            self->searching_ = false;
            self->show(*snapshot, *found);
          },
          Qt::QueuedConnection);
    });
  });
}

// Relies on the hits being in script order: a change of script number closes one group and opens
// the next. Hits in scripts 0, 0 and 3 give two headings, counting 2 and 1.
void ScriptSearchPanel::show(const Snapshot& snapshot, const scripts::ScriptsSearch& found) {
  results_->clear();
  QTreeWidgetItem* group = nullptr;
  // No script has this index, so the first hit opens a group.
  size_t groupScript = SIZE_MAX;
  int groupCount = 0;
  // A heading's count is known once its last hit has been added, so its text is written here: at
  // the next group, and once more after the loop. Without a group it does nothing.
  auto closeGroup = [&] {
    if (group)
      group->setText(0, QStringLiteral("%1  (%2)")
                            .arg(QString::fromStdString(scriptLabel(snapshot.sources[groupScript].filename)))
                            .arg(groupCount));
  };
  for (const scripts::ScriptHit& hit : found.hits) {
    if (hit.script != groupScript) {
      closeGroup();
      groupScript = hit.script;
      groupCount = 0;
      group = new QTreeWidgetItem(results_);
      group->setData(0, FileRole, QString::fromStdString(snapshot.sources[hit.script].filename));
      group->setToolTip(0, QString::fromStdString(snapshot.sources[hit.script].filename));
      QFont bold = group->font(0);
      bold.setBold(true);
      group->setFont(0, bold);
      group->setExpanded(true);
    }
    ++groupCount;
    auto* item = new QTreeWidgetItem(group);
    const QString file = QString::fromStdString(snapshot.sources[hit.script].filename);
    item->setData(0, FileRole, file);
    item->setData(0, LineRole, static_cast<int>(hit.line));
    item->setData(0, StartRole, static_cast<qlonglong>(hit.match.start));
    item->setData(0, EndRole, static_cast<qlonglong>(hit.match.end));
    // The preview is cut at the match into three pieces for the delegate to draw one after
    // another.
    item->setData(0, BeforeRole, fromBytes(hit.preview, 0, hit.previewAt));
    item->setData(0, MatchRole, fromBytes(hit.preview, hit.previewAt, hit.previewLength));
    item->setData(0, AfterRole, fromBytes(hit.preview, hit.previewAt + hit.previewLength, std::string::npos));
    const QString line = QString::fromStdString(hit.preview);
    // The delegate doesn't draw this text, but the base class still measures it for the row's
    // size.
    item->setText(0, QStringLiteral("%1: %2").arg(hit.line).arg(line));
    item->setToolTip(0, line);
  }
  closeGroup();
  // Done once the rows exist, as a heading without children has nothing to unfold.
  results_->expandAll();

  QStringList lines;
  bool error = false;
  if (found.hits.empty())
    lines << ui::tr("scriptSearch.noResults");
  else
    lines << ui::tr(found.scriptsWithHits == 1 ? "scriptSearch.summaryOneScript" : "scriptSearch.summary",
                    {{"count", static_cast<qulonglong>(found.hits.size())},
                     {"scripts", static_cast<qulonglong>(found.scriptsWithHits)}});
  // Reaching the hit limit is not an error, since the hits listed are good; running out of steps
  // or time is marked as one. Oversized scripts are reported from their own list below, whatever
  // the stop was.
  switch (found.stop) {
    case SearchStop::TooManyMatches:
      lines << ui::tr("scriptSearch.firstResults", {{"count", static_cast<qulonglong>(found.hits.size())}});
      break;
    case SearchStop::TooComplex:
      lines << ui::tr("scriptSearch.tooComplexAll");
      error = true;
      break;
    case SearchStop::OutOfTime:
      lines << ui::tr("scriptSearch.outOfTime");
      error = true;
      break;
    default:
      break;
  }
  if (!found.tooLarge.empty())
    lines << ui::tr("scriptSearch.skippedLarge", {{"count", static_cast<qulonglong>(found.tooLarge.size())}});
  if (snapshot.unreadable > 0)
    lines << ui::tr("scriptSearch.unreadable", {{"count", static_cast<qulonglong>(snapshot.unreadable)}});
  setStatus(lines.join(QLatin1Char('\n')), error);
  Q_EMIT finished();
}

// The file name comes from the row itself, so a hit still opens the right script if the list of
// files has changed since the search. The line counts from 1 and the offsets are bytes.
void ScriptSearchPanel::choose(QTreeWidgetItem* item) {
  if (!item || !item->parent()) return;  // a script's heading only folds
  Q_EMIT hitChosen(item->data(0, FileRole).toString(), item->data(0, LineRole).toInt(),
                   item->data(0, StartRole).toLongLong(), item->data(0, EndRole).toLongLong());
}

// Serves the query field and the results: Escape closes from either, and the other keys apply to
// the query.
bool ScriptSearchPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) {
    Q_EMIT closeRequested();
    return true;
  }
  if (watched == query_) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Return doesn't wait for the typing pause; searchNow() stops the timer.
      searchNow();
      return true;
    }
    if (key->key() == Qt::Key_Down && results_->topLevelItemCount() > 0) {
      // Down goes to the first hit.
      QTreeWidgetItem* first = results_->topLevelItem(0);
      // The top item is a script's heading, so its first child is the first hit. It is made
      // current before the focus moves, so the arrow keys carry on from there.
      results_->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
      results_->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavrel::ui
