#include "convert/scripts.h"

#include <libdeflate.h>
#include <yaml.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/fileio.h"
#include "base/utf8.h"
#include "convert/driver_pool.h"
#include "convert/driver_text.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "convert/marshal/writer.h"
#include "rpg/project_layout.h"
#include "rpg/schema.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"
#include "yaml/value.h"

namespace tavrel::convert {
namespace fs = std::filesystem;
using marshal::Kind;
using marshal::MarshalDocument;
using yaml::YamlValue;

namespace {

constexpr size_t kMaxChunk = UINT_MAX;  // zlib counts bytes in 32-bit fields

// --- zlib --------------------------------------------------------------------

// A worker's buffers are kept from script to script (fresh memory costs a
// fault per page), but one huge script's room is not kept for the rest of the
// run's life.
void dropIfHuge(std::string& room) {
  if (room.capacity() > (size_t{4} << 20)) std::string().swap(room);
}

// A worker's own decompressor (libdeflate), kept from script to script;
// null when none could be made.
libdeflate_decompressor* decompressor() {
  struct Owner {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Owner() {
      if (d) libdeflate_free_decompressor(d);
    }
  };
  thread_local Owner owner;
  return owner.d;
}

// Inflates into `out`, refusing (with `tooLarge`) output beyond `limit` bytes;
// the text is the first `produced` bytes. `out` only grows, and is never
// cleared: a worker inflating script after script then touches no fresh
// memory and fills none with zeros.
Status inflateInto(std::string_view in, size_t limit, const std::string& tooLarge, std::string& out,
                   size_t& produced) {
  // libdeflate inflates a whole stream into room given beforehand, twice as
  // fast as zlib: the room is guessed from the compressed size and grown
  // while it is too small. A stream it refuses goes to zlib below, whose
  // texts name what is wrong.
  if (libdeflate_decompressor* d = decompressor()) {
    size_t room = std::min(std::max({out.size(), in.size() * 8, size_t{4096}}), limit + 1);
    for (;;) {
      if (out.size() < room) out.resize(room);
      size_t used = 0, got = 0;
      const libdeflate_result r =
          libdeflate_zlib_decompress_ex(d, in.data(), in.size(), out.data(), room, &used, &got);
      if (r == LIBDEFLATE_SUCCESS) {
        if (got > limit) return fail(tooLarge);
        produced = got;
        return {};
      }
      if (r != LIBDEFLATE_INSUFFICIENT_SPACE) break;
      if (room > limit) return fail(tooLarge);
      room = room > (limit + 1) / 4 ? limit + 1 : room * 4;
    }
  }
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail("insufficient memory");
  const size_t first = std::min(std::max<size_t>(in.size() * 4, 256), limit + 1);
  if (out.size() < first) out.resize(first);
  // The room in use: never past the limit, whatever `out` holds from before.
  size_t room = std::min(out.size(), limit + 1);
  size_t consumed = 0;
  produced = 0;
  for (;;) {
    if (zs.avail_in == 0 && consumed < in.size()) {
      size_t n = std::min(in.size() - consumed, kMaxChunk);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
      zs.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    if (produced == room) {
      if (produced > limit) {
        inflateEnd(&zs);
        return fail(tooLarge);
      }
      room = std::min(room * 2, limit + 1);
      if (out.size() < room) out.resize(room);
    }
    size_t space = std::min(room - produced, kMaxChunk);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(space);
    int ret = inflate(&zs, Z_NO_FLUSH);
    produced += space - zs.avail_out;
    if (ret == Z_STREAM_END) break;
    if (ret == Z_OK) continue;
    if (ret == Z_BUF_ERROR && !(zs.avail_in == 0 && consumed == in.size())) continue;
    inflateEnd(&zs);
    if (ret == Z_BUF_ERROR) return fail("incomplete deflate stream");
    if (ret == Z_MEM_ERROR) return fail("insufficient memory");
    return fail("corrupt deflate stream");
  }
  inflateEnd(&zs);
  if (produced > limit) return fail(tooLarge);
  return {};
}

Result<std::string> inflateZlib(std::string_view in, size_t limit, const std::string& tooLarge) {
  std::string out;
  size_t produced = 0;
  if (auto s = inflateInto(in, limit, tooLarge, out, produced); !s) return fail(s.error());
  out.resize(produced);
  return out;
}

std::string sizeText(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string zlibText(const z_stream& zs, int ret) {
  return zs.msg ? zs.msg : zError(ret);
}

// One compressor for every script of an archive: setting it up (a few hundred
// kilobytes of tables) cost more than compressing most scripts. A reset
// stream writes exactly what a new one would.
class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&zs_);
  }

  // The stream, ready for a new input; the error code when it cannot be made.
  int start(z_stream*& zs) {
    zs = &zs_;
    if (ready_) return deflateReset(&zs_);
    zs_ = z_stream{};
    const int ret = deflateInit(&zs_, 6);
    ready_ = ret == Z_OK;
    return ret;
  }
  // After a failure the stream is made anew next time.
  void discard() {
    if (ready_) deflateEnd(&zs_);
    ready_ = false;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
};

Result<std::string> deflateZlib(std::string_view in, const std::string& name, Deflater& deflater) {
  z_stream* stream = nullptr;
  int ret = deflater.start(stream);
  z_stream& zs = *stream;
  if (ret != Z_OK) {
    const std::string text = zlibText(zs, ret);
    deflater.discard();
    return fail("Failed to compress script '" + name + "': " + text);
  }
  // Compressed into a worker's own room, kept from script to script (fresh
  // memory costs a fault per page), then copied out at its size.
  thread_local std::string out;
  const size_t bound = deflateBound(&zs, static_cast<uLong>(std::min(in.size(), kMaxChunk))) + 64;
  if (out.size() < bound) out.resize(bound);
  size_t consumed = 0, produced = 0;
  for (;;) {
    if (zs.avail_in == 0 && consumed < in.size()) {
      size_t n = std::min(in.size() - consumed, kMaxChunk);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
      zs.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    const bool last = consumed == in.size();
    if (produced == out.size()) out.resize(out.size() * 2);
    size_t room = std::min(out.size() - produced, kMaxChunk);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    ret = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (ret == Z_STREAM_END) break;
    if (ret == Z_OK || ret == Z_BUF_ERROR) continue;  // more room or more input needed
    std::string text = zlibText(zs, ret);
    deflater.discard();
    if (last) return fail("Failed to finish compression for '" + name + "': " + text);
    return fail("Failed to compress script '" + name + "': " + text);
  }
  std::string compressed(out.data(), produced);
  dropIfHuge(out);
  return compressed;
}

// --- unpack ------------------------------------------------------------------

bool isString(const MarshalDocument& doc, uint32_t node) {
  const auto& n = doc.node(node);
  return n.kind == Kind::String && !(n.flags & marshal::flag::UserDefined);
}

int32_t scriptId(const MarshalDocument& doc, uint32_t node, size_t position) {
  const auto& n = doc.node(node);
  if (n.kind == Kind::Fixnum) return doc.fixnum(node);
  if (n.kind == Kind::Bignum) {
    std::string_view magnitude = doc.bytes(node);
    if (magnitude.size() <= 8) {
      uint64_t m = 0;
      for (size_t k = magnitude.size(); k-- > 0;) m = (m << 8) | static_cast<unsigned char>(magnitude[k]);
      const bool negative = n.flags & marshal::flag::BignumNegative;
      if (negative ? m <= (uint64_t{1} << 63) : m <= uint64_t{INT64_MAX}) {
        uint64_t twos = negative ? ~m + 1 : m;  // two's complement of the signed value
        return static_cast<int32_t>(static_cast<uint32_t>(twos));
      }
    }
  }
  return static_cast<int32_t>(static_cast<uint32_t>(position - 1));
}

std::string scriptName(const MarshalDocument& doc, uint32_t node) {
  if (isString(doc, node)) return utf8::lossy(doc.bytes(node));
  if (doc.node(node).kind == Kind::Symbol) {
    if (auto text = doc.asString(node)) return std::string(*text);
  }
  return {};
}

bool onlyLineSpace(std::string_view source) {
  return source.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// "0007_Scene_ Title _ Menu.rb" for script 7 named "Scene: Title / Menu".
std::string scriptFileName(size_t position, std::string_view base) {
  char number[32];
  std::snprintf(number, sizeof number, "%04zu_", position);
  std::string name = number;
  for (char c : base) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
      case '\0':  // a NUL would cut the path short and write another file
        name += '_';
        break;
      default:
        name += c;
    }
  }
  // One name may hold 255 bytes; a longer script name is cut at a character
  // boundary. The number in front keeps every file name unique.
  constexpr size_t kMaxName = 255;
  if (name.size() + 3 > kMaxName) {
    size_t cut = kMaxName - 3;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + ".rb";
}

YamlValue manifestEntry(int32_t id, std::string name, std::string filename) {
  yaml::Mapping m;
  m.append(YamlValue::string("id"), YamlValue::integer(id));
  m.append(YamlValue::string("name"), YamlValue::string(std::move(name)));
  m.append(YamlValue::string("filename"), YamlValue::string(std::move(filename)));
  return YamlValue::mapping(std::move(m));
}

// --- manifest positions ---------------------------------------------------------

// Where each entry and each of its keys starts in the manifest text (1-based),
// for messages: the value tree keeps no positions and merges repeated keys.
struct Mark {
  size_t line = 1, column = 1;
};
struct KeyMark {
  std::string key;
  Mark mark;
};
struct EntryMarks {
  Mark mark;
  std::vector<KeyMark> keys;
};
struct ManifestMarks {
  Mark root;
  std::vector<EntryMarks> entries;
};

ManifestMarks scanManifest(std::string_view text) {
  ManifestMarks out;
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return out;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  int depth = 0;
  bool rootSeen = false, rootIsSequence = false;
  size_t keyOrValue = 0;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) break;
    auto mark = [&] { return Mark{event.start_mark.line + 1, event.start_mark.column + 1}; };
    const bool node = event.type == YAML_SCALAR_EVENT || event.type == YAML_ALIAS_EVENT ||
                      event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT;
    if (node) {
      if (depth == 0 && !rootSeen) {
        rootSeen = true;
        out.root = mark();
        rootIsSequence = event.type == YAML_SEQUENCE_START_EVENT;
      } else if (depth == 1 && rootIsSequence) {
        out.entries.push_back({mark(), {}});
        keyOrValue = 0;
      } else if (depth == 2 && rootIsSequence && !out.entries.empty()) {
        if (keyOrValue++ % 2 == 0 && event.type == YAML_SCALAR_EVENT) {
          out.entries.back().keys.push_back(
              {std::string(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length),
               mark()});
        }
      }
    }
    if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) ++depth;
    if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) --depth;
    if (event.type == YAML_DOCUMENT_END_EVENT || event.type == YAML_STREAM_END_EVENT) done = true;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return out;
}

std::string at(const Mark& m) {
  return "line " + std::to_string(m.line) + ", column " + std::to_string(m.column);
}

struct ManifestEntry {
  int32_t id;
  std::string name;
  std::string filename;
};

Result<std::vector<ManifestEntry>> readManifest(std::string_view text) {
  const std::string prefix = "Failed to parse Scripts.yaml: ";
  auto parsed = yaml::parseYaml(text);
  if (!parsed) return fail(prefix + parsed.error());
  const ManifestMarks marks = scanManifest(text);
  const YamlValue& root = *parsed;
  if (!root.isSequence())
    return fail(prefix + "expected a sequence of script entries (" + at(marks.root) + ")");

  std::vector<ManifestEntry> entries;
  const auto& items = root.asSequence();
  entries.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const EntryMarks* em = i < marks.entries.size() ? &marks.entries[i] : nullptr;
    const std::string where = "entry " + std::to_string(i + 1) + " (" + at(em ? em->mark : marks.root) + ")";
    auto keyWhere = [&](std::string_view key) {
      if (em)
        for (const auto& k : em->keys)
          if (k.key == key) return "entry " + std::to_string(i + 1) + " (" + at(k.mark) + ")";
      return where;
    };
    if (!items[i].isMapping())
      return fail(prefix + where + ": expected a mapping with the keys id, name and filename");
    if (em) {
      for (size_t a = 0; a < em->keys.size(); ++a) {
        const std::string& key = em->keys[a].key;
        if (key != "id" && key != "name" && key != "filename") continue;
        for (size_t b = 0; b < a; ++b)
          if (em->keys[b].key == key)
            return fail(prefix + "entry " + std::to_string(i + 1) + " (" + at(em->keys[a].mark) +
                        "): duplicate key `" + key + "`");
      }
    }
    const auto& m = items[i].asMapping();
    for (const char* key : {"id", "name", "filename"})
      if (!m.contains(key)) return fail(prefix + where + ": missing key `" + key + "`");

    const YamlValue& id = *m.find("id");
    bool fits = (id.type() == YamlValue::Type::Int && id.asInt() >= INT32_MIN) ||
                (id.type() == YamlValue::Type::UInt && id.asUInt() <= uint64_t{INT32_MAX});
    if (!fits) return fail(prefix + keyWhere("id") + ": `id` must be an integer that fits in 32 bits");
    const YamlValue& name = *m.find("name");
    if (!name.isString()) return fail(prefix + keyWhere("name") + ": `name` must be a string");
    const YamlValue& filename = *m.find("filename");
    if (!filename.isString()) return fail(prefix + keyWhere("filename") + ": `filename` must be a string");
    if (!driver::isPlainFileName(filename.asString()))
      return fail(prefix + keyWhere("filename") + ": filename " + filename.asString() +
                  " must name a file inside the Scripts folder");
    entries.push_back({static_cast<int32_t>(id.asInt()), name.asString(), filename.asString()});
  }
  return entries;
}

// Without a manifest: every .rb file of the folder, in byte-wise name order,
// named after the file without its number, numbered 1, 2, 3, ... Only regular
// files count (links followed): a FIFO would hang the read.
Result<std::vector<ManifestEntry>> entriesFromFolder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec && !fileio::exists(folder)) return std::vector<ManifestEntry>();
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (rpg::fileExtension(name) == "rb" && fileio::isRegularFile(it->path()))
      files.push_back(std::move(name));
  }
  // Packing what could be listed would drop the other scripts from the game.
  if (ec) return fail("Failed to read Scripts dir: " + fileio::errorText(ec));
  std::sort(files.begin(), files.end());

  std::vector<ManifestEntry> entries;
  entries.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::string_view stem(files[i]);
    stem.remove_suffix(3);
    stem.remove_prefix(std::min(stem.find_first_not_of("0123456789_"), stem.size()));
    entries.push_back({static_cast<int32_t>(i + 1), utf8::lossy(stem), files[i]});
  }
  return entries;
}

// The canonical project root, for the confinement checks.
Result<fs::path> realRootOf(const fs::path& projectRoot) {
  std::error_code ec;
  fs::path real = fs::canonical(projectRoot, ec);
  if (ec) return fail(fileio::errorText(ec));
  return real;
}

// The .rb files of the manifest now in YAML/, so that a new unpack can remove
// those it no longer names. An unreadable or broken manifest names none.
std::vector<std::string> previousScriptFiles(const fs::path& realRoot, const fs::path& manifestPath) {
  std::vector<std::string> out;
  if (!driver::confine(realRoot, manifestPath)) return out;
  auto text = fileio::readFile(manifestPath);
  if (!text) return out;
  auto entries = readManifest(*text);
  if (!entries) return out;
  for (auto& e : *entries) out.push_back(std::move(e.filename));
  return out;
}

// --- the archive a pack replaces ---------------------------------------------

// An archive larger than this is not looked into for bytes to keep: the
// scripts' own limits are far below it.
constexpr uint64_t kPreviousArchiveLimit = uint64_t{256} << 20;
// Entries of the archive with a script's Adler-32 sum that are inflated to
// find its bytes. Real archives hold a script at most a few times over.
constexpr size_t kCandidatesTried = 8;

// Whether the zlib stream `compressed` inflates to exactly `source`: a whole
// stream, checksum verified, with nothing after it.
bool inflatesTo(std::string_view compressed, std::string_view source) {
  libdeflate_decompressor* d = decompressor();
  if (!d) return false;
  thread_local std::string room;  // kept from script to script, as in inflateInto
  if (room.size() < source.size()) room.resize(source.size());
  size_t used = 0, got = 0;
  // Room for exactly the source: a stream that would inflate to more fails.
  return libdeflate_zlib_decompress_ex(d, compressed.data(), compressed.size(), room.data(), source.size(),
                                       &used, &got) == LIBDEFLATE_SUCCESS &&
         used == compressed.size() && got == source.size() &&
         std::memcmp(room.data(), source.data(), got) == 0;
}

// The compressed sources of the archive that a pack replaces, found by the
// Adler-32 sum that ends each zlib stream (the sum of its inflated bytes).
class PreviousArchive {
 public:
  // Loads the archive at `path` when it is a readable regular file that parses;
  // anything else leaves nothing to keep, and the pack compresses every script.
  void load(const fs::path& path) {
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    std::string bytes;  // the document keeps copies of what it needs
    if (ec || size > kPreviousArchiveLimit || !fileio::readFileInto(path, bytes)) return;
    if (!marshal::loadInto(bytes, doc_) || doc_.node(doc_.root()).kind != Kind::Array) return;
    const auto elements = doc_.children(doc_.root());
    byPosition_.assign(elements.size(), std::nullopt);
    for (size_t position = 0; position < elements.size(); ++position) {
      const uint32_t element = elements[position];
      if (doc_.node(element).kind != Kind::Array) continue;
      const auto fields = doc_.children(element);
      if (fields.size() < 3 || !isString(doc_, fields[2])) continue;
      const std::string_view stream = doc_.bytes(fields[2]);
      if (stream.size() < 6) continue;  // a two-byte header and the four-byte sum at least
      const auto* end = reinterpret_cast<const unsigned char*>(stream.data() + stream.size());
      const uint32_t sum =
          uint32_t{end[-4]} << 24 | uint32_t{end[-3]} << 16 | uint32_t{end[-2]} << 8 | end[-1];
      // A kept stream keeps the marker the engine's editor gave it.
      const Kind kind = doc_.node(fields[2]).kind;
      const marshal::Encoding encoding =
          kind == Kind::String && doc_.node(fields[2]).encoding == marshal::Encoding::Utf8
              ? marshal::Encoding::Utf8
              : marshal::Encoding::None;
      bySum_.emplace(sum, Kept{stream, encoding});
      byPosition_[position] = Kept{stream, encoding};
    }
    // The names' markers, for names that stay as they are.
    names_.assign(elements.size(), std::nullopt);
    for (size_t position = 0; position < elements.size(); ++position) {
      if (doc_.node(elements[position]).kind != Kind::Array) continue;
      const auto fields = doc_.children(elements[position]);
      if (fields.size() < 3 || !isString(doc_, fields[1])) continue;
      const marshal::Encoding encoding = doc_.node(fields[1]).encoding;
      if (encoding == marshal::Encoding::Utf8 || encoding == marshal::Encoding::None)
        names_[position] = Kept{doc_.bytes(fields[1]), encoding};
    }
  }

  // The marker of the name at `position` when the archive names that script `name` too.
  std::optional<marshal::Encoding> nameEncodingAt(size_t position, std::string_view name) const {
    if (position >= names_.size() || !names_[position] || names_[position]->bytes != name)
      return std::nullopt;
    return names_[position]->encoding;
  }

  struct Kept {
    std::string_view bytes;      // a view into the loaded archive
    marshal::Encoding encoding;  // of the String that held them
  };

  // The archive's compressed bytes of a script whose inflated text is
  // `source`, if it holds one. An empty source elsewhere is compressed afresh.
  // The entry at the script's own `position` is tried first: empty sources,
  // which every separator has, are told apart only by it.
  std::optional<Kept> compressedFor(std::string_view source, size_t position) const {
    if (position < byPosition_.size() && byPosition_[position] &&
        inflatesTo(byPosition_[position]->bytes, source))
      return byPosition_[position];
    if (bySum_.empty() || source.empty()) return std::nullopt;
    const uint32_t sum = libdeflate_adler32(1, source.data(), source.size());
    // A few entries at most are tried: an archive made with many entries of
    // one sum would otherwise have every script inflate all of them.
    auto [first, last] = bySum_.equal_range(sum);
    size_t tried = 0;
    for (auto it = first; it != last && tried < kCandidatesTried; ++it, ++tried)
      if (inflatesTo(it->second.bytes, source)) return it->second;
    return std::nullopt;
  }

 private:
  MarshalDocument doc_;
  std::unordered_multimap<uint32_t, Kept> bySum_;
  std::vector<std::optional<Kept>> byPosition_;  // by the entry's place in the archive
  std::vector<std::optional<Kept>> names_;       // the names' bytes and markers, by place
};

}  // namespace

Result<StagedScripts> stageScriptsUnpack(std::string_view archiveBytes, const fs::path& projectRoot,
                                         const ScriptLimits& limits, MarshalDocument* document,
                                         fileio::Flush flush) {
  MarshalDocument own;
  MarshalDocument& doc = document ? *document : own;
  if (auto loaded = marshal::loadInto(archiveBytes, doc); !loaded)
    return fail("Failed to parse Scripts.rvdata: " + loaded.error());
  if (doc.node(doc.root()).kind != Kind::Array) return fail("Scripts.rvdata root is not an Array");

  const fs::path folder = projectRoot / "Scripts";
  auto realRoot = realRootOf(projectRoot);
  if (!realRoot) return fail("Failed to create Scripts folder: " + realRoot.error());
  auto realFolder = driver::confine(*realRoot, folder);
  if (!realFolder) return fail(realFolder.error());
  std::error_code ec;
  fs::create_directories(*realFolder, ec);
  if (ec) return fail("Failed to create Scripts folder: " + fileio::errorText(ec));
  // Held open, so that each plain script is compared with one open of its name
  // (links still go the long way, through confineEntry).
  std::optional<fileio::OpenFolder> openFolder;
  if (auto opened = fileio::OpenFolder::open(*realFolder)) openFolder.emplace(std::move(*opened));

  // The scripts inflate and go to disk in parts that idle workers share; what
  // a one-by-one run would have refused is then decided in list order.
  struct Script {
    int32_t id = 0;
    std::string name;          // as the archive has it
    std::string manifestName;  // as read; a name that is no text becomes "Script"
    bool textName = false;     // the archive names the script with a String or Symbol
    std::string_view compressed;
    size_t position = 0;
    std::string filename;
    std::optional<fileio::StagedFile> file;
    size_t size = 0;
    ScriptFileDigest written;  // of the source, once inflated
    bool inflated = false;     // else `failure` says why, or the part was skipped
    std::string failure;
  };
  std::vector<Script> scripts;
  auto elements = doc.children(doc.root());
  for (size_t i = 0; i < elements.size(); ++i) {
    const uint32_t element = elements[i];
    if (doc.node(element).kind != Kind::Array) continue;
    auto fields = doc.children(element);
    if (fields.size() < 3) continue;
    Script& script = scripts.emplace_back();
    script.position = i + 1;
    script.id = scriptId(doc, fields[0], script.position);
    script.name = scriptName(doc, fields[1]);
    script.textName = isString(doc, fields[1]) || doc.node(fields[1]).kind == Kind::Symbol;
    script.compressed = isString(doc, fields[2]) ? doc.bytes(fields[2]) : std::string_view();
  }

  const std::string perScriptTooLarge = "the script inflates to more than " + sizeText(limits.perScript);
  std::atomic<size_t> inflatedSoFar{0};
  auto stage = [&](Script& script) {
    thread_local std::string buffer;  // see inflateInto
    size_t produced = 0;
    if (auto s = inflateInto(script.compressed, limits.perScript, perScriptTooLarge, buffer, produced); !s) {
      script.failure = s.error();
      return;
    }
    const std::string_view source(buffer.data(), produced);
    script.size = source.size();
    script.inflated = true;
    inflatedSoFar.fetch_add(script.size);
    std::string_view trimmed = driver::trimUnicodeSpace(script.name);
    std::string base(trimmed);
    // A blank name stays as the engine's editor wrote it (separators have an
    // empty one); only the file name needs a base.
    script.manifestName = script.name;
    if (trimmed.empty()) {
      base = onlyLineSpace(source) ? "Separator" : "Script";
      if (!script.textName) script.manifestName = base;
    }
    script.filename = scriptFileName(script.position, base);
    // A plain entry that is no link is where it is named.
    std::optional<bool> same;
    if (openFolder && driver::isPlainFileName(script.filename))
      same = openFolder->entryHoldsExactly(script.filename, source);
    auto target = same ? Result<fs::path>(*realFolder / script.filename)
                       : driver::confineEntry(*realRoot, *realFolder, folder, script.filename);
    if (!target) {
      script.failure = target.error();
      return;
    }
    script.written = ScriptFileDigest{source.size(), digestOf(source)};
    if (same ? *same : fileio::holdsExactly(*target, source)) {
      script.file.emplace(fileio::StagedFile::unchanged(*target));
    } else {
      auto file = fileio::StagedFile::create(*target, source, flush);
      if (!file) {
        script.failure = "Failed to write " + (folder / script.filename).string() + ": " + file.error();
        return;
      }
      script.file.emplace(std::move(*file));
    }
    dropIfHuge(buffer);
  };
  driver::shareWork(scripts.size(), [&](size_t i) {
    // Parts start in list order, so past the total every later script fails
    // the one-by-one check below anyway: no need to inflate it.
    if (inflatedSoFar.load() > limits.total) return;
    stage(scripts[i]);
  });

  StagedScripts staged;
  yaml::Sequence manifest;
  std::vector<std::string> written;
  size_t totalLeft = limits.total;
  for (Script& script : scripts) {
    const bool totalBinds = totalLeft < limits.perScript;
    const size_t limit = totalBinds ? totalLeft : limits.perScript;
    if (!script.file || script.size > limit) {
      const std::string tooLarge =
          totalBinds ? "the scripts inflate to more than " + sizeText(limits.total) + " in total"
                     : perScriptTooLarge;
      // Staging failed, was skipped, or went past what was left of the total:
      // inflating again within that limit gives the one-by-one answer first.
      auto source = inflateZlib(script.compressed, limit, tooLarge);
      if (!source)
        return fail("Failed to decompress script '" + script.name + "' (id: " + std::to_string(script.id) +
                    "): " + source.error());
      if (!script.inflated && script.failure.empty()) stage(script);
      if (!script.file) return fail(script.failure);
    }
    totalLeft -= script.size;
    staged.files.push_back(std::move(*script.file));
    staged.digests.insert_or_assign(script.filename, script.written);
    manifest.push_back(manifestEntry(script.id, std::move(script.manifestName), script.filename));
    written.push_back(std::move(script.filename));
  }

  const fs::path yamlDir = projectRoot / "YAML";
  auto realYaml = driver::confine(*realRoot, yamlDir);
  if (!realYaml) return fail(realYaml.error());
  fs::create_directories(*realYaml, ec);
  if (ec) return fail("Failed to create YAML directory: " + fileio::errorText(ec));
  auto text = yaml::emitYaml(YamlValue::sequence(std::move(manifest)));
  if (!text) return fail("Failed to serialize Scripts.yaml: " + text.error());
  const fs::path manifestPath = yamlDir / "Scripts.yaml";
  auto manifestTarget = driver::confine(*realRoot, manifestPath);
  if (!manifestTarget) return fail(manifestTarget.error());
  staged.manifestText = *text;
  if (fileio::holdsExactly(*manifestTarget, *text)) {
    staged.files.push_back(fileio::StagedFile::unchanged(*manifestTarget));
  } else {
    auto manifestFile = fileio::StagedFile::create(*manifestTarget, *text, flush);
    if (!manifestFile) return fail("Failed to write Scripts.yaml: " + manifestFile.error());
    staged.files.push_back(std::move(*manifestFile));
  }

  std::sort(written.begin(), written.end());
  for (auto& old : previousScriptFiles(*realRoot, manifestPath)) {
    if (std::binary_search(written.begin(), written.end(), old)) continue;
    auto path = driver::confine(*realRoot, folder / old);
    if (path && fileio::isRegularFile(*path)) staged.stale.push_back(std::move(*path));
  }
  return staged;
}

Status commitScriptsUnpack(StagedScripts& staged) {
  for (auto& file : staged.files) {
    const bool manifest = &file == &staged.files.back();
    if (auto s = file.commit(); !s) {
      if (manifest) return fail("Failed to write Scripts.yaml: " + s.error());
      return fail("Failed to write " + file.target().string() + ": " + s.error());
    }
  }
  return {};
}

void removeStaleScripts(const StagedScripts& staged) {
  for (const auto& path : staged.stale) {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

Status unpackScripts(std::string_view archiveBytes, const fs::path& projectRoot, const ScriptLimits& limits) {
  auto staged = stageScriptsUnpack(archiveBytes, projectRoot, limits);
  if (!staged) return fail(staged.error());
  // Only folders whose entries change are flushed (unchanged files stage nothing).
  std::vector<fs::path> folders;
  for (const auto& file : staged->files)
    if (!file.temporary().empty()) folders.push_back(file.target().parent_path());
  if (auto s = commitScriptsUnpack(*staged); !s) return s;
  removeStaleScripts(*staged);
  for (const auto& path : staged->stale) folders.push_back(path.parent_path());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& folder : folders)
    if (auto s = fileio::syncFolder(folder); !s)
      return fail("Failed to write " + folder.string() + ": " + s.error());
  return {};
}

Result<std::string> packScripts(const fs::path& projectRoot, const fs::path& replacing) {
  auto doc = packScriptsDocument(projectRoot, replacing);
  if (!doc) return fail(doc.error());
  return marshal::dump(*doc);
}

Result<MarshalDocument> packScriptsDocument(const fs::path& projectRoot, const fs::path& replacing,
                                            const ScriptTexts* alreadyRead) {
  const fs::path manifestPath = projectRoot / "YAML" / "Scripts.yaml";
  const fs::path folder = projectRoot / "Scripts";
  auto realRoot = realRootOf(projectRoot);
  if (!realRoot) return fail("Failed to read Scripts dir: " + realRoot.error());
  std::vector<ManifestEntry> entries;
  if (fileio::exists(manifestPath)) {
    if (auto inside = driver::confine(*realRoot, manifestPath); !inside) return fail(inside.error());
    auto text = fileio::readFile(manifestPath);
    if (!text) return fail("Failed to read Scripts.yaml: " + text.error());
    auto read = readManifest(*text);
    if (!read) return fail(read.error());
    entries = std::move(*read);
  } else {
    if (auto inside = driver::confine(*realRoot, folder); !inside) return fail(inside.error());
    auto listed = entriesFromFolder(folder);
    if (!listed) return fail(listed.error());
    entries = std::move(*listed);
  }

  // A folder that leaves the project is refused by the first file read through it.
  const auto realFolder = driver::confine(*realRoot, folder);
  // Held open, so that each plain script is read with one open of its name
  // (links still go the long way, through confineEntry).
  std::optional<fileio::OpenFolder> openFolder;
  if (realFolder)
    if (auto opened = fileio::OpenFolder::open(*realFolder)) openFolder.emplace(std::move(*opened));
  // Scripts the archive being replaced already holds keep its bytes; only an
  // archive inside the project is looked into.
  PreviousArchive previous;
  if (!replacing.empty())
    if (auto real = driver::confine(*realRoot, replacing)) previous.load(*real);
  // Reading and compressing are shared with idle workers; the first failure
  // in list order is the one reported.
  std::vector<std::optional<Result<std::string>>> compressed(entries.size());
  // Whether an entry's file is missing; looked at only when it could not be read.
  std::vector<uint8_t> missing(entries.size(), 0);
  std::vector<marshal::Encoding> sourceEncoding(entries.size(), marshal::Encoding::None);
  driver::shareWork(entries.size(), [&](size_t i) {
    thread_local Deflater deflater;
    const ManifestEntry& entry = entries[i];
    const fs::path path = folder / entry.filename;
    thread_local std::string room;  // reused from script to script
    std::string_view source;
    std::optional<Status> read;
    const bool plain = driver::isPlainFileName(entry.filename);
    if (alreadyRead && plain) {
      if (auto it = alreadyRead->find(entry.filename); it != alreadyRead->end()) {
        source = it->second;
        read = Status{};
      }
    }
    if (!read && openFolder && plain) {
      read = openFolder->readEntryInto(entry.filename, room);
      source = room;
    }
    if (!read) {
      auto inside = realFolder ? driver::confineEntry(*realRoot, *realFolder, folder, entry.filename)
                               : driver::confine(*realRoot, path);
      if (!inside) {
        missing[i] = !fileio::exists(path);
        compressed[i].emplace(fail(inside.error()));
        return;
      }
      read = fileio::readFileInto(path, room);
      source = room;
    }
    if (!*read) {
      missing[i] = !fileio::exists(path);
      compressed[i].emplace(fail("Failed to read " + path.string() + ": " + read->error()));
      return;
    }
    if (auto kept = previous.compressedFor(source, i)) {
      compressed[i].emplace(std::string(kept->bytes));
      sourceEncoding[i] = kept->encoding;
    } else
      compressed[i].emplace(deflateZlib(source, entry.name, deflater));
    dropIfHuge(room);
  });
  // A missing file would become an empty script in the game: refuse, and name
  // them all so one look shows what went wrong (a moved or renamed folder).
  // That comes before any other failure.
  if (const auto count = static_cast<size_t>(std::count(missing.begin(), missing.end(), 1)); count > 0) {
    std::string text = "Cannot pack scripts: " + std::to_string(count) + (count == 1 ? " file" : " files") +
                       " listed in Scripts.yaml " + (count == 1 ? "is" : "are") + " missing from " +
                       folder.string() + ": ";
    for (size_t i = 0, named = 0; i < entries.size(); ++i)
      if (missing[i]) text += (named++ ? ", " : "") + entries[i].filename;
    return fail(text);
  }
  size_t blobBytes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!*compressed[i]) return fail(compressed[i]->error());
    blobBytes += (*compressed[i])->size() + entries[i].name.size();
  }
  // XP's and VX's Ruby has no encodings: their editors write the names bare.
  // VX Ace's marks them as UTF-8, but for an empty one.
  const auto engine = rpg::engineFromDataExtension(replacing.extension().string());
  const bool bareNames = engine && *engine != rpg::Engine::VxAce;
  // A name the replaced archive has at the same place keeps its marker.
  auto nameEncoding = [&](size_t position, const std::string& name) {
    if (auto kept = previous.nameEncodingAt(position, name)) return *kept;
    return bareNames || name.empty() ? marshal::Encoding::None : marshal::Encoding::Utf8;
  };
  MarshalDocument doc;
  doc.reserveBytes(blobBytes, entries.size() * 4 + 4);
  std::vector<uint32_t> scripts;
  scripts.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& entry = entries[i];
    const uint32_t fields[3] = {doc.integer(entry.id), doc.string(entry.name, nameEncoding(i, entry.name)),
                                doc.string(**compressed[i], sourceEncoding[i])};
    scripts.push_back(doc.array(fields));
    compressed[i].reset();
  }
  doc.setRoot(doc.array(scripts));
  return doc;
}

}  // namespace tavrel::convert
