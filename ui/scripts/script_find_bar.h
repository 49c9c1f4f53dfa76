#pragma once
// The find bar over the code editor: Cmd/Ctrl+F finds and Cmd/Ctrl+H
// replaces in the open script, with match case, whole word, regular
// expression and highlight all; next and previous wrap around; replace and
// replace all are one undo step each. Every search is bounded (see
// ui/scripts/model/script_search.h) and says why it stopped.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/scripts/model/script_search.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QTimer;

namespace tavrel::ui {

class CodeEditor;

class ScriptFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit ScriptFindBar(CodeEditor* editor, QWidget* parent = nullptr);

  // Shows the bar (with the replace row or without), takes the editor's
  // one-line selection as the query, and puts focus in the query.
  void openFind();
  void openReplace();
  // Hides the bar, clears the highlights and gives focus back to the editor.
  void closeBar();

  void findNext();
  void findPrevious();
  void replaceCurrent();  // the selected match, then on to the next one
  void replaceAll();

  // The editor's text was replaced (another script, a reload): search it anew.
  void textReplaced();
  void retranslate();

  // Inspection (tests).
  QLineEdit* queryEdit() const { return query_; }
  QLineEdit* replaceEdit() const { return replace_; }
  QToolButton* matchCaseToggle() const { return matchCase_; }
  QToolButton* wholeWordToggle() const { return wholeWord_; }
  QToolButton* regexToggle() const { return regex_; }
  QToolButton* highlightToggle() const { return highlight_; }
  QToolButton* replaceButton() const { return replaceOne_; }
  QToolButton* replaceAllButton() const { return replaceAll_; }
  bool replaceShown() const;
  QString statusText() const;
  const std::vector<scripts::TextMatch>& matches() const { return matches_; }
  // Byte ranges the editor shows highlighted.
  std::vector<scripts::TextMatch> highlightedRanges() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void open(bool withReplace);
  void search();  // matches for the query in the editor's text, now
  void scheduleSearch();
  void paintHighlights();
  void select(const scripts::TextMatch& match);
  // The match that is selected in the editor, if the selection is one.
  std::optional<size_t> selectedMatch() const;
  void updateStatus();
  void updateButtons();
  scripts::SearchLimits limits() const;

  CodeEditor* editor_;
  QLineEdit* query_;
  QLineEdit* replace_;
  QWidget* replaceRow_;
  QToolButton* matchCase_;
  QToolButton* wholeWord_;
  QToolButton* regex_;
  QToolButton* highlight_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* close_;
  QToolButton* replaceOne_;
  QToolButton* replaceAll_;
  QLabel* status_;
  QTimer* researchTimer_;

  std::optional<scripts::SearchPattern> pattern_;
  QString patternError_;
  std::vector<scripts::TextMatch> matches_;
  scripts::SearchStop stop_ = scripts::SearchStop::Complete;
  QString replaceProblem_;  // why the last replace-all did nothing
  int indicator_ = -1;
  bool stale_ = true;  // the editor's text changed since the last search
};

}  // namespace tavrel::ui
