#pragma once
// The database form's cards for structured values: class learnings, enemy
// actions and drops, VX Ace's initial equipment, rank tables and id sets,
// and a troop's battle pages with their conditions and command lists. Each
// card sends its whole changed value through `apply` (one history step) and
// asks for the form to be built again through `rebuild` when rows come or go.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rpg/command_context.h"
#include "rpg/schema.h"
#include "ui/database/model/database_fields.h"

class QComboBox;
class QVBoxLayout;

namespace tavrel::ui {

class ProjectModel;
class DocumentCommandList;

struct StructuredCardHost {
  ProjectModel* model = nullptr;
  rpg::Engine engine = rpg::Engine::VxAce;
  std::string file;
  std::string section;
  // Builds a titled card (the form's style).
  std::function<QWidget*(const QString& title, const QString& subtitle)> card;
  std::function<void(const database::Json& fields)> apply;
  // The same for a letter typed: the letters of one burst are one step.
  std::function<void(const database::Json& fields)> type;
  // The selected entry's value under a key, as it is now.
  std::function<database::Json(const std::string& key)> entryValue;
  std::function<void()> rebuild;
  // Names for the rank rows and the pickers: elements (index = id) and states.
  // Shared, not copied: every field's handler holds a copy of the host.
  std::shared_ptr<const std::vector<std::string>> elements;
  std::shared_ptr<const rpg::CommandContext> context;
  // A page's command list is being written: the form stays as it is.
  std::function<void(bool)> pageWriting;
};

// An id field whose ids the project names (VX Ace armor types from the
// System's `armor_types`): a box of "0001: Name"; null when `names` is empty.
QComboBox* namedIdField(std::shared_ptr<const std::vector<rpg::NamedEntry>> names, int64_t value,
                        std::function<void(int64_t)> sent);

// Adds the cards the section's entries have in the host's engine.
void addStructuredCards(QVBoxLayout* form, const database::Json& entry, const StructuredCardHost& host);

// The troop's pages: a tab per page with its condition, span and commands;
// Add Page and Delete Page. `slot` is the troop's index in the file's list.
// The page being edited (kept across rebuilds of the form) is `currentPage`.
void addTroopPages(QVBoxLayout* form, const database::Json& entry, size_t slot, int& currentPage,
                   const StructuredCardHost& host);

// The picture behind a troop's enemy markers, as the engine's editor shows
// it: VX Ace the System's two battlebacks, XP the System's battleback, VX
// none. Empty paths when the engine or the project has none.
std::vector<QString> battlebackPaths(rpg::Engine engine, const database::Json& system);

}  // namespace tavrel::ui
