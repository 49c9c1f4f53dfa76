#include "convert/converter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/page_buffer.h"
#include "base/utf8.h"
#include "convert/digest_record.h"
#include "convert/driver_pool.h"
#include "convert/driver_text.h"
#include "convert/engine_forms.h"
#include "convert/engine_shape.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "convert/pack.h"
#include "convert/scripts.h"
#include "convert/unpack.h"
#include "rpg/project_layout.h"
#include "rpg/schema.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"

namespace tavrel::convert {
namespace fs = std::filesystem;
using driver::Commit;

namespace {

// One listed file: where it is and the base name it is converted under.
struct Listed {
  fs::path path;
  std::string name;  // file name, as text
  std::string base;  // before the last dot, as text
  uint64_t size = 0;
  bool link = false;  // a symbolic link (to a regular file), not the file itself
};

// Largest first, ties in list order: the run then ends on small files instead
// of one worker finishing a large one while the other waits.
std::vector<size_t> largestFirst(const std::vector<uint64_t>& weights) {
  std::vector<size_t> order(weights.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  return order;
}

uint64_t largestSize(const std::vector<Listed>& files) {
  uint64_t largest = 0;
  for (const auto& f : files) largest = std::max(largest, f.size);
  return largest;
}

// Regular files (links followed) of `dir` whose extension is exactly `extension`,
// in the order the file system lists them.
Result<std::vector<Listed>> listFiles(const fs::path& dir, std::string_view extension) {
  std::vector<Listed> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(fileio::errorText(errno));
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string raw = e->d_name;
    if (rpg::fileExtension(raw) != extension) continue;
    // One look at the entry, by its name in the open folder: a plain file as
    // it is, a link (or an entry of unknown kind) followed, for its kind and
    // its size.
    struct stat st {};
    const bool plain = e->d_type == DT_REG;
    if (::fstatat(::dirfd(d), e->d_name, &st, plain ? AT_SYMLINK_NOFOLLOW : 0) != 0 || !S_ISREG(st.st_mode))
      continue;
    bool link = false;
    if (!plain) {
      struct stat self {};
      link = ::fstatat(::dirfd(d), e->d_name, &self, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(self.st_mode);
    }
    out.push_back({dir / raw, utf8::lossy(raw), utf8::lossy(raw.substr(0, raw.rfind('.'))),
                   static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), link});
  }
  const int failed = errno;
  ::closedir(d);
  if (failed != 0) return fail(fileio::errorText(failed));
  return out;
}

// Confines the files of a run (see driver::confine): the folders named up
// front are walked once, and a file directly in one of them only when it is a
// link itself. The folders must exist when named, or never be made by the run.
class Confinement {
 public:
  explicit Confinement(fs::path realRoot) : realRoot_(std::move(realRoot)) {}

  Status addFolder(const fs::path& folder) {
    auto real = driver::confine(realRoot_, folder);
    if (!real) return fail(real.error());
    folders_.emplace_back(folder, std::move(*real));
    return {};
  }

  Result<fs::path> operator()(const fs::path& path) const {
    const fs::path parent = path.parent_path();
    for (const auto& [folder, real] : folders_)
      if (folder == parent) return driver::confineEntry(realRoot_, real, folder, path.filename().string());
    return driver::confine(realRoot_, path);
  }

 private:
  fs::path realRoot_;
  std::vector<std::pair<fs::path, fs::path>> folders_;  // (as named, real)
};

// Folders whose entries a run changed, flushed once every file is in place,
// and the one flush of the run's staged files before the first is put in
// place (a flush per file cost more than converting it). Touched only by
// commits, which all run on the calling thread.
struct Folders {
  std::set<fs::path> paths;
  fileio::FlushBeforeCommit staged;
  void insert(fs::path folder) { paths.insert(std::move(folder)); }
};

// The Commit that puts a staged file in place; nothing for an unchanged one.
Commit commitOf(fileio::StagedFile staged, const std::string& failure, Folders& folders) {
  if (staged.temporary().empty()) return Commit([]() -> Status { return {}; });
  auto shared = std::make_shared<fileio::StagedFile>(std::move(staged));
  return Commit([shared, failure, &folders]() -> Status {
    if (auto s = folders.staged.ensure(*shared); !s) return fail(failure + s.error());
    if (auto s = shared->commit(); !s) return fail(failure + s.error());
    folders.insert(shared->target().parent_path());
    return {};
  });
}

// Stages `bytes` beside the real location of `target` (a link inside the
// project is written through, and stays a link); the returned Commit renames
// the staged file into place, or does nothing when the target already holds
// these bytes. `failure` starts every write error text.
Result<Commit> stageFile(const Confinement& confine, const fs::path& target, std::string_view bytes,
                         const std::string& failure, Folders& folders, fileio::Flush flush) {
  auto real = confine(target);
  if (!real) return fail(real.error());
  // Most files of a run come out as they were: leaving those alone spares a
  // flush to disk each, and their time stamps stay true.
  if (fileio::holdsExactly(*real, bytes)) return Commit([]() -> Status { return {}; });
  auto staged = fileio::StagedFile::create(*real, bytes, flush);
  if (!staged) return fail(failure + staged.error());
  return commitOf(std::move(*staged), failure, folders);
}

// Writes a file's text as it is made, piece by piece beside the real location
// of `target` (see stageFile), so that the text is never held whole. Falls
// back to the whole text when the fast writer declines the document.
Result<Commit> streamFile(const Confinement& confine, const fs::path& target,
                          const marshal::MarshalDocument& doc, const std::string& serializeFailure,
                          const std::string& failure, Folders& folders, Digest& written) {
  auto real = confine(target);
  if (!real) return fail(real.error());
  auto writer = fileio::StagedWriter::open(*real, fileio::Flush::Later);
  if (!writer) return fail(failure + writer.error());
  std::string writeError;
  DigestStream digest;
  auto sink = [&](std::string_view piece) {
    digest.add(piece);
    auto s = writer->write(piece);
    if (!s) writeError = s.error();
    return s.ok();
  };
  switch (unpackTo(doc, sink)) {
    case StreamResult::SinkFailed:
      return fail(failure + writeError);
    case StreamResult::Declined: {
      auto text = unpackText(doc);
      if (!text) return fail(serializeFailure + text.error());
      written = digestOf(*text);
      return stageFile(confine, target, *text, failure, folders, fileio::Flush::Later);
    }
    case StreamResult::Written:
      written = digest.finish();
      break;
  }
  auto staged = writer->finish();
  if (!staged) return fail(failure + staged.error());
  return commitOf(std::move(*staged), failure, folders);
}

std::string writeFailure(const fs::path& target) {
  return "Failed to write " + target.string() + ": ";
}

Status syncFolders(const Folders& folders) {
  // Flushed together: one folder after another cost a wait on the disk each.
  const std::vector<fs::path> paths(folders.paths.begin(), folders.paths.end());
  const std::vector<Status> flushed = fileio::syncFolders(paths);
  for (size_t i = 0; i < paths.size(); ++i)
    if (!flushed[i]) return fail("Failed to write " + paths[i].string() + ": " + flushed[i].error());
  return {};
}

// The end of a successful run: the caller's `placed`, then the one flush of
// every folder the run changed, with the project's own folder when `placed`
// may have put something there.
Status finishRun(Folders& folders, const fs::path& realRoot, const Placed& placed) {
  if (placed) {
    placed();
    folders.insert(realRoot);
  }
  return syncFolders(folders);
}

// A folder the run created is removed again when the run fails, if it is
// still empty: a failed run leaves the project as it found it.
class CreatedFolder {
 public:
  explicit CreatedFolder(fs::path path) : path_(std::move(path)), existed_(fileio::exists(path_)) {}
  ~CreatedFolder() {
    if (existed_ || kept_) return;
    std::error_code ec;
    fs::remove(path_, ec);  // only an empty folder goes
  }
  void keep() { kept_ = true; }
  CreatedFolder(const CreatedFolder&) = delete;
  CreatedFolder& operator=(const CreatedFolder&) = delete;

 private:
  fs::path path_;
  bool existed_;
  bool kept_ = false;
};

// Removes what a killed run left in the project's own folders. A folder whose
// real location leaves the project is not touched.
void removeLeftovers(const fs::path& realRoot, std::initializer_list<fs::path> dirs) {
  for (const auto& dir : dirs)
    if (auto real = driver::confine(realRoot, dir)) fileio::removeLeftoverTemporaries(*real);
}

Result<fs::path> canonicalRoot(const fs::path& root) {
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (ec) return fail("Project folder not found at " + root.string() + ": " + fileio::errorText(ec));
  return real;
}

void report(const Progress& progress, size_t index, size_t total, std::string_view name) {
  if (progress) progress(index + 1, total, name);
}

// Storage a pack worker reuses from one file to the next: fresh memory costs
// more than converting most files. The text is kept; the document only after
// a small file, so that a worker never holds the document of one large file
// while it reads another. The bytes go to disk in pieces and are never held.
struct PackScratch {
  std::string text;
  marshal::MarshalDocument document;
  Digest textDigest;  // of the last text read
};
constexpr uint64_t kPackDocumentKeptUpTo = 512 * 1024;  // bytes of YAML
// Texts this large are read into pages of their own (see packYamlDocument).
// Mapping and giving back pages costs about a millisecond a file, so only the
// largest files, whose holes in the heap are the ones that hurt, pay it.
constexpr uint64_t kPackTextInOwnPagesFrom = uint64_t(2) << 20;
constexpr size_t kBytesPiece = 256 * 1024;

// YAML file -> Marshal document (in the scratch): read as UTF-8, parse, repair
// tags, convert. `listedSize`: the file's size when it was listed.
Status packYamlDocumentIn(const Confinement& confine, const fs::path& yamlPath, std::string_view base,
                          rpg::Engine engine, PackScratch& scratch, uint64_t listedSize,
                          const std::function<bool(const Digest&)>& unchanged, bool& skipped) {
  if (auto inside = confine(yamlPath); !inside) return fail(inside.error());
  // A large file's text is read into pages of its own and given back as soon
  // as the tree holds what it needs. Kept in the heap it left a hole there
  // that the next large file's text did not fit in: a worker's memory then
  // grew with every large file it read.
  const bool large = listedSize >= kPackTextInOwnPagesFrom;
  PageBuffer largeText;
  Status read =
      large ? fileio::readFileInto(yamlPath, largeText) : fileio::readFileInto(yamlPath, scratch.text);
  if (!read) return fail("Failed to read " + yamlPath.string() + ": " + read.error());
  const std::string_view text = large ? largeText.view() : std::string_view(scratch.text);
  scratch.textDigest = digestOf(text);
  if (unchanged && unchanged(scratch.textDigest)) {
    skipped = true;
    return {};
  }
  // Once a file's content is read, its text goes before its Marshal nodes are
  // made, so that the two are never held together.
  auto releaseText = [&] {
    largeText.release();
    if (scratch.text.size() > kPackDocumentKeptUpTo) std::string().swap(scratch.text);
  };
  // Text must be UTF-8. The block reading checks that as it reads, so only
  // text it does not take is checked here, before the general reading.
  marshal::MarshalDocument& doc = scratch.document;
  doc.clear();
  // Room for what the text can hold, so that the arrays of a document kept
  // from file to file never move while they grow (each move touches fresh
  // memory). A large file's document is let go after it, and grows as it goes.
  if (text.size() <= kPackDocumentKeptUpTo) doc.reserveBytes(text.size(), text.size() / 8 + 16);
  // Most files go from text to Marshal nodes in one pass; the rest, and any
  // text outside the block layout, through a tree.
  if (!normaliseTouches(base)) {
    if (packBlockText(text, doc)) return {};
    doc.clear();
  } else if (rpg::isMapFileName(base)) {
    if (packMapText(text, engine, doc, releaseText) != MapPacked::No) return {};
    doc.clear();
  }
  if (!utf8::valid(text))
    return fail("Failed to read " + yamlPath.string() + ": stream did not contain valid UTF-8");
  auto value = yaml::parseYaml(text);
  if (!value) return fail("Failed to parse " + yamlPath.string() + ": " + value.error());
  releaseText();  // the tree holds all it needs
  normalise(*value, base, engine);
  doc.setRoot(packValue(*value, doc));
  return {};
}

// `unchanged`, when given, is asked with the text's digest once the text is
// read; when it says so the file is not converted and `skipped` is set.
Status packYamlDocument(const Confinement& confine, const fs::path& yamlPath, std::string_view base,
                        rpg::Engine engine, PackScratch& scratch, uint64_t listedSize,
                        const std::function<bool(const Digest&)>& unchanged, bool& skipped) {
  skipped = false;
  Status packed =
      packYamlDocumentIn(confine, yamlPath, base, engine, scratch, listedSize, unchanged, skipped);
  if (!packed || skipped) return packed;
  // Refused when the engine could not load what it made.
  if (std::string problem = engineShapeProblem(scratch.document, base); !problem.empty())
    return fail("Failed to pack " + yamlPath.string() + ": " + problem);
  applyEngineForms(scratch.document, engine);
  return packed;
}

// Whether the data file `target` still holds the bytes `entry` recorded.
bool holdsRecorded(const Confinement& confine, const fs::path& target, const DigestEntry& entry) {
  auto real = confine(target);
  if (!real) return false;
  auto bytes = fileio::readFile(*real);
  return bytes && digestOf(*bytes) == entry.data;
}

// Whether `path` is a regular file itself, not a link to one.
bool isPlainRegularFile(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The digest of everything the scripts archive is packed from: the manifest
// and every script file, by name, each file by its size and the digest of its
// bytes (so that an unpack need not keep the sources it wrote to tell them).
// `keep`, when given, receives the script files that are plain entries of the
// folder, so that a pack that follows does not read them again. `placed`,
// when given, is what an unpack has just put in place: its files are not read
// back (a link among them still is).
Digest scriptsSourceDigest(const fs::path& root, ScriptTexts* keep = nullptr,
                           const StagedScripts* placed = nullptr) {
  DigestStream digest;
  auto addDigest = [&](std::string_view name, const ScriptFileDigest* file) {
    const std::string size = file ? std::to_string(file->size) : std::string("-");
    digest.add(name);
    digest.add(std::string_view("\0", 1));
    digest.add(size);
    digest.add(std::string_view("\0", 1));
    if (!file) return;
    unsigned char lanes[16];
    for (int i = 0; i < 8; ++i) {
      lanes[i] = static_cast<unsigned char>(file->digest.a >> (8 * i));
      lanes[8 + i] = static_cast<unsigned char>(file->digest.b >> (8 * i));
    }
    digest.add(std::string_view(reinterpret_cast<const char*>(lanes), sizeof lanes));
  };
  auto addBytes = [&](std::string_view name, const std::string* bytes) {
    if (!bytes) return addDigest(name, nullptr);
    const ScriptFileDigest file{bytes->size(), digestOf(*bytes)};
    addDigest(name, &file);
  };
  auto addFile = [&](std::string_view name, const fs::path& path) {
    auto bytes = fileio::readFile(path);
    addBytes(name, bytes ? &*bytes : nullptr);
  };
  const fs::path manifest = root / "YAML" / "Scripts.yaml";
  if (placed && isPlainRegularFile(manifest))
    addBytes("YAML/Scripts.yaml", &placed->manifestText);
  else
    addFile("YAML/Scripts.yaml", manifest);
  if (auto listed = listFiles(root / "Scripts", "rb")) {
    std::vector<Listed> files = std::move(*listed);
    std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) { return a.path < b.path; });
    std::optional<fileio::OpenFolder> folder;
    if (keep)
      if (auto opened = fileio::OpenFolder::open(root / "Scripts")) folder.emplace(std::move(*opened));
    for (const Listed& f : files) {
      const std::string name = f.path.filename().string();
      if (placed) {
        if (auto it = placed->digests.find(name); it != placed->digests.end() && !f.link) {
          addDigest(name, &it->second);
          continue;
        }
      }
      if (folder && driver::isPlainFileName(name)) {
        // A link reads nothing here and is read through below, as before.
        std::string bytes;
        if (auto read = folder->readEntryInto(name, bytes)) {
          addBytes(name, *read ? &bytes : nullptr);
          if (*read) keep->emplace(name, std::move(bytes));
          continue;
        }
      }
      addFile(name, f.path);
    }
  }
  return digest.finish();
}

// The document's Marshal bytes written beside the real location of `target`
// piece by piece (see stageFile).
Result<Commit> streamDocument(const Confinement& confine, const fs::path& target,
                              const marshal::MarshalDocument& doc, const std::string& failure,
                              Folders& folders, Digest& written) {
  auto real = confine(target);
  if (!real) return fail(real.error());
  auto writer = fileio::StagedWriter::open(*real, fileio::Flush::Later);
  if (!writer) return fail(failure + writer.error());
  std::string writeError;
  DigestStream digest;
  const marshal::ByteSink sink = [&](std::string_view piece) {
    digest.add(piece);
    auto s = writer->write(piece);
    if (!s) writeError = s.error();
    return s.ok();
  };
  if (!marshal::dumpTo(doc, sink, kBytesPiece)) return fail(failure + writeError);
  written = digest.finish();
  auto staged = writer->finish();
  if (!staged) return fail(failure + staged.error());
  return commitOf(std::move(*staged), failure, folders);
}

// Storage a worker reuses from one file to the next, so that a run touches
// fresh memory only for its largest file instead of for every file. Lent out
// one at a time per worker and freed with the run.
template <class T>
class ScratchPool {
 public:
  class Lease {
   public:
    Lease(ScratchPool& pool, std::unique_ptr<T> item) : pool_(pool), item_(std::move(item)) {}
    ~Lease() { pool_.giveBack(std::move(item_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() { return *item_; }
    T* operator->() { return item_.get(); }

   private:
    ScratchPool& pool_;
    std::unique_ptr<T> item_;
  };

  explicit ScratchPool(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

  Lease lend() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return Lease(*this, make_());
    std::unique_ptr<T> item = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(item));
  }

 private:
  void giveBack(std::unique_ptr<T> item) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(item));
  }
  std::function<std::unique_ptr<T>()> make_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> free_;
};

// Sized for the largest file up front: storage that grew file by file would
// leave each smaller buffer behind as a hole the size of the file before.
struct UnpackScratch {
  explicit UnpackScratch(uint64_t largestInput) {
    const size_t in = static_cast<size_t>(std::min<uint64_t>(largestInput, size_t{1} << 30));
    bytes.reserve(in + 1);
    document.reserveBytes(in, in / 2 + 16);
  }
  std::string bytes;
  marshal::MarshalDocument document;
};

unsigned poolSize(unsigned workers) {
  return workers == 0 ? driver::defaultWorkerCount() : workers;
}

std::string dataFileName(std::string_view base, const std::string& extension) {
  return std::string(base) + "." + extension;
}

}  // namespace

Result<std::string> unpackProject(const fs::path& root, const Progress& progress, unsigned workers,
                                  const std::vector<std::string>& leaveOut, const Placed& placed) {
  const fs::path dataDir = root / "Data";
  const fs::path yamlDir = root / "YAML";
  const fs::path scriptsDir = root / "Scripts";
  if (!fileio::exists(dataDir)) return fail("Data directory not found at " + dataDir.string());
  auto realRoot = canonicalRoot(root);
  if (!realRoot) return fail(realRoot.error());
  for (const fs::path& dir : {dataDir, yamlDir, scriptsDir})
    if (auto inside = driver::confine(*realRoot, dir); !inside) return fail(inside.error());
  removeLeftovers(*realRoot, {dataDir, yamlDir, scriptsDir});

  CreatedFolder yamlFolder(yamlDir);
  CreatedFolder scriptsFolder(scriptsDir);
  std::error_code ec;
  fs::create_directories(yamlDir, ec);
  if (ec) return fail("Failed to create YAML directory: " + fileio::errorText(ec));
  Confinement confine(*realRoot);
  for (const fs::path& dir : {dataDir, yamlDir})
    if (auto s = confine.addFolder(dir); !s) return fail(s.error());
  const std::string extension = rpg::detectDataExtension(dataDir);
  auto listed = listFiles(dataDir, extension);
  if (!listed) return fail("Failed to read Data dir: " + listed.error());
  if (!leaveOut.empty())
    std::erase_if(*listed, [&](const Listed& f) {
      return std::find(leaveOut.begin(), leaveOut.end(), f.name) != leaveOut.end();
    });
  const std::vector<Listed>& files = *listed;

  Folders folders;
  ScratchPool<UnpackScratch> scratchPool(
      [largest = largestSize(files)] { return std::make_unique<UnpackScratch>(largest); });
  std::shared_ptr<StagedScripts> scriptsPlaced;                   // set by the scripts commit, on this thread
  std::vector<std::optional<DigestEntry>> digests(files.size());  // each item writes its own
  auto convert = [&](size_t i) -> Result<Commit> {
    const Listed& file = files[i];
    if (auto inside = confine(file.path); !inside) return fail(inside.error());
    auto scratch = scratchPool.lend();
    std::string& bytes = scratch->bytes;
    if (auto read = fileio::readFileInto(file.path, bytes); !read)
      return fail("Failed to read " + file.path.string() + ": " + read.error());
    const Digest dataDigest = digestOf(bytes);
    if (file.base == "Scripts") {
      digests[i] = DigestEntry{dataDigest, {}};  // its sources' digest once they are in place
      auto staged = stageScriptsUnpack(bytes, root, {}, &scratch->document, fileio::Flush::Later);
      if (!staged) return fail(staged.error());
      auto shared = std::make_shared<StagedScripts>(std::move(*staged));
      return Commit([shared, &folders, &scriptsPlaced]() -> Status {
        // Only a folder an entry was renamed into needs a flush: unchanged
        // scripts are the common case, and a flush costs milliseconds.
        for (auto& f : shared->files) {
          if (f.temporary().empty()) continue;
          folders.insert(f.target().parent_path());
          if (auto s = folders.staged.ensure(f); !s)
            return fail("Failed to write " + f.target().string() + ": " + s.error());
        }
        if (auto s = commitScriptsUnpack(*shared); !s) return s;
        scriptsPlaced = shared;
        return {};
      });
    }
    marshal::MarshalDocument& doc = scratch->document;
    if (auto loaded = marshal::loadInto(bytes, doc); !loaded)
      return fail("Failed to parse " + file.path.string() + ": " + loaded.error());
    const fs::path target = yamlDir / (file.base + ".yaml");
    Digest written;
    auto commit =
        streamFile(confine, target, doc,
                   "Failed to serialize " + file.base + " to YAML: ", writeFailure(target), folders, written);
    if (commit) digests[i] = DigestEntry{dataDigest, written};
    return commit;
  };
  // The scripts archive holds text compressed about four to one.
  std::vector<uint64_t> work;
  for (const Listed& f : files) work.push_back(f.base == "Scripts" ? f.size * 4 : f.size);
  size_t begun = 0;
  auto started = [&](size_t i) { report(progress, begun++, files.size(), files[i].name); };
  if (auto s = driver::runAllOrNothing(files.size(), poolSize(workers), convert, started, largestFirst(work));
      !s)
    return fail(s.error());
  yamlFolder.keep();
  scriptsFolder.keep();
  // Stale copies go only now that everything else is in place.
  if (scriptsPlaced) {
    removeStaleScripts(*scriptsPlaced);
    for (const auto& path : scriptsPlaced->stale) folders.insert(path.parent_path());
  }
  if (auto s = finishRun(folders, *realRoot, placed); !s) return fail(s.error());
  DigestRecord record;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!digests[i]) continue;
    if (files[i].base == "Scripts")
      digests[i]->source = scriptsSourceDigest(root, nullptr, scriptsPlaced.get());
    record[dataFileName(files[i].base, extension)] = *digests[i];
  }
  // Without the record the next pack only writes every file again.
  (void)writeDigestRecord(*realRoot, record);
  return "Successfully unpacked " + std::to_string(files.size()) + " data files to YAML & Scripts";
}

Result<std::string> packProject(const fs::path& root, const std::optional<std::string>& database,
                                const Progress& progress, unsigned workers, const Placed& placed) {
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
  // A wrong folder would otherwise get an empty Data folder and a success.
  if (mode == Mode::Whole && !fileio::exists(yamlDir) && !fileio::exists(scriptsDir))
    return fail("Nothing to pack: neither YAML nor Scripts exists in " + root.string());

  auto realRoot = canonicalRoot(root);
  if (!realRoot) return fail(realRoot.error());
  for (const fs::path& dir : {dataDir, yamlDir, scriptsDir})
    if (auto inside = driver::confine(*realRoot, dir); !inside) return fail(inside.error());
  removeLeftovers(*realRoot, {dataDir, yamlDir, scriptsDir});

  CreatedFolder dataFolder(dataDir);
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return fail("Failed to create Data directory: " + fileio::errorText(ec));
  Confinement confine(*realRoot);
  for (const fs::path& dir : {dataDir, yamlDir})
    if (auto s = confine.addFolder(dir); !s) return fail(s.error());
  const std::string extension = rpg::detectDataExtension(dataDir);
  // The data files' extension names the engine whose classes pack writes.
  const rpg::Engine engine = rpg::engineFromDataExtension(extension).value_or(rpg::Engine::Vx);
  const std::string archiveName = dataFileName("Scripts", extension);
  const std::string archiveFailure = "Failed to write Scripts." + extension + ": ";
  Folders folders;

  // One file written on this thread, all or nothing by itself.
  auto writeOne = [&](const fs::path& target, std::string_view bytes, const std::string& failure) -> Status {
    auto commit = stageFile(confine, target, bytes, failure, folders, fileio::Flush::Now);
    if (!commit) return fail(commit.error());
    if (auto s = (*commit)(); !s) return s;
    dataFolder.keep();
    return finishRun(folders, *realRoot, placed);
  };

  // A data file is left as it is when its source and its bytes are both as the
  // last run recorded them.
  DigestRecord record = readDigestRecord(*realRoot);
  auto recorded = [&](const std::string& name) -> const DigestEntry* {
    auto it = record.find(name);
    return it == record.end() ? nullptr : &it->second;
  };
  auto untouched = [&](const std::string& name, const fs::path& target, const Digest& source) {
    const DigestEntry* entry = recorded(name);
    return entry && entry->source == source && holdsRecorded(confine, target, *entry);
  };
  auto noCommit = [] { return Commit([]() -> Status { return {}; }); };

  if (mode == Mode::ScriptsOnly) {
    report(progress, 0, 1, "Scripts");
    const Digest source = scriptsSourceDigest(root);
    if (!untouched(archiveName, dataDir / archiveName, source)) {
      auto bytes = packScripts(root, dataDir / archiveName);
      if (!bytes) return fail(bytes.error());
      if (auto s = writeOne(dataDir / archiveName, *bytes, archiveFailure); !s) return fail(s.error());
      record[archiveName] = DigestEntry{digestOf(*bytes), source};
      (void)writeDigestRecord(*realRoot, record);
    } else if (auto s = finishRun(folders, *realRoot, placed); !s) {
      return fail(s.error());
    }
    return "Packed " + archiveName;
  }

  if (mode == Mode::OneFile) {
    const std::string& base = *database;
    const fs::path yamlPath = yamlDir / (base + ".yaml");
    if (!fileio::exists(yamlPath)) return fail("File not found: " + yamlPath.string());
    report(progress, 0, 1, base + ".yaml");
    PackScratch scratch;
    std::error_code sizeError;
    const uint64_t size = fs::file_size(yamlPath, sizeError);
    const std::string name = dataFileName(base, extension);
    const fs::path target = dataDir / name;
    bool skipped = false;
    auto unchanged = [&](const Digest& source) { return untouched(name, target, source); };
    if (auto s = packYamlDocument(confine, yamlPath, base, engine, scratch, sizeError ? 0 : size, unchanged,
                                  skipped);
        !s)
      return fail(s.error());
    if (!skipped) {
      const std::string bytes = marshal::dump(scratch.document);
      if (auto s = writeOne(target, bytes, writeFailure(target)); !s) return fail(s.error());
      record[name] = DigestEntry{digestOf(bytes), scratch.textDigest};
      (void)writeDigestRecord(*realRoot, record);
    } else if (auto s = finishRun(folders, *realRoot, placed); !s) {
      return fail(s.error());
    }
    return "Packed " + name;
  }

  // Whole project: the scripts archive first (when there is a Scripts folder),
  // then every YAML file but the script manifest, in listing order.
  const bool withScripts = fileio::exists(scriptsDir);
  std::vector<Listed> files;
  if (fileio::exists(yamlDir)) {
    auto listed = listFiles(yamlDir, "yaml");
    if (!listed) return fail("Failed to read YAML dir: " + listed.error());
    for (auto& f : *listed)
      if (f.base != "Scripts") files.push_back(std::move(f));
  }
  const size_t offset = withScripts ? 1 : 0;
  const size_t total = offset + files.size();
  ScratchPool<PackScratch> scratchPool([] { return std::make_unique<PackScratch>(); });
  std::vector<std::optional<DigestEntry>> digests(total);  // each item writes its own

  auto convert = [&](size_t i) -> Result<Commit> {
    if (i < offset) {
      ScriptTexts read;
      const Digest source = scriptsSourceDigest(root, &read);
      if (untouched(archiveName, dataDir / archiveName, source)) {
        digests[i] = *recorded(archiveName);
        return noCommit();
      }
      auto archive = packScriptsDocument(root, dataDir / archiveName, &read);
      if (!archive) return fail(archive.error());
      Digest written;
      auto commit =
          streamDocument(confine, dataDir / archiveName, *archive, archiveFailure, folders, written);
      if (commit) digests[i] = DigestEntry{written, source};
      return commit;
    }
    const Listed& file = files[i - offset];
    const std::string name = dataFileName(file.base, extension);
    const fs::path target = dataDir / name;
    auto scratch = scratchPool.lend();
    bool skipped = false;
    auto unchanged = [&](const Digest& source) { return untouched(name, target, source); };
    if (auto s =
            packYamlDocument(confine, file.path, file.base, engine, *scratch, file.size, unchanged, skipped);
        !s)
      return fail(s.error());
    if (skipped) {
      digests[i] = *recorded(name);
      return noCommit();
    }
    Digest written;
    auto commit = streamDocument(confine, target, scratch->document, writeFailure(target), folders, written);
    if (commit) digests[i] = DigestEntry{written, scratch->textDigest};
    if (file.size > kPackDocumentKeptUpTo) scratch->document = marshal::MarshalDocument();
    return commit;
  };
  // The scripts archive (its size unknown until its files are read) goes first.
  std::vector<uint64_t> work;
  if (offset) work.push_back(UINT64_MAX);
  for (const Listed& f : files) work.push_back(f.size);
  size_t begun = 0;
  auto started = [&](size_t i) {
    report(progress, begun++, total, i < offset ? "Scripts" : files[i - offset].name);
  };
  if (auto s = driver::runAllOrNothing(total, poolSize(workers), convert, started, largestFirst(work)); !s)
    return fail(s.error());
  dataFolder.keep();
  if (auto s = finishRun(folders, *realRoot, placed); !s) return fail(s.error());
  DigestRecord next;
  for (size_t i = 0; i < total; ++i)
    if (digests[i])
      next[i < offset ? archiveName : dataFileName(files[i - offset].base, extension)] = *digests[i];
  (void)writeDigestRecord(*realRoot, next);
  return "Successfully packed " + std::to_string(total) + " files to Data/ (*." + extension + ")";
}

}  // namespace tavrel::convert
