#pragma once
// The scripts archive (Data/Scripts.*) to the Scripts folder and its manifest, and back.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/fileio.h"
#include "base/result.h"
#include "convert/digest_record.h"
#include "convert/marshal/document.h"

namespace tavrel::convert {

// How far an archive may inflate. The engines' largest scripts are well below
// 1 MiB; a few kilobytes of deflate data can claim gigabytes.
struct ScriptLimits {
  size_t perScript = size_t{64} << 20;
  size_t total = size_t{256} << 20;
};

// Writes Scripts/*.rb and YAML/Scripts.yaml under the project root, all or
// nothing, then removes the .rb files that the previous manifest listed and
// this archive no longer names.
Status unpackScripts(std::string_view archiveBytes, const std::filesystem::path& projectRoot,
                     const ScriptLimits& limits = {});

// Builds the archive bytes from YAML/Scripts.yaml (or the Scripts folder alone).
// A manifest entry whose file is missing refuses the pack, naming every such file.
// `replacing` is the archive the result will replace, if any: a script whose
// source it already holds keeps that entry's compressed bytes (checked by
// inflating them), so an unchanged script packs back to the bytes the engine's
// editor wrote, and costs no compression. The rest are compressed at level 6.
Result<std::string> packScripts(const std::filesystem::path& projectRoot,
                                const std::filesystem::path& replacing = {});
// Script files already read from the Scripts folder, by file name: each one a
// plain entry of the folder (no link), read as it is.
using ScriptTexts = std::map<std::string, std::string, std::less<>>;
// A script file's size and the digest of its bytes.
struct ScriptFileDigest {
  size_t size = 0;
  Digest digest;
};

// The same archive as a document, for a writer that sends it to disk in pieces.
// A script whose file `alreadyRead` holds is taken from there, not read again.
Result<marshal::MarshalDocument> packScriptsDocument(const std::filesystem::path& projectRoot,
                                                     const std::filesystem::path& replacing = {},
                                                     const ScriptTexts* alreadyRead = nullptr);

// unpackScripts in steps, so that the project driver can prepare the scripts
// on a worker thread and put them in place together with every other file.
struct StagedScripts {
  std::vector<fileio::StagedFile> files;     // the .rb files, then the manifest
  std::vector<std::filesystem::path> stale;  // .rb files to remove once everything is in place
  // What the .rb files (by file name) hold once in place, as their sizes and
  // digests (the sources themselves are not kept), and the manifest's text.
  std::map<std::string, ScriptFileDigest, std::less<>> digests;
  std::string manifestText;
};
// Inflates every script and stages every file beside its target; replaces nothing.
// The archive is read into `document` when given (a worker's reused storage).
// With Flush::Later the caller flushes the staged files before committing them.
Result<StagedScripts> stageScriptsUnpack(std::string_view archiveBytes,
                                         const std::filesystem::path& projectRoot,
                                         const ScriptLimits& limits = {},
                                         marshal::MarshalDocument* document = nullptr,
                                         fileio::Flush flush = fileio::Flush::Now);
// Renames the staged files over their targets, in order.
Status commitScriptsUnpack(StagedScripts& staged);
// Removes the stale .rb files; one that cannot be removed stays (it is not packed).
void removeStaleScripts(const StagedScripts& staged);

}  // namespace tavrel::convert
