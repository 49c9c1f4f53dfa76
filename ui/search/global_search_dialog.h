#pragma once
// The global search window ("Search (Ctrl+F)"): where a switch, a variable,
// an event command, an event, an asset name or a text is used across the
// project or one map; results grouped by map, common event, troop and
// database list, each opening its place; and the replacement of commands,
// asset names and texts, as one step of the project's history.
//
// Created once by the shell and hidden when closed, so its tab, queries,
// filters and results stay; a project change clears them.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/search_query.h"
#include "model/search_replace.h"
#include "rpg/command_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace tavrel::ui {

class ProjectContext;
class ProjectModel;
class SearchIndex;

class GlobalSearchDialog : public QDialog {
  Q_OBJECT
 public:
  enum Tab { Switches, Variables, Commands, Events, Assets, Text };

  GlobalSearchDialog(ProjectContext* project, QWidget* parent = nullptr);
  ~GlobalSearchDialog() override;

  // Opens with a request of the shell (see ui/search/model/search_request.h);
  // any other text opens the dialog as it was.
  void openWith(const QString& request);
  // Clears every query, filter, selection and message; the scope goes back to
  // the entire project.
  void resetState();
  void retranslate();

  // Asks before a Replace All; the default shows a question dialog.
  using Confirm = std::function<void(const QString& text, std::function<void(bool ok)> answer)>;
  void setConfirmation(Confirm confirm) { confirm_ = std::move(confirm); }

  // For tests and the keyboard.
  QTabWidget* tabs() const { return tabs_; }
  QTreeWidget* resultsTree() const { return tree_; }
  const std::vector<model::SearchResult>& results() const { return results_; }
  QLabel* countLabel() const { return count_; }
  QLabel* headerLabel() const { return header_; }
  QLabel* bannerLabel() const { return bannerText_; }
  QComboBox* scopeBox() const { return scope_; }
  QListWidget* switchList() const { return lists_[0].list; }
  QListWidget* variableList() const { return lists_[1].list; }
  QLineEdit* switchFilter() const { return lists_[0].filter; }
  QListWidget* commandList() const { return commandList_; }
  QLineEdit* commandFilter() const { return commandFilter_; }
  QPushButton* addParameterButton() const { return addFilter_; }
  QPushButton* replaceAllButton() const { return replaceAll_; }
  QCheckBox* replaceCommandBox() const { return replaceCommand_; }
  QComboBox* replacementCommandBox() const { return replacementCommand_; }
  QLineEdit* eventNameField() const { return eventName_; }
  QLineEdit* graphicField() const { return graphic_; }
  QLineEdit* assetField() const { return asset_; }
  QCheckBox* assetExactBox() const { return assetExact_; }
  QCheckBox* replaceAssetBox() const { return replaceAsset_; }
  QLineEdit* newAssetField() const { return newAsset_; }
  QListWidget* knownAssetList() const { return knownAssets_; }
  QLineEdit* textField() const { return text_; }
  QCheckBox* replaceTextBox() const { return replaceText_; }
  QLineEdit* newTextField() const { return newText_; }
  // The value boxes of the parameter filter rows and of the replacement rows.
  std::vector<QLineEdit*> filterValueFields() const;
  std::vector<QLineEdit*> replacementValueFields() const;
  // The "Replace" button of result `index` (null when the row has none).
  QPushButton* rowReplaceButton(size_t index) const;
  // Runs the current tab's query now (it also runs on every change).
  void runQuery();
  // Replaces one result (by index), or every result.
  void replaceOne(size_t index);
  void replaceAll();

 Q_SIGNALS:
  // The user chose a result: the shell closes the dialog and opens its place.
  void resultChosen(const model::SearchResult& result);
  // A replacement finished (its banner text is shown).
  void replaced();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct SlotList {
    QLineEdit* filter = nullptr;
    QLabel* title = nullptr;
    QListWidget* list = nullptr;
    QLabel* empty = nullptr;
  };
  struct ParameterRow {
    QWidget* row = nullptr;
    QComboBox* index = nullptr;
    QLineEdit* value = nullptr;
  };

  QWidget* buildSlotTab(int which);
  QWidget* buildCommandsTab();
  QWidget* buildEventsTab();
  QWidget* buildAssetsTab();
  QWidget* buildTextTab();
  QWidget* buildResults();
  void addParameterRow(std::vector<ParameterRow>& rows, QVBoxLayout* layout, int index, const QString& value,
                       bool replacement);
  void clearParameterRows(std::vector<ParameterRow>& rows);
  void fillReplacementDefaults(int64_t code);
  void refreshParameterHints();
  int nextFreeIndex(const std::vector<ParameterRow>& rows) const;

  void onDataLoaded();
  void refreshScopeList();
  void refreshSlotList(int which);
  void refreshCommandList();
  void refreshKnownAssets();
  void refreshGraphicSuggestions();
  void refreshMatcher();
  void showLoading(bool loading, const QString& text = {});
  void showResults();
  void refreshReplaceControls();
  // A message above the results; a success fades after a few seconds unless
  // `fades` is off (progress that the next message replaces).
  void showBanner(const QString& text, bool error, bool fades = true);
  model::SearchScope scope() const;
  model::SearchTexts texts() const;
  int64_t selectedSlot(int which) const;
  std::vector<model::ParameterFilter> parameterFilters() const;
  QString headerText() const;

  // Opens every file of `subset`, builds the replacement on the model's
  // documents, applies it as one step and writes the files it changed.
  void runReplacement(std::vector<model::SearchResult> subset, bool single);

  ProjectContext* project_;
  ProjectModel* model_;
  SearchIndex* index_;
  Confirm confirm_;
  rpg::CommandContext context_;

  QLabel* title_ = nullptr;
  QComboBox* scope_ = nullptr;
  QLineEdit* scopeFilter_ = nullptr;
  QLabel* badge_ = nullptr;
  QPushButton* clearScope_ = nullptr;
  QPushButton* close_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  SlotList lists_[2];

  QLineEdit* commandFilter_ = nullptr;
  QListWidget* commandList_ = nullptr;
  QLabel* chosenCommand_ = nullptr;
  QLabel* filtersTitle_ = nullptr;
  QVBoxLayout* filterRowsLayout_ = nullptr;
  std::vector<ParameterRow> filterRows_;
  QPushButton* addFilter_ = nullptr;
  QPushButton* clearFilters_ = nullptr;
  QLabel* filterHint_ = nullptr;
  QCheckBox* replaceCommand_ = nullptr;
  QWidget* replacementPanel_ = nullptr;
  QLabel* replacementTitle_ = nullptr;
  QComboBox* replacementCommand_ = nullptr;
  QLabel* replacementRowsTitle_ = nullptr;
  QVBoxLayout* replacementRowsLayout_ = nullptr;
  std::vector<ParameterRow> replacementRows_;
  QPushButton* addReplacementRow_ = nullptr;
  QPushButton* clearReplacementRows_ = nullptr;
  QLabel* replacementHint_ = nullptr;
  int64_t chosenCode_ = 0;

  QLabel* eventNameTitle_ = nullptr;
  QLineEdit* eventName_ = nullptr;
  QLabel* graphicTitle_ = nullptr;
  QLineEdit* graphic_ = nullptr;
  QLabel* directionTitle_ = nullptr;
  QComboBox* direction_ = nullptr;
  QLabel* patternTitle_ = nullptr;
  QComboBox* pattern_ = nullptr;
  QLabel* indexTitle_ = nullptr;
  QSpinBox* characterIndex_ = nullptr;
  QPushButton* clearGraphic_ = nullptr;
  QLabel* matcherTitle_ = nullptr;
  QLabel* matcherText_ = nullptr;
  QCheckBox* matcherExact_ = nullptr;
  QPushButton* clearMatcher_ = nullptr;
  std::optional<model::CommandListQuery> matcher_;
  QString matcherName_;

  QLabel* assetTitle_ = nullptr;
  QLineEdit* asset_ = nullptr;
  QCheckBox* assetExact_ = nullptr;
  QLabel* knownTitle_ = nullptr;
  QListWidget* knownAssets_ = nullptr;
  QLabel* noAssets_ = nullptr;
  QCheckBox* replaceAsset_ = nullptr;
  QLineEdit* newAsset_ = nullptr;
  std::vector<std::string> known_;

  QLabel* textTitle_ = nullptr;
  QLineEdit* text_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* replaceText_ = nullptr;
  QLineEdit* newText_ = nullptr;

  QStackedWidget* resultsStack_ = nullptr;
  QLabel* loading_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* replaceAll_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QPushButton* bannerClose_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<model::SearchResult> results_;
  std::vector<QPushButton*> rowButtons_;
  bool replacing_ = false;
  bool querying_ = false;
  int64_t pendingSlot_[2] = {0, 0};
};

}  // namespace tavrel::ui
