/*
 * Holds the copied events in one application-wide object that announces each replacement or
 * clearing, and drops them when another project opens.
 */
#include "ui/maps/event_clipboard.h"

#include "ui/shell/project_model.h"

namespace tavrel::ui {

EventClipboard& EventClipboard::instance() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static EventClipboard* clipboard = new EventClipboard;
  return *clipboard;
}

void EventClipboard::set(Content content) {
  content_ = std::move(content);
  Q_EMIT changed();
}

void EventClipboard::clear() {
  if (empty() && content_.sourceFile.isEmpty()) return;
  content_ = Content{};
  Q_EMIT changed();
}

void EventClipboard::follow(ProjectModel* model) {
  if (!model) return;
  connect(model, &ProjectModel::projectChanged, this, [this](const QString& path) {
    if (path != content_.project) clear();
  });
}

}  // namespace tavrel::ui
