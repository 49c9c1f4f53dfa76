#include "convert/converter.h"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/utf8.h"
#include "convert/driver_pool.h"
#include "convert/driver_text.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/pack.h"
#include "convert/scripts.h"
#include "convert/unpack.h"
#include "convert/yaml/emitter.h"
#include "convert/yaml/parser.h"
#include "core/project_layout.h"

namespace tavrel::convert {
namespace fs = std::filesystem;
using driver::Commit;

namespace {

// One listed file: where it is and the base name it is converted under.
struct Listed {
  fs::path path;
  std::string name;  // file name, as text
  std::string base;  // before the last dot, as text
};

// Regular files (links followed) of `dir` whose extension is exactly `extension`,
// in the order the file system lists them.
Result<std::vector<Listed>> listFiles(const fs::path& dir, std::string_view extension) {
  std::vector<Listed> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string raw = it->path().filename().string();
    if (core::fileExtension(raw) != extension) continue;
    std::error_code statusError;
    if (!fs::is_regular_file(it->status(statusError)) || statusError) continue;
    out.push_back({it->path(), utf8::lossy(raw), utf8::lossy(raw.substr(0, raw.rfind('.')))});
  }
  if (ec) return fail(fileio::errorText(ec));
  return out;
}

Commit writeTo(fs::path target, std::string bytes) {
  auto shared = std::make_shared<std::string>(std::move(bytes));
  return [target = std::move(target), shared]() -> Status {
    if (auto s = fileio::writeFileAtomic(target, *shared); !s)
      return fail("Failed to write " + target.string() + ": " + s.error());
    return {};
  };
}

void report(const Progress& progress, size_t index, size_t total, std::string_view name) {
  if (progress) progress(index + 1, total, name);
}

// YAML file -> Marshal bytes: read as UTF-8, parse, repair tags, convert, dump.
Result<std::string> packYamlFile(const fs::path& yamlPath, std::string_view base) {
  auto text = fileio::readFile(yamlPath);
  if (!text) return fail("Failed to read " + yamlPath.string() + ": " + text.error());
  if (!utf8::valid(*text)) return fail("Failed to read " + yamlPath.string() + ": stream did not contain valid UTF-8");
  auto value = yaml::parseYaml(*text);
  if (!value) return fail("Failed to parse " + yamlPath.string() + ": " + value.error());
  normalise(*value, base);
  marshal::MarshalDocument doc;
  doc.setRoot(packValue(*value, doc));
  return marshal::dump(doc);
}

unsigned poolSize(unsigned workers) { return workers == 0 ? driver::defaultWorkerCount() : workers; }

std::string dataFileName(std::string_view base, const std::string& extension) {
  return std::string(base) + "." + extension;
}

}  // namespace

Result<std::string> unpackProject(const fs::path& root, const Progress& progress, unsigned workers) {
  const fs::path dataDir = root / "Data";
  const fs::path yamlDir = root / "YAML";
  if (!fileio::exists(dataDir)) return fail("Data directory not found at " + dataDir.string());
  std::error_code ec;
  fs::create_directories(yamlDir, ec);
  if (ec) return fail("Failed to create YAML directory: " + fileio::errorText(ec));
  const std::string extension = core::detectDataExtension(dataDir);
  auto listed = listFiles(dataDir, extension);
  if (!listed) return fail("Failed to read Data dir: " + listed.error());
  const std::vector<Listed>& files = *listed;

  auto convert = [&](size_t i) -> Result<Commit> {
    const Listed& file = files[i];
    auto bytes = fileio::readFile(file.path);
    if (!bytes) return fail("Failed to read " + file.path.string() + ": " + bytes.error());
    if (file.base == "Scripts") {
      auto plan = planScriptsUnpack(*bytes);
      if (!plan) return fail(plan.error());
      auto shared = std::make_shared<ScriptsUnpackPlan>(std::move(*plan));
      return Commit([shared, &root] { return writeScriptsUnpack(*shared, root); });
    }
    auto doc = marshal::load(*bytes);
    if (!doc) return fail("Failed to parse " + file.path.string() + ": " + doc.error());
    bytes->clear();
    bytes->shrink_to_fit();
    auto text = yaml::emitYaml(unpackValue(*doc, doc->root()));
    if (!text) return fail("Failed to serialize " + file.base + " to YAML: " + text.error());
    return writeTo(yamlDir / (file.base + ".yaml"), std::move(*text));
  };
  auto started = [&](size_t i) { report(progress, i, files.size(), files[i].name); };
  if (auto s = driver::runInOrder(files.size(), poolSize(workers), convert, started); !s)
    return fail(s.error());
  return "Successfully unpacked " + std::to_string(files.size()) + " data files to YAML & Scripts";
}

Result<std::string> packProject(const fs::path& root, const std::optional<std::string>& database,
                                const Progress& progress, unsigned workers) {
  enum class Mode { Whole, ScriptsOnly, OneFile } mode = Mode::Whole;
  if (database && !driver::trimUnicodeSpace(*database).empty() && *database != "all")
    mode = *database == "Scripts" ? Mode::ScriptsOnly : Mode::OneFile;

  const fs::path dataDir = root / "Data";
  const fs::path yamlDir = root / "YAML";
  const fs::path scriptsDir = root / "Scripts";
  // Checked before anything is touched: the name must stay inside YAML and Data.
  if (mode == Mode::OneFile && !driver::isPlainFileName(*database))
    return fail("Invalid database name: " + *database);
  // An empty archive written over the game's scripts would lose them all.
  if (mode == Mode::ScriptsOnly && !fileio::exists(yamlDir / "Scripts.yaml") && !fileio::exists(scriptsDir))
    return fail("No scripts to pack: neither YAML/Scripts.yaml nor the Scripts folder exists");

  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return fail("Failed to create Data directory: " + fileio::errorText(ec));
  const std::string extension = core::detectDataExtension(dataDir);
  const std::string archiveName = dataFileName("Scripts", extension);

  auto scriptsCommit = [&](std::string bytes) -> Commit {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    return [shared, target = dataDir / archiveName, &extension]() -> Status {
      if (auto s = fileio::writeFileAtomic(target, *shared); !s)
        return fail("Failed to write Scripts." + extension + ": " + s.error());
      return {};
    };
  };

  if (mode == Mode::ScriptsOnly) {
    report(progress, 0, 1, "Scripts");
    auto bytes = packScripts(root);
    if (!bytes) return fail(bytes.error());
    if (auto s = scriptsCommit(std::move(*bytes))(); !s) return fail(s.error());
    return "Packed " + archiveName;
  }

  if (mode == Mode::OneFile) {
    const std::string& base = *database;
    const fs::path yamlPath = yamlDir / (base + ".yaml");
    if (!fileio::exists(yamlPath)) return fail("File not found: " + yamlPath.string());
    report(progress, 0, 1, base + ".yaml");
    auto bytes = packYamlFile(yamlPath, base);
    if (!bytes) return fail(bytes.error());
    if (auto s = writeTo(dataDir / dataFileName(base, extension), std::move(*bytes))(); !s)
      return fail(s.error());
    return "Packed " + dataFileName(base, extension);
  }

  // Whole project: the scripts archive first (when there is a Scripts folder),
  // then every YAML file but the script manifest, in listing order.
  const bool withScripts = fileio::exists(scriptsDir);
  std::vector<Listed> files;
  std::optional<std::string> listingFailure;  // reported after the archive is written, as a serial run would
  if (fileio::exists(yamlDir)) {
    auto listed = listFiles(yamlDir, "yaml");
    if (listed) {
      for (auto& f : *listed)
        if (f.base != "Scripts") files.push_back(std::move(f));
    } else {
      listingFailure = "Failed to read YAML dir: " + listed.error();
    }
  }
  const size_t offset = withScripts ? 1 : 0;
  const size_t total = offset + files.size();

  auto convert = [&](size_t i) -> Result<Commit> {
    if (i < offset) {
      auto bytes = packScripts(root);
      if (!bytes) return fail(bytes.error());
      return scriptsCommit(std::move(*bytes));
    }
    const Listed& file = files[i - offset];
    auto bytes = packYamlFile(file.path, file.base);
    if (!bytes) return fail(bytes.error());
    return writeTo(dataDir / dataFileName(file.base, extension), std::move(*bytes));
  };
  auto started = [&](size_t i) { report(progress, i, total, i < offset ? "Scripts" : files[i - offset].name); };
  if (auto s = driver::runInOrder(total, poolSize(workers), convert, started); !s)
    return fail(s.error());
  if (listingFailure) return fail(*listingFailure);
  return "Successfully packed " + std::to_string(total) + " files to Data/ (*." + extension + ")";
}

}  // namespace tavrel::convert
