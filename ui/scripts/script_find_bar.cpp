/*
 * Searches the editor's text for the query and keeps the result as a list of byte ranges sorted by
 * start, which the highlights, the stepping, the single replace and the status line all read.
 * search() fills that list, together with the compiled pattern and the stop reason. An edit in the
 * editor marks the list stale and starts a short timer, so stepping and replacing one match search
 * first when it is stale. Offsets are Scintilla positions from end to end and need no conversion.
 * Text messages from a replace-all are kept apart from the search state, because a new search
 * follows the replacement.
 */
#include "ui/scripts/script_find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "ui/shell/code_editor.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using scripts::SearchStop;
using scripts::TextMatch;

namespace {

// A search while typing gets this long before it stops and says so.
constexpr auto kSearchBudget = std::chrono::milliseconds(400);
// The editor's text changed: search again once typing pauses.
constexpr int kResearchDelayMs = 150;

// The editor's document as Scintilla holds it: UTF-8 bytes, offsets as its positions.
std::string_view documentBytes(const CodeEditor* editor) {
  // The view borrows Scintilla's own buffer without a copy. It holds until the next change to the
  // document, so take it anew for each search and don't store it.
  const auto* data =
      static_cast<const char*>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  // The length is tested above zero before the cast, since a negative long would become a huge
  // size_t. An empty document gives an empty view.
  const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  return data && length > 0 ? std::string_view(data, static_cast<size_t>(length)) : std::string_view();
}

// Focus by Tab alone means a click on a button leaves the keyboard in the query field or the
// editor, so typing can go on after toggling an option.
QToolButton* toolButton(const char* icon, QWidget* parent, bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setProperty("role", "ghost");
  b->setAutoRaise(true);
  b->setCheckable(checkable);
  b->setIconSize(QSize(18, 18));
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::TabFocus);
  b->setIcon(ui::icon(QString::fromLatin1(icon)));
  return b;
}

// The message for a search that ended early, empty for Complete. `count` is read for
// TooManyMatches and `limits` for TooLarge; the other cases ignore both.
QString stopText(SearchStop stop, size_t count, const scripts::SearchLimits& limits) {
  switch (stop) {
    case SearchStop::TooManyMatches:
      return ui::tr("scriptSearch.tooManyMatches", {{"count", static_cast<qulonglong>(count)}});
    case SearchStop::TooComplex:
      return ui::tr("scriptSearch.tooComplex");
    case SearchStop::TooLarge:
      // Shown in MiB: the default of 16 << 20 bytes shifted right by 20 gives 16.
      return ui::tr("scriptSearch.tooLarge", {{"limit", static_cast<qulonglong>(limits.maxTextBytes >> 20)}});
    case SearchStop::OutOfTime:
      return ui::tr("scriptSearch.outOfTime");
    // The bar's limits carry no cancel flag, so this case has no words of its own.
    case SearchStop::Cancelled:
    case SearchStop::Complete:
      break;
  }
  return {};
}

}  // namespace

// The widgets are children of the bar, so Qt deletes them with it; the editor is borrowed and has
// to outlive the bar's use of it. The order below matters: the highlight toggle is set, then the
// indicator defined, then the signals connected, and the first status drawn last.
ScriptFindBar::ScriptFindBar(CodeEditor* editor, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      query_(new QLineEdit(this)),
      replace_(new QLineEdit(this)),
      replaceRow_(new QWidget(this)),
      matchCase_(toolButton("text_fields", this, true)),
      wholeWord_(toolButton("space_bar", this, true)),
      regex_(toolButton("code", this, true)),
      highlight_(toolButton("highlight", this, true)),
      previous_(toolButton("arrow_upward", this)),
      next_(toolButton("arrow_downward", this)),
      close_(toolButton("close", this)),
      replaceOne_(toolButton("find_replace", this)),
      replaceAll_(toolButton("done_all", this)),
      status_(new QLabel(this)),
      researchTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("scriptFindBar"));
  // A QWidget subclass doesn't paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  // The two fields in one column of one width; the buttons beside them.
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 6, 8, 6);
  h->setSpacing(4);
  auto* fields = new QVBoxLayout;
  fields->setSpacing(4);
  query_->setObjectName(QStringLiteral("scriptFindQuery"));
  query_->setMinimumWidth(220);
  fields->addWidget(query_);
  replace_->setObjectName(QStringLiteral("scriptReplaceText"));
  fields->addWidget(replace_);
  h->addLayout(fields, 1);

  auto* controls = new QVBoxLayout;
  controls->setSpacing(4);
  auto* findRow = new QHBoxLayout;
  findRow->setSpacing(4);
  for (QToolButton* b : {matchCase_, wholeWord_, regex_, highlight_}) findRow->addWidget(b);
  status_->setObjectName(QStringLiteral("scriptFindStatus"));
  status_->setProperty("role", "muted");
  status_->setMinimumWidth(90);
  findRow->addWidget(status_, 1);
  findRow->addWidget(previous_);
  findRow->addWidget(next_);
  findRow->addWidget(close_);
  controls->addLayout(findRow);
  // This row holds just the two replace buttons. The replace field sits in the other column, so
  // open() has to show or hide both.
  auto* replaceLayout = new QHBoxLayout(replaceRow_);
  replaceLayout->setContentsMargins(0, 0, 0, 0);
  replaceLayout->setSpacing(4);
  replaceLayout->addWidget(replaceOne_);
  replaceLayout->addWidget(replaceAll_);
  replaceLayout->addStretch(1);
  controls->addWidget(replaceRow_);
  h->addLayout(controls, 1);

  // Set before its toggled signal is connected, so nothing is painted while the indicator still
  // has no number.
  highlight_->setChecked(true);
  researchTimer_->setSingleShot(true);
  researchTimer_->setInterval(kResearchDelayMs);
  connect(researchTimer_, &QTimer::timeout, this, [this] {
    // isHidden() is about the bar itself; isVisible() would also be false when a parent is not on
    // screen.
    if (!isHidden()) search();
  });

  // Scintilla's own box indicator, drawn under the text in the accent colour.
  indicator_ = editor_->indicatorDefine(QsciScintilla::StraightBoxIndicator);
  // Run once now and again on each theme change, as Scintilla keeps its own copy of the colours.
  // Alpha goes from 0 to 255: the fill at 70 is about 27 % opaque, the outline at 160 about 63 %.
  auto applyColours = [this] {
    const ThemeColors& c = Theme::instance().colors();
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, static_cast<unsigned long>(indicator_),
                           c.accent);
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, static_cast<unsigned long>(indicator_), 70L);
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA,
                           static_cast<unsigned long>(indicator_), 160L);
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, static_cast<unsigned long>(indicator_), 1L);
  };
  applyColours();
  connect(&Theme::instance(), &Theme::changed, this, applyColours);

  // The old replace message is cleared before the search, because search() ends by writing the
  // status and would show it again.
  connect(query_, &QLineEdit::textChanged, this, [this] {
    replaceProblem_.clear();
    search();
    // Typing goes to the first match from where the cursor is.
    if (!matches_.empty()) {
      // Counted from the start of the selection, not its end, so a longer query can stay on the
      // same match. With matches at 5, 20 and 40 and the selection starting at 20, the one at 20
      // is taken; from 41 it wraps to 5.
      const long from = editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
      auto it = std::lower_bound(matches_.begin(), matches_.end(), static_cast<size_t>(from),
                                 [](const TextMatch& m, size_t at) { return m.start < at; });
      select(it == matches_.end() ? matches_.front() : *it);
    }
  });
  // Changing an option searches again but leaves the selection where it is.
  for (QToolButton* b : {matchCase_, wholeWord_, regex_})
    connect(b, &QToolButton::toggled, this, [this] { search(); });
  // A repaint is enough, since the matches are kept whether or not they are highlighted.
  connect(highlight_, &QToolButton::toggled, this, [this] { paintHighlights(); });
  connect(next_, &QToolButton::clicked, this, &ScriptFindBar::findNext);
  connect(previous_, &QToolButton::clicked, this, &ScriptFindBar::findPrevious);
  connect(close_, &QToolButton::clicked, this, &ScriptFindBar::closeBar);
  connect(replaceOne_, &QToolButton::clicked, this, &ScriptFindBar::replaceCurrent);
  connect(replaceAll_, &QToolButton::clicked, this, &ScriptFindBar::replaceAll);
  // Until the timer fires, the stored offsets may point at the wrong bytes; `stale_` lets a key
  // press search at once instead. The bar's own replacements arrive here too, which is why
  // replaceAll() sets its message after the edit.
  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    stale_ = true;
    replaceProblem_.clear();
    scheduleSearch();
  });
  connect(editor_, &QsciScintilla::selectionChanged, this, [this] { updateStatus(); });
  // The filter sees Return and Escape before the fields handle them.
  query_->installEventFilter(this);
  replace_->installEventFilter(this);

  retranslate();
  hide();
}

void ScriptFindBar::retranslate() {
  query_->setPlaceholderText(ui::tr("scriptSearch.findPlaceholder"));
  replace_->setPlaceholderText(ui::tr("scriptSearch.replacePlaceholder"));
  matchCase_->setToolTip(ui::tr("scriptSearch.matchCase"));
  wholeWord_->setToolTip(ui::tr("scriptSearch.wholeWord"));
  regex_->setToolTip(ui::tr("scriptSearch.regex"));
  highlight_->setToolTip(ui::tr("scriptSearch.highlightAll"));
  previous_->setToolTip(ui::tr("scriptSearch.previous"));
  next_->setToolTip(ui::tr("scriptSearch.next"));
  close_->setToolTip(ui::tr("scriptSearch.closeFind"));
  replaceOne_->setToolTip(ui::tr("scriptSearch.replace"));
  replaceAll_->setToolTip(ui::tr("scriptSearch.replaceAll"));
  // The buttons show just an icon, so the tooltip doubles as the name a screen reader speaks.
  for (QToolButton* b :
       {matchCase_, wholeWord_, regex_, highlight_, previous_, next_, close_, replaceOne_, replaceAll_})
    b->setAccessibleName(b->toolTip());
  // The status has no fixed text: it is put together again from the state of the last search.
  updateStatus();
}

// Asks the field itself, because isVisible() would also be false while the bar is hidden.
bool ScriptFindBar::replaceShown() const {
  return !replace_->isHidden();
}

void ScriptFindBar::openFind() {
  open(false);
}

void ScriptFindBar::openReplace() {
  open(true);
}

// Also switches a bar that is already open between find and replace. The rows are set before
// show(), so the bar appears at its final height.
void ScriptFindBar::open(bool withReplace) {
  replaceRow_->setVisible(withReplace);
  replace_->setVisible(withReplace);
  show();
  // A selection within one line is what the user means to find.
  const QString selected = editor_->selectedText();
  if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')) && selected.size() <= 200) {
    // Without the blocker the textChanged handler would search too and then move the editor's
    // selection. Now one search runs, below, and the selection stays.
    const QSignalBlocker block(query_);
    query_->setText(selected);
  }
  // Needed even when the query is unchanged: edits made while the bar was hidden started no
  // search.
  search();
  // With a query already there, opening for replace goes straight to the replacement field; with
  // an empty one the query comes first.
  QLineEdit* target = withReplace && !query_->text().isEmpty() ? replace_ : query_;
  target->setFocus(Qt::ShortcutFocusReason);
  target->selectAll();
}

// hide() has to come before paintHighlights(), which clears the indicator and then stops because
// the bar is hidden. The query text stays for the next time the bar opens.
void ScriptFindBar::closeBar() {
  researchTimer_->stop();
  hide();
  matches_.clear();
  paintHighlights();
  editor_->setFocus(Qt::OtherFocusReason);
}

// Searches at once rather than after the typing pause. A hidden bar just remembers that it is
// stale; open() searches later.
void ScriptFindBar::textReplaced() {
  stale_ = true;
  if (!isHidden()) search();
}

// The deadline is a point in time counted from this call, so ask for fresh limits right before
// each search. Size and match count keep their defaults.
scripts::SearchLimits ScriptFindBar::limits() const {
  scripts::SearchLimits limits;
  limits.deadline = std::chrono::steady_clock::now() + kSearchBudget;
  return limits;
}

// Starting a running timer restarts it. Edits at 0, 100 and 200 ms give one search at 350 ms.
void ScriptFindBar::scheduleSearch() {
  if (!isHidden()) researchTimer_->start();
}

// Everything from the previous search is reset first, so a pattern that fails to compile leaves no
// old matches beside its error. The selection and the replace message are left alone; callers deal
// with those.
void ScriptFindBar::search() {
  // A pending timer would just repeat this search.
  researchTimer_->stop();
  stale_ = false;
  matches_.clear();
  stop_ = SearchStop::Complete;
  patternError_.clear();
  scripts::SearchOptions options{matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()};
  auto compiled = scripts::SearchPattern::compile(query_->text().toStdString(), options);
  if (!compiled) {
    // The replace methods test `pattern_` and do nothing while the expression is bad.
    pattern_.reset();
    patternError_ = QString::fromStdString(compiled.error());
  } else {
    pattern_ = std::move(*compiled);
    // The matches returned with an early stop are kept and can still be stepped through.
    scripts::TextSearch found = pattern_->findAll(documentBytes(editor_), limits());
    matches_ = std::move(found.matches);
    stop_ = found.stop;
  }
  paintHighlights();
  updateStatus();
}

// Clears the whole document before filling, since an indicator moves along with edited text and
// would linger on bytes that no longer match. Returning after the clear is what removes the
// highlights when the toggle is off or the bar closes.
void ScriptFindBar::paintHighlights() {
  const long length = editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // The fill and clear calls act on the editor's one current indicator, so it is chosen each time.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator_));
  editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, length);
  if (!highlight_->isChecked() || isHidden()) return;
  for (const TextMatch& m : matches_)
    editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(m.start),
                           static_cast<long>(m.end - m.start));
}

std::vector<TextMatch> ScriptFindBar::highlightedRanges() const {
  std::vector<TextMatch> out;
  const long length = editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  long at = 0;
  const auto id = static_cast<unsigned long>(indicator_);
  while (at < length) {
    const long end = editor_->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, id, at);
    if (editor_->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, id, at) != 0)
      out.push_back({static_cast<size_t>(at), static_cast<size_t>(end)});
    // A run end that doesn't move forward would keep the loop here for good.
    if (end <= at) break;
    at = end;
  }
  return out;
}

// Binary search by start, then both ends must agree: a selection of 12..15 is not the match
// 12..16. A bare caret gives none, as matches are not empty.
std::optional<size_t> ScriptFindBar::selectedMatch() const {
  const auto start = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  const auto end = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  auto it = std::lower_bound(matches_.begin(), matches_.end(), start,
                             [](const TextMatch& m, size_t at) { return m.start < at; });
  if (it != matches_.end() && it->start == start && it->end == end)
    return static_cast<size_t>(it - matches_.begin());
  return std::nullopt;
}

void ScriptFindBar::select(const TextMatch& match) {
  replaceProblem_.clear();  // moving on: the count and place say more than the last replace-all
  const int line = static_cast<int>(editor_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                           static_cast<unsigned long>(match.start)));
  // Opens a fold that hides the line; otherwise the match would be selected but out of sight.
  editor_->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
  // Caret at the end, anchor at the start: the match is selected and in view.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(match.start),
                         static_cast<long>(match.end));
  editor_->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(match.start),
                         static_cast<long>(match.end));
  // Needed although a selection change updates the status too: stepping to a match that is already
  // selected, as with a single match, changes no selection but has cleared the message.
  updateStatus();
}

// Takes the first match that starts at or after the selection's end. From 0..3 an adjacent match
// at 3..6 is next, while a caret inside a match skips that match.
void ScriptFindBar::findNext() {
  if (stale_) search();
  if (matches_.empty()) return;
  const auto from = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  const auto selectionStart =
      static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  auto it = std::find_if(matches_.begin(), matches_.end(), [&](const TextMatch& m) {
    return m.start >= from && !(m.start == selectionStart && m.end == from);
  });
  select(it == matches_.end() ? matches_.front() : *it);  // past the last one: from the top
}

// Scans from the back for a start strictly before the selection's, so the selected match is not
// taken again. With matches at 0, 10 and 20, a selection at 20 goes to 10, and one at 0 wraps to
// 20.
void ScriptFindBar::findPrevious() {
  if (stale_) search();
  if (matches_.empty()) return;
  const auto before = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  auto it =
      std::find_if(matches_.rbegin(), matches_.rend(), [&](const TextMatch& m) { return m.start < before; });
  select(it == matches_.rend() ? matches_.back() : *it);  // before the first one: from the bottom
}

void ScriptFindBar::replaceCurrent() {
  if (editor_->isReadOnly() || !pattern_) return;
  if (stale_) search();
  const std::optional<size_t> current = selectedMatch();
  if (!current) return findNext();  // the first press finds, the next one replaces
  const TextMatch match = matches_[*current];
  // Gets the whole document with the offsets, so the text around the match counts as well. The
  // result is a string of its own and outlives the buffer that the edit below changes.
  const std::optional<std::string> with =
      pattern_->replacementFor(documentBytes(editor_), match, replace_->text().toStdString());
  // The text at those offsets no longer matches: search again and change nothing.
  if (!with) return search();
  editor_->beginUndoAction();
  // Works on Scintilla's target, not the selection. The length is passed explicitly, so an empty
  // replacement simply deletes the match.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(match.start),
                         static_cast<long>(match.end));
  editor_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(with->size()),
                         with->data());
  editor_->endUndoAction();
  // On from the end of the replacement: what it put in is not searched again.
  const size_t resume = match.start + with->size();
  editor_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(resume),
                         static_cast<long>(resume));
  // Later matches have shifted by the difference in length, so the old list can't be used.
  // Replacing 10..13 with 5 bytes resumes at 15 and moves what follows by 2.
  search();
  auto next =
      std::find_if(matches_.begin(), matches_.end(), [&](const TextMatch& m) { return m.start >= resume; });
  if (next != matches_.end())
    select(*next);
  else if (!matches_.empty())
    select(matches_.front());
}

// Needs no search first, even when stale: the pattern goes through the current text itself and
// `matches_` is not read. The result is a complete new text, put in with one edit.
void ScriptFindBar::replaceAll() {
  if (editor_->isReadOnly() || !pattern_ || pattern_->empty()) return;
  scripts::SearchLimits bounded = limits();
  const std::string_view text = documentBytes(editor_);
  scripts::SearchPattern::Replaced replaced =
      pattern_->replaceAll(text, replace_->text().toStdString(), bounded);
  if (replaced.stop != SearchStop::Complete) {
    // Nothing changed: say why instead of replacing only a part.
    replaceProblem_ = stopText(replaced.stop, 0, bounded);
    updateStatus();
    return;
  }
  // No match means no edit, so the undo history and the cursor stay as they were.
  if (replaced.count == 0) return;
  // Replacing the whole document loses the cursor and the scroll position, so both are read before
  // the edit.
  const int firstLine = editor_->firstVisibleDocLine();
  int line = 0, index = 0;
  editor_->getCursorPosition(&line, &index);
  // One step of the editor's history for every replacement.
  editor_->beginUndoAction();
  // `text` still points into the editor here; its size must be read before the replacement changes
  // the buffer.
  editor_->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL, static_cast<long>(text.size()));
  editor_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(replaced.text.size()),
                         replaced.text.data());
  editor_->endUndoAction();
  editor_->setCursorPosition(std::min(line, std::max(0, editor_->lines() - 1)), 0);
  editor_->scrollToDocLine(firstLine);
  search();
  // Set after the search, since the edit's textChanged has cleared this field. It carries the
  // success message as well as the reason for a failure, and the status is drawn once more to show
  // it.
  replaceProblem_ = ui::tr("scriptSearch.replaced", {{"count", static_cast<qulonglong>(replaced.count)}});
  updateStatus();
}

// One message wins, in this order: a bad expression, the last replace-all, an early stop, then the
// position or count. Call it after changing any of these, as it also refreshes the buttons.
void ScriptFindBar::updateStatus() {
  QString text;
  bool error = false;
  if (!patternError_.isEmpty()) {
    text = ui::tr("scriptSearch.badRegex", {{"error", patternError_}});
    error = true;
  } else if (!replaceProblem_.isEmpty()) {
    text = replaceProblem_;
  } else if (stop_ != SearchStop::Complete && stop_ != SearchStop::TooManyMatches) {
    text = stopText(stop_, matches_.size(), limits());
    error = true;
  } else if (!query_->text().isEmpty()) {
    if (matches_.empty()) {
      text = ui::tr("scriptSearch.noResults");
    } else if (const std::optional<size_t> current = selectedMatch()) {
      // The index counts from 0: index 2 of 9 matches is shown as 3 and 9.
      text = ui::tr("scriptSearch.position", {{"current", static_cast<qulonglong>(*current + 1)},
                                              {"total", static_cast<qulonglong>(matches_.size())}});
    } else {
      text = ui::tr("scriptSearch.count", {{"count", static_cast<qulonglong>(matches_.size())}});
    }
    // Too many matches is not an error, as the list found so far is usable; its message takes the
    // place of the count.
    if (stop_ == SearchStop::TooManyMatches) text = stopText(stop_, matches_.size(), limits());
  }
  status_->setText(text);
  status_->setToolTip(text);
  status_->setProperty("role", error ? "statusError" : "muted");
  // A style sheet rule that depends on a property isn't applied again when the property changes,
  // so the label is polished anew.
  status_->style()->unpolish(status_);
  status_->style()->polish(status_);
  updateButtons();
}

QString ScriptFindBar::statusText() const {
  return status_->text();
}

// Runs at the end of each status update, so a change of the editor's read-only state alone shows
// up at the next one.
void ScriptFindBar::updateButtons() {
  const bool any = !matches_.empty();
  previous_->setEnabled(any);
  next_->setEnabled(any);
  const bool editable = !editor_->isReadOnly();
  replaceOne_->setEnabled(any && editable);
  replaceAll_->setEnabled(any && editable);
}

// Returning true consumes the key, so Escape doesn't go on to a parent widget. Shift turns the
// direction in the query field; in the replace field it makes no difference.
bool ScriptFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == query_ || watched == replace_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if (key->key() == Qt::Key_Escape) {
      closeBar();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == replace_)
        replaceCurrent();
      else if (shift)
        findPrevious();
      else
        findNext();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavrel::ui
