#pragma once
// YAML text to a value tree (libyaml), with the core-schema scalar rules.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "yaml/block_reader.h"
#include "yaml/value.h"

namespace tavrel::yaml {

// Reading rules:
// - Plain scalars follow the rules listed in yaml/scalar.h (null, bool,
//   integers incl. 0x/0o/0b, floats incl. .inf/.nan; a decimal too wide for 64
//   bits becomes a Float, a wide 0x/0o/0b form and a leading-zero digit run such
//   as 0012 stay Strings). Quoted and block scalars are always Strings.
// - Tags: libyaml reports `!name` (default `!` handle) as "!name"; such a local
//   tag makes the node Tagged with exactly that text (`%XX` escapes decoded,
//   `!<!name>` gives the same). `!!str` forces a String; the bare `!` makes a
//   scalar a String; other tags (`!!int`, `!<tag:...>`) are ignored.
//   `!binary` (or `!!binary`) on a scalar makes it Binary: its text is base64
//   (blanks and line breaks skipped); text that is not fails with "invalid
//   base64 in a !binary scalar at line L column C".
// - Anchors and aliases are expanded into copies. An alias to an unknown (or
//   not yet complete) anchor fails with "unknown anchor 'NAME' at line L column
//   C"; copies costing more than 8 times the text size (at least 16 MiB) fail
//   with "aliases expand to too much data at line L column C".
// - Duplicate keys: the later value replaces the earlier one at its position.
// - Nesting: 128 levels of sequences and mappings are allowed, the 129th fails
//   with "recursion limit exceeded" (also when reached through an alias).
// Errors: "EOF while parsing a value" (no document), "deserializing from YAML
// containing more than one document is not supported", "recursion limit
// exceeded", or libyaml's problem text as "PROBLEM at line L column C" (1-based,
// columns in characters), followed by ", CONTEXT at line L column C" when
// libyaml names the construct it was in, e.g. "did not find expected key at line
// 3 column 2, while parsing a block mapping at line 1 column 1".
//
// Text in the block layout the emitter writes is read by a fast reader; any
// other text, and every error, goes through libyaml. Both read alike; `reader`
// forces one of them (for tests and benchmarks; FastOnly fails outside the layout).
Result<YamlValue> parseYaml(std::string_view text, YamlReader reader = YamlReader::Auto);

// The pieces of parseYaml's fast reading, for a caller that reads the block
// layout itself and builds only parts of it as trees:
//
// The value parseYaml gives a scalar of the block layout; `ok` turns false
// when a !binary text is not base64 (parseYaml then fails).
YamlValue blockScalarValue(std::string value, BlockScalarStyle style, const BlockTag& tag, bool& ok);
// Whether a collection's tag makes it Tagged (`!name`, not `!!name`).
bool isLocalBlockTag(const BlockTag& tag);

// Builds the tree of what it is fed, as parseYaml does. `depthAbove`: levels
// of collections already open around the first node fed, which count against
// the nesting limit (open() answers false beyond it).
class BlockTreeBuilder final : public BlockSink {
 public:
  explicit BlockTreeBuilder(size_t depthAbove = 0);
  ~BlockTreeBuilder() override;
  BlockTreeBuilder(const BlockTreeBuilder&) = delete;
  BlockTreeBuilder& operator=(const BlockTreeBuilder&) = delete;

  void scalar(size_t start, size_t end, std::string value, BlockScalarStyle style,
              const BlockTag& tag) override;
  bool open(bool sequence, size_t start, const BlockTag& tag, bool flow) override;
  void close(size_t end) override;

  // A finished value at the current place, as if its events had been fed;
  // `depth`: its levels of collections.
  void value(YamlValue v, size_t depth);

  // A whole value was fed (and every !binary text was base64).
  bool hasRoot() const;
  // Collections open now.
  size_t depth() const;
  YamlValue take();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  size_t depthAbove_;
};

}  // namespace tavrel::yaml
