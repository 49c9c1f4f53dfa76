// The maps view's part of the Map Properties dialog: opening it over the open
// map and taking what it hands back into the model, as one step of the
// history with the name and parent in MapInfos.yaml; Save writes them.
#include <QDebug>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_properties.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/document.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

void MapsView::setupProperties() {
  propertiesButton_->setEnabled(true);
  connect(propertiesButton_, &QToolButton::clicked, this, &MapsView::openProperties);
}

void MapsView::openProperties() {
  const int64_t id = currentId();
  if (id <= 0 || !open_ || !mapDocument()) return;
  if (propertiesDialog_) {
    propertiesDialog_->raise();
    propertiesDialog_->activateWindow();
    return;
  }
  MapPropertiesDialog::Input input;
  input.model = model_;
  input.mapId = id;
  input.engine = engine();
  input.map = open_->plain;
  input.infos = infos_;
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  input.maps = infos_.is_object() ? maps::buildMapList(infos_, files) : maps::buildMapList(files);
  // VX draws from fixed sheets and has no tileset records to choose from.
  if (engine() != rpg::Engine::Vx) input.tilesets = tilesets_;
  QPointer<MapsView> guard(this);
  auto save = [guard](const ordered_json& values, std::function<void(std::optional<QString>)> done) {
    if (!guard) return done(QStringLiteral("the maps view is closed"));
    guard->saveProperties(values, std::move(done));
  };
  propertiesDialog_ = new MapPropertiesDialog(std::move(input), save, this);
  propertiesDialog_->open();
}

void MapsView::saveProperties(const ordered_json& values,
                              std::function<void(std::optional<QString> error)> done) {
  auto failed = [done](const QString& error) {
    qWarning().noquote() << "Failed to save map properties:" << error;
    done(error);
  };
  const int64_t id = currentId();
  const yaml::YamlDocument* doc = mapDocument();
  if (id <= 0 || !doc || !open_) return failed(ui::tr("mapsView.saveNotReady", {{"file", current_}}));

  const ordered_json record = maps::normalizedProperties(id, values);
  const ordered_json start = maps::startingProperties(id, open_->plain, infos_);
  const bool renamed = record["name"] != start["name"];
  const int64_t parent = record["parent_id"].get<int64_t>();
  const bool reparented = parent != start["parent_id"].get<int64_t>();
  if ((renamed || reparented) && infosState_ == InfosState::Unreadable)
    return failed(ui::tr("mapsTree.infosUnreadable"));
  if (reparented && !maps::canReparent(id, parent, infos_))
    return failed(ui::tr("mapsTree.moveFailed", {{"error", QString::number(parent)}}));

  // Everything is checked before anything changes.
  auto edit = maps::mapPropertiesEdit(*doc, mapDocumentPath(), engine(), record);
  if (!edit) return failed(QString::fromStdString(edit.error()));

  // The tree's part (name, parent) and the map's part are one step of the
  // history, kept in the model until Save like every other edit.
  if ((renamed || reparented) && infosState_ == InfosState::Loaded) {
    std::vector<model::Change> infoPart;
    auto add = [&](const char* key, const ordered_json& value) -> std::optional<QString> {
      auto changes = infoChanges(id, key, value);
      if (!changes) return QString::fromStdString(changes.error());
      for (auto& c : *changes) infoPart.push_back(std::move(c));
      return std::nullopt;
    };
    std::optional<QString> infoError;
    if (renamed) infoError = add("name", record["name"]);
    if (!infoError && reparented) infoError = add("parent_id", parent);
    if (infoError) return failed(*infoError);
    // Two whole-file changes of MapInfos.yaml would undo each other's: one at a time then.
    const bool whole =
        infoPart.size() > 1 &&
        std::any_of(infoPart.begin(), infoPart.end(), [](const model::Change& c) { return c.path.empty(); });
    if (whole) {
      infoPart.clear();
      std::optional<QString> e1, e2;
      auto keep = [](std::optional<QString>* slot) {
        return [slot](std::optional<QString> error) { *slot = error; };
      };
      if (renamed) changeInfo(id, "name", record["name"], false, keep(&e1));
      if (reparented) changeInfo(id, "parent_id", parent, false, keep(&e2));
      if (e1 || e2) return failed(e1 ? *e1 : *e2);
    }
    for (auto& c : infoPart) edit->changes.insert(edit->changes.begin(), std::move(c));
  } else if (renamed || reparented) {
    // No MapInfos.yaml yet: the names wait in the view for the file Save writes.
    auto ignore = [](std::optional<QString>) {};
    if (renamed) changeInfo(id, "name", record["name"], false, ignore);
    if (reparented) changeInfo(id, "parent_id", parent, false, ignore);
  }
  if (reparented && parent != 0) changeInfo(parent, "expanded", true, true, [](std::optional<QString>) {});

  if (!edit->changes.empty()) {
    edit->label = "Map properties";
    if (Status applied = applyMapEdit(std::move(*edit), selectedEvents()); !applied)
      return failed(QString::fromStdString(applied.error()));
  }
  if (renamed || reparented) {
    if (const yaml::YamlDocument* d = model_->find("YAML/MapInfos.yaml");
        d && infosState_ == InfosState::Loaded)
      infos_ = maps::plainMapInfos(*d);
    setInfosDirty(infosState_ == InfosState::Absent || model_->modified("YAML/MapInfos.yaml"));
    rebuildTree();
    updateHeader();
  }
  done(std::nullopt);
}

}  // namespace tavrel::ui
