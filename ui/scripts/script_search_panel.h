#pragma once
// Search in every script (Cmd/Ctrl+Shift+F): a query with match case, whole
// word and regular expression, and the hits grouped by script, each with its
// line; choosing a hit opens the script at that line. The texts come through
// the project model (ScriptTexts); the open script is searched as the editor
// holds it. The search itself runs off the UI thread and is bounded: a newer
// query abandons it, and every stop is said in the status line.

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/scripts/model/script_search.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

namespace tavrel::ui {

class ScriptTexts;

class ScriptSearchPanel : public QWidget {
  Q_OBJECT
 public:
  // The text of the open script as the editor holds it (its unsaved edits).
  using OpenText = std::function<std::optional<std::pair<std::string, std::string>>()>;

  ScriptSearchPanel(ScriptTexts* texts, QWidget* parent = nullptr);
  ~ScriptSearchPanel() override;

  // The scripts to search, in list order (file names inside Scripts/).
  void setScripts(std::vector<std::string> files);
  void setOpenText(OpenText openText) { openText_ = std::move(openText); }

  // Focus in the query, its text selected; `query` replaces it when not empty.
  void activate(const QString& query = {});
  void retranslate();

  // Inspection (tests).
  QLineEdit* queryEdit() const { return query_; }
  QToolButton* matchCaseToggle() const { return matchCase_; }
  QToolButton* wholeWordToggle() const { return wholeWord_; }
  QToolButton* regexToggle() const { return regex_; }
  QTreeWidget* results() const { return results_; }
  QString statusText() const;
  bool isSearching() const { return searching_; }
  // Runs the search now instead of after the typing pause.
  void searchNow();

 Q_SIGNALS:
  // A hit was chosen: the script, its 1-based line, and the match's byte range.
  void hitChosen(const QString& file, int line, qsizetype start, qsizetype end);
  void closeRequested();
  void finished();  // a search's results are shown (tests)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Snapshot;
  void runSearch(quint64 generation);
  void show(const Snapshot& snapshot, const scripts::ScriptsSearch& found);
  void setStatus(const QString& text, bool error);
  void choose(QTreeWidgetItem* item);

  ScriptTexts* texts_;
  std::vector<std::string> files_;
  OpenText openText_;
  QLineEdit* query_;
  QToolButton* matchCase_;
  QToolButton* wholeWord_;
  QToolButton* regex_;
  QToolButton* close_;
  QLabel* title_;
  QLabel* status_;
  QTreeWidget* results_;
  QTimer* typingTimer_;
  quint64 generation_ = 0;
  std::shared_ptr<std::atomic<bool>> cancel_;
  bool searching_ = false;
};

}  // namespace tavrel::ui
