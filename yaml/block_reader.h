#pragma once
// A reader for the block layout this program writes: block mappings and
// sequences, plain, quoted and literal scalars, tags, empty flow collections.
// It reports what it reads to a sink, with each node's offsets as libyaml marks
// them. Anything outside that layout (comments, anchors and aliases, flow
// content, multi-line plain or quoted scalars, folded blocks, CR, tabs,
// directives and document markers, a byte-order mark) makes it give up: the
// caller then reads the text with libyaml, which handles all of YAML and reports
// errors. The layout covers every file the converter writes, several times
// faster than the general parser.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::yaml {

enum class BlockScalarStyle : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal };

// A tag as written, spelled out in full ("!!str" reads "tag:yaml.org,2002:str").
// `id` numbers the distinct tags of one reading from 1; 0 means no tag.
struct BlockTag {
  std::string_view text;
  uint32_t id = 0;
};

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // A scalar spanning [start, end) (its tag included) with its decoded value.
  virtual void scalar(size_t start, size_t end, std::string value, BlockScalarStyle style,
                      const BlockTag& tag) = 0;
  // A plain scalar: its value is its text as it stands in the text being read,
  // which lives as long as the reading. By default the same as scalar().
  virtual void plainScalar(size_t start, size_t end, std::string_view text, const BlockTag& tag) {
    scalar(start, end, std::string(text), BlockScalarStyle::Plain, tag);
  }
  // A collection begins at `start`; false stops the reading.
  virtual bool open(bool sequence, size_t start, const BlockTag& tag, bool flow) = 0;
  // The innermost open collection ends (`end` is set for flow ones only).
  virtual void close(size_t end) = 0;
};

// True when the whole text was read (a text of blank lines holds no node);
// false when it leaves the layout, the sink having seen part of it. A text
// that is not UTF-8 leaves the layout before the sink sees anything: a text
// read is UTF-8.
bool readBlockLayout(std::string_view text, BlockSink& sink);

// Which reader builds a tree (the value tree or the document). Auto: the fast
// reader above for the block layout, libyaml for anything else (both build the
// same tree). FastOnly fails where the fast reader would hand over (for tests
// and benchmarks).
enum class YamlReader : uint8_t { Auto, Libyaml, FastOnly };

}  // namespace tavrel::yaml
