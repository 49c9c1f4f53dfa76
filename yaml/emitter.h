#pragma once
// YAML text from a value tree, byte for byte what libyaml's emitter writes with
// Unicode output on and unlimited line width (block style, two-space indent).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "yaml/value.h"

namespace tavrel::yaml {

// Fails only inside the emitter; the error is the emitter's text.
// Tagged values put their tag on the inner node (a mapping in all our data; a
// sequence or scalar works the same way). A tagged value directly holding another
// tagged value cannot be written and fails.
Result<std::string> emitYaml(const YamlValue& value);

// The same text, always produced by driving libyaml's own emitter event by event.
// emitYaml is checked against it.
Result<std::string> emitYamlLibyaml(const YamlValue& value);

// The text of emitYaml written node by node, for a caller that walks its own
// data instead of building a tree: the bytes are those emitYaml writes for the
// tree the same calls describe. The root is written first, with no position
// call; every other node follows item() (in a sequence) or key()/stringKey()
// (as the value of that key). A call answers false where emitYaml would fall
// back to libyaml (text that is not strict UTF-8, a tag that cannot be
// written); the text is then unusable and the caller goes the tree way.
class YamlStreamWriter {
 public:
  // Writes into `buffer`'s storage (what it holds is dropped).
  explicit YamlStreamWriter(std::string buffer);
  // Hands the text on in pieces instead of holding it whole: a caller calls
  // drain() between nodes, and the text so far goes to `sink` once it holds
  // `every` bytes; finishInto() ends the document and hands on the rest. A
  // sink answers false when it failed; the writer then hands it nothing more.
  using Sink = std::function<bool(std::string_view piece)>;
  YamlStreamWriter(std::string buffer, Sink sink, size_t every);
  bool drain();
  bool finishInto();
  ~YamlStreamWriter();
  YamlStreamWriter(const YamlStreamWriter&) = delete;
  YamlStreamWriter& operator=(const YamlStreamWriter&) = delete;

  // Positions.
  void item();
  bool key(const YamlValue& key);
  bool stringKey(std::string_view key);  // key(YamlValue::string(key)) without the copy
  // Whether stringKey(key) writes the key as it stands, plain; such a key may
  // then go through plainKey(), which skips the checks.
  static bool writesKeyPlain(std::string_view key);
  void plainKey(std::string_view key);

  // Nodes.
  bool value(const YamlValue& value);  // a whole value, tagged or not
  bool string(std::string_view text);  // value(YamlValue::string(text)) without the copy
  void integer(int64_t value);         // value(YamlValue::integer(value))
  // A text known to be written plain: not empty, no line break, nothing that
  // needs quoting and nothing that would read back as other than a string.
  void plainText(std::string_view text);
  // A collection, with its tag (empty for none); every begin gets its end(),
  // an empty collection too.
  bool beginSequence(std::string_view tag, bool empty);
  bool beginMapping(std::string_view tag, bool empty);
  void end();

  // Ends the document and hands over the text.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::yaml
