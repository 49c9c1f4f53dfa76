// The maps view's quick events: the dialog for a cell, and the new event
// with the pages the engine's editor writes for a door, a chest, an inn or a
// transfer, put into the map as one step.
#include <QDebug>
#include <memory>

#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/quick_event_dialog.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

namespace {

// Fixes the wording at the moment the event is made: quickEventPages gets finished strings in the
// language then set, not keys to look up later.
maps::QuickEventTexts quickTexts(const maps::QuickEventSpec& spec, const rpg::CommandContext& context) {
  maps::QuickEventTexts t;
  if (spec.gold) {
    t.obtained = ui::tr("quickEvents.obtainedGold", {{"amount", spec.amount}}).toStdString();
  } else {
    QString name = QString::fromStdString(std::string(rpg::entryName(context.items, spec.itemId)));
    // An item without a name still needs something to show, so id 7 becomes "#7".
    if (name.isEmpty()) name = QStringLiteral("#%1").arg(spec.itemId);
    t.obtained =
        (spec.amount > 1 ? ui::tr("quickEvents.obtainedItems", {{"name", name}, {"count", spec.amount}})
                         : ui::tr("quickEvents.obtainedItem", {{"name", name}}))
            .toStdString();
  }
  t.innOffer = ui::tr("quickEvents.innOffer", {{"price", spec.price}}).toStdString();
  t.yes = ui::tr("quickEvents.yes").toStdString();
  t.no = ui::tr("quickEvents.no").toStdString();
  t.notEnough = ui::tr("quickEvents.notEnough").toStdString();
  return t;
}

}  // namespace

Status MapsView::createQuickEvent(QPoint cell, const maps::QuickEventSpec& spec,
                                  const rpg::CommandContext& context) {
  if (!mapDocument() || !canvasData_) return fail("no map is open");
  const maps::LayerGrid& grid = *canvasData_->layers;
  // Both bounds are inclusive: on a map 20 cells wide, x = 25 becomes 19 and x = -3 becomes 0. The
  // inner max keeps the upper bound at 0 for an empty grid, since std::clamp is undefined when the
  // upper bound lies below the lower one.
  const maps::Cell at{std::clamp(cell.x(), 0, std::max(0, grid.width - 1)),
                      std::clamp(cell.y(), 0, std::max(0, grid.height - 1))};
  auto event = maps::defaultNewEvent(engine(), plainEvents(), at);
  if (!event) return fail(event.error());
  // Just the pages are replaced here; the rest of the event stays as defaultNewEvent made it.
  event->event["pages"] = maps::quickEventPages(engine(), spec, quickTexts(spec, context));
  return saveEditedEvent(event->event);
}

void MapsView::openQuickEvent(maps::QuickEventKind kind, QPoint cell) {
  if (!mapDocument() || !model_) return;
  // The maps and items the dialog offers, as the model holds them.
  static const char* const kNameFiles[] = {"YAML/Items.yaml", "YAML/MapInfos.yaml"};
  // Counts the loads still to come, starting at 2. The callbacks share it, so it outlives this
  // function, and whichever of them brings it to 0 goes on to open the dialog.
  auto left = std::make_shared<size_t>(std::size(kNameFiles));
  QPointer<MapsView> guard(this);
  const QString file = current_;
  for (const char* name : kNameFiles)
    model_->open(name, [guard, left, file, kind, cell](Result<const yaml::YamlDocument*>) {
      // The count goes down before the other tests, and a failed load counts too. By now the view
      // may be gone or show another map, and then no dialog opens.
      if (--*left > 0 || !guard || file != guard->current_ || !guard->mapDocument()) return;
      MapsView* self = guard.data();
      auto context = std::make_shared<rpg::CommandContext>(
          rpg::loadCommandContext(self->engine(), [self](std::string_view path) -> Result<std::string> {
            const yaml::YamlDocument* doc = self->model_ ? self->model_->find(std::string(path)) : nullptr;
            if (!doc) return fail("not held");
            return doc->serialize();
          }));
      auto* dialog = new QuickEventDialog(self->model_, kind, self->engine(), *context, self->currentId(),
                                          self->window());
      // No pointer to the dialog is kept, so it deletes itself on closing. The context is shared
      // with the handler below, which needs it when the answer comes.
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(dialog, &QuickEventDialog::created, self,
                       [guard, file, cell, context](const maps::QuickEventSpec& spec) {
                         // The answer only counts for the map it was asked on.
                         if (!guard || file != guard->current_) return;
                         if (Status s = guard->createQuickEvent(cell, spec, *context); !s)
                           guard->reportError(ui::tr("quickEvents.createFailed",
                                                     {{"error", QString::fromStdString(s.error())}}));
                       });
      dialog->open();
    });
}

}  // namespace tavrel::ui
