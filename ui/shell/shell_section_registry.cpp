/*
 * Keeps the factories for section views by section id and finds the one for a section.
 */
#include <QHash>

#include "ui/shell/model/shell_sections.h"
#include "ui/shell/section_view.h"

namespace tavrel::ui {

namespace {
// Created on first use, so registering during static initialisation works in any order.
QHash<QString, SectionViewFactory>& registry() {
  static QHash<QString, SectionViewFactory> factories;
  return factories;
}
}  // namespace

void registerSectionView(const QString& sectionId, SectionViewFactory factory) {
  registry().insert(sectionId, std::move(factory));
}

// An exact id wins over the shared views; without a match the result is an empty factory.
SectionViewFactory sectionViewFactory(const QString& sectionId) {
  auto& r = registry();
  if (auto it = r.find(sectionId); it != r.end()) return it.value();
  const std::string id = sectionId.toStdString();
  if (id == "Switches" || id == "Variables") {
    if (auto it = r.find(QStringLiteral("SwitchesVariables")); it != r.end()) return it.value();
  }
  if (shell::isDatabaseSection(id)) {
    if (auto it = r.find(QStringLiteral("Database")); it != r.end()) return it.value();
  }
  return {};
}

}  // namespace tavrel::ui
