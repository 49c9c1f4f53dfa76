#pragma once
// What the main area shows for a section whose editor does not exist yet: its
// name and a line on what it will hold; and the project's overview, the landing
// view after a project opens (engine, entries per section, last pack and
// unpack), until the maps view takes that place.

#include <QWidget>
#include <optional>

#include "ui/shell/section_view.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tavrel::ui {

class CoreClient;
class ProjectContext;

// A section's name in the current language ("Items", "Switches").
QString sectionTitle(const QString& sectionId);

class SectionPlaceholderView : public QWidget {
  Q_OBJECT
 public:
  SectionPlaceholderView(const QString& sectionId, QWidget* parent = nullptr);

  QString titleText() const;
  QString descriptionText() const;
  void retranslate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString id_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* description_;
  QLabel* note_;
};

class ProjectOverviewView : public QWidget {
  Q_OBJECT
 public:
  ProjectOverviewView(CoreClient* core, ProjectContext* project, QWidget* parent = nullptr);

  // The factory the section registry holds for the landing section.
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  QString engineText() const;
  // The sections shown with their counts, in sidebar order: "Items" → "2".
  QList<QPair<QString, QString>> countRows() const;
  QString lastPackText() const;
  QString lastUnpackText() const;
  // Reads the sync record again (after a pack or an unpack).
  void reloadSyncTimes();
  void retranslate();

 Q_SIGNALS:
  // The sync record was read (or found missing).
  void syncTimesLoaded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuildCounts();
  QString timeText(std::optional<uint64_t> seconds) const;

  CoreClient* core_;
  ProjectContext* project_;
  std::optional<uint64_t> lastPacked_;
  std::optional<uint64_t> lastUnpacked_;
  bool wasBusy_ = false;
  bool rebuildQueued_ = false;
  QString shownEngine_;
  QLabel* heading_;
  QLabel* path_;
  QLabel* engineTitle_;
  QLabel* engine_;
  QLabel* countsTitle_;
  QGridLayout* counts_;
  QLabel* syncTitle_;
  QLabel* packLabel_;
  QLabel* pack_;
  QLabel* unpackLabel_;
  QLabel* unpack_;
  QLabel* mapsNote_;
};

}  // namespace tavrel::ui
