// The maps view's part of the Map Properties dialog: opening it over the open
// map and saving what it hands back, as one step of the map's history plus
// the name and parent in MapInfos.yaml, then writing both files.
#include <QDebug>
#include <QKeyEvent>
#include <QToolButton>

#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_properties.h"
#include "ui/shell/i18n.h"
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

  // The tree's part goes through the info path the header and the drags use;
  // these calls do not write, so they answer at once.
  std::optional<QString> infoError;
  auto keep = [&infoError](std::optional<QString> error) {
    if (error && !infoError) infoError = error;
  };
  if (renamed) changeInfo(id, "name", record["name"], false, keep);
  if (reparented) {
    if (parent != 0) changeInfo(parent, "expanded", true, false, keep);
    changeInfo(id, "parent_id", parent, false, keep);
  }
  if (infoError) return failed(*infoError);
  if (renamed || reparented) {
    setInfosDirty(true);
    rebuildTree();
    updateHeader();
  }

  // The map's part last, so that the next undo takes back the size and the
  // tiles together.
  if (!edit->changes.empty()) {
    if (Status applied = applyMapEdit(std::move(*edit), selectedEvents()); !applied)
      return failed(QString::fromStdString(applied.error()));
  }

  QPointer<MapsView> guard(this);
  save([guard, failed, done](bool ok) {
    if (ok) return done(std::nullopt);
    const QString error = guard ? guard->saveError() : QString();
    failed(error.isEmpty() ? QStringLiteral("the map could not be written") : error);
  });
}

}  // namespace tavrel::ui
