#include "ui/maps/render/map_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ui/assets/image_decoding.h"
#include "ui/assets/model/asset_lookup.h"
#include "ui/maps/render/map_renderer.h"
#include "ui/maps/render/png_stream.h"

namespace tavrel::ui::maps {

namespace {

// The largest picture written: QImage holds at most 2 GiB.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

void ensureGuiApplication() {
  if (QGuiApplication::instance()) return;
  // No display is needed or wanted: the picture is drawn in memory.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own notes (a missing runtime folder, font lookups) are not the
  // command's output.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static int argc = 1;
  static char name[] = "tavrel";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

// The pictures one map may hold decoded at once. Far above what a real map
// needs (its tilesets, a parallax and a few dozen character sheets), and it
// keeps a map of many huge sheets from taking the machine's memory.
constexpr int64_t kPictureBudget = int64_t(1) << 30;

// Finds, decodes and accounts for the pictures of one picture: the first
// candidate path that holds one wins. What cannot be drawn is told through
// the input's note, never dropped in silence.
class Pictures {
 public:
  explicit Pictures(const MapExportInput& input) : input_(input) {}

  QImage first(const std::vector<std::string>& paths) {
    std::string problem;
    for (const std::string& path : paths) {
      const std::optional<std::string> base64 = input_.readBase64(path);
      if (!base64 || base64->empty()) continue;
      QString refusal;
      QImage image = decodeImage(QByteArray::fromBase64(QByteArray::fromStdString(*base64)), QString(),
                                 &refusal, kPictureBudget - used_);
      if (image.isNull()) {
        if (problem.empty())
          problem =
              path + ": " +
              (refusal.isEmpty() ? std::string("not a picture the engines read") : refusal.toStdString());
        continue;
      }
      // A picture that declares no size up front is held to the budget once decoded.
      if (used_ + image.sizeInBytes() > kPictureBudget) {
        note(path + ": the map's pictures would take more than " + std::to_string(kPictureBudget >> 20) +
             " MiB");
        return {};
      }
      used_ += image.sizeInBytes();
      return image;
    }
    if (!paths.empty()) note(problem.empty() ? paths.front() + ": missing" : problem);
    return {};
  }

 private:
  void note(const std::string& text) {
    if (input_.note) input_.note(text);
  }
  const MapExportInput& input_;
  int64_t used_ = 0;
};

// The marks' colours: tiles amber, events added green, removed red, changed
// magenta (the canvas marks events in blue).
const QColor kTileMark(255, 196, 0);
QColor eventColour(MapChangeMarks::EventKind kind) {
  switch (kind) {
    case MapChangeMarks::EventKind::Added:
      return QColor(46, 204, 64);
    case MapChangeMarks::EventKind::Removed:
      return QColor(255, 65, 54);
    case MapChangeMarks::EventKind::Changed:
      break;
  }
  return QColor(240, 18, 190);
}

constexpr int kLegendLine = 20;

int legendHeight(const MapExportInput& input) {
  return input.changes ? 4 * kLegendLine + 8 : 0;
}

// The marks that fall in the band [top, top + rows) of pixels (the painter
// is in picture coordinates).
void paintChanges(QPainter& painter, const MapChangeMarks& changes, int cell, int top, int rows) {
  painter.save();
  for (const auto& c : changes.cells) {
    const int y = c.y * cell;
    if (y + cell <= top || y >= top + rows) continue;
    painter.fillRect(QRect(c.x * cell, y, cell, cell), QColor(255, 196, 0, 90));
    painter.setPen(QPen(kTileMark, 1));
    painter.drawRect(QRect(c.x * cell, y, cell - 1, cell - 1));
  }
  const int pen = std::max(2, cell / 10);
  for (const auto& e : changes.events) {
    const int y = e.y * cell;
    if (y + cell <= top || y >= top + rows) continue;
    painter.setPen(QPen(eventColour(e.kind), pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const int inset = pen / 2 + 1;
    painter.drawRect(QRect(e.x * cell + inset, y + inset, cell - 2 * inset, cell - 2 * inset));
  }
  painter.restore();
}

// The legend band below the map: a swatch and a text a line.
void paintLegend(QImage& strip, const MapChangeMarks& changes) {
  strip.fill(QColor(0x16, 0x16, 0x1e));
  QPainter painter(&strip);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  const std::pair<QColor, const std::string*> lines[] = {
      {kTileMark, &changes.tilesText},
      {eventColour(MapChangeMarks::EventKind::Added), &changes.addedText},
      {eventColour(MapChangeMarks::EventKind::Removed), &changes.removedText},
      {eventColour(MapChangeMarks::EventKind::Changed), &changes.changedText},
  };
  int y = 4;
  for (const auto& [colour, text] : lines) {
    painter.setPen(QPen(colour, 3));
    painter.drawRect(QRect(8, y + 3, kLegendLine - 8, kLegendLine - 8));
    painter.setPen(Qt::white);
    painter.drawText(QRect(8 + kLegendLine + 2, y, strip.width(), kLegendLine),
                     Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(*text));
    y += kLegendLine;
  }
}

// One band of straight R G B A rows into the picture.
Status addRows(PngStream& png, const QImage& strip, int rows, std::string& row) {
  const int width = strip.width();
  for (int y = 0; y < rows; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb p = qUnpremultiply(line[x]);
      char* out = row.data() + size_t(x) * 4;
      out[0] = char(qRed(p));
      out[1] = char(qGreen(p));
      out[2] = char(qBlue(p));
      out[3] = char(qAlpha(p));
    }
    if (auto added = png.addRow(row); !added) return added;
  }
  return {};
}

}  // namespace

Result<std::string> renderMapPng(const MapExportInput& input) {
  const auto zoomIndex = zoomIndexOf(input.zoom);
  if (!zoomIndex) return fail("The zoom must be one of 0.25, 0.5, 0.75, 1, 1.25, 1.5 or 2.");
  const double zoom = kZoomLevels[*zoomIndex];
  if (!input.map.is_object()) return fail("The map file holds no map.");
  auto data = input.map.find("data");
  DecodeResult decodedGrid = decodeLayerGrid(data == input.map.end() ? nlohmann::ordered_json() : *data);
  if (!decodedGrid.grid) return fail("The map's tile table cannot be read: " + decodedGrid.error);
  const int64_t a = MapRenderer::cellSize(zoom);
  const int64_t width = decodedGrid.grid->width * a, height = decodedGrid.grid->height * a;
  if (width <= 0 || height <= 0) return fail("The map has no cells to draw.");
  if (width * height > kMaxPixels || width > 32767 || height > 32767)
    return fail("The map is too large to draw at this zoom (" + std::to_string(width) + " x " +
                std::to_string(height) + " pixels).");

  ensureGuiApplication();
  MapRenderer renderer;
  Pictures pictures(input);
  const Json* tileset = currentTileset(input.engine, input.tilesets, input.map);
  renderer.setMap(input.engine, input.map, std::move(*decodedGrid.grid), tileset);
  for (const SheetRequest& request : sheetRequests(input.engine, tileset)) {
    const QImage image = request.paths.empty()
                             ? pictures.first(assets::tilesetSheetCandidates(request.name, request.fallback))
                             : pictures.first(request.paths);
    if (!image.isNull()) renderer.sheets().store(request.slot, request.name, image);
  }
  renderer.sheetsChanged();
  ViewToggles toggles;
  toggles.events = input.events;
  if (input.events) {
    for (const EventMark& mark : renderer.events()) {
      if (mark.characterName.empty() || renderer.hasCharacter(mark.characterName)) continue;
      renderer.setCharacter(mark.characterName,
                            pictures.first({assets::characterSheetPath(mark.characterName),
                                            "Graphics/Characters/" + mark.characterName}));
    }
  }
  auto parallaxName = input.map.find("parallax_name");
  if (parallaxName != input.map.end() && parallaxName->is_string()) {
    const std::string name = parallaxName->get<std::string>();
    if (name.find_first_not_of(" \t\r\n") != std::string::npos) {
      std::vector<std::string> paths;
      for (const std::string& ending : assets::parallaxEndings())
        paths.push_back(std::string(assets::kParallaxFolder) + "/" + name + ending);
      renderer.setParallax(pictures.first(paths));
    }
  }

  // The picture is drawn and compressed a band of chunk rows at a time, so it
  // is never held whole: a 500 x 500 map at full zoom would be a gigabyte.
  auto png = PngStream::start(uint32_t(width), uint32_t(height + legendHeight(input)));
  if (!png) return fail(png.error());
  CanvasState state;
  state.mode = CanvasMode::Tile;
  // A picture of the map, not of an editing session: no dimmed layers, no grid.
  toggles.dimInactive = false;
  toggles.grid = false;
  // Cached chunks are of no use past this one picture: let the cache forget
  // the bands done.
  renderer.setChunkBudget(size_t(8) << 20);
  const int band = int(a) * kChunkCells;
  QImage strip(int(width), band, QImage::Format_ARGB32_Premultiplied);
  if (strip.isNull()) return fail("Not enough memory to draw the map.");
  std::string row(size_t(width) * 4, '\0');
  for (int top = 0; top < int(height); top += band) {
    const int rows = std::min(band, int(height) - top);
    strip.fill(Qt::transparent);
    {
      QPainter painter(&strip);
      painter.translate(0, -top);
      // A piece of the band at a time too: the renderer composes what it
      // paints in images of the size asked for.
      for (int left = 0; left < int(width); left += 4 * band)
        renderer.paint(painter, QRect(left, top, std::min(4 * band, int(width) - left), rows), zoom, toggles,
                       state, 0);
      if (input.changes) paintChanges(painter, *input.changes, int(a), top, rows);
    }
    // Row by row into straight R G B A, without a second copy of the band.
    if (auto added = addRows(*png, strip, rows, row); !added) return fail(added.error());
  }
  if (input.changes) {
    QImage legend(int(width), legendHeight(input), QImage::Format_ARGB32_Premultiplied);
    if (legend.isNull()) return fail("Not enough memory to draw the map.");
    paintLegend(legend, *input.changes);
    if (auto added = addRows(*png, legend, legend.height(), row); !added) return fail(added.error());
  }
  return png->finish();
}

}  // namespace tavrel::ui::maps
