#pragma once
// The event clipboard, one for the whole running application, so events copied
// on one map paste into another. It remembers which project it was filled in:
// events of one project never paste into another.

#include <QObject>
#include <QString>
#include <cstdint>

#include "ui/maps/model/map_events.h"

namespace tavrel::ui {

class ProjectModel;

class EventClipboard : public QObject {
  Q_OBJECT
 public:
  static EventClipboard& instance();

  struct Content {
    QString project;     // the project's folder
    QString sourceFile;  // "Map001.yaml"
    int64_t sourceMapId = 0;
    maps::CopiedEvents copied;  // deep copies of the plain events, with their bounds
  };

  void set(Content content);
  void clear();
  bool empty() const { return content_.copied.events.empty(); }
  size_t count() const { return content_.copied.events.size(); }
  const Content& content() const { return content_; }

  // Empties the clipboard when `model` opens a project other than the one it
  // was filled in.
  void follow(ProjectModel* model);

 Q_SIGNALS:
  void changed();

 private:
  EventClipboard() = default;
  Content content_;
};

}  // namespace tavrel::ui
