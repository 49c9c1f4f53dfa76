/*
 * Turns a value tree into YAML text by walking it recursively and feeding libyaml one event per
 * scalar and a start and end event around each collection. libyaml hands finished text to a
 * callback that appends it to a string the emitter object owns. The events must come in a fixed
 * order: stream start, document start, root node, document end, stream end. The first failure ends
 * the run with an error instead of partial text. Number formatting and the choice to quote come
 * from scalar.h, so a string that looks like a number is quoted by the same rules that read it.
 */
#include "convert/yaml/emitter.h"

#include <yaml.h>

#include <charconv>
#include <cstring>

#include "convert/yaml/scalar.h"

namespace tavrel::convert::yaml {

namespace {

// libyaml's event initializers take non-const pointers but copy the text, so casting const away
// never leads to a write.
yaml_char_t* uc(const char* s) { return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s)); }

class LibyamlEmitter {
 public:
  LibyamlEmitter() {
    ok_ = yaml_emitter_initialize(&em_) != 0;
    if (!ok_) return;
    // libyaml keeps this pointer to out_ until the emitter is deleted, so the object must not be
    // copied to another address.
    yaml_emitter_set_output(&em_, &LibyamlEmitter::write, &out_);
    yaml_emitter_set_unicode(&em_, 1);
    // A negative width means no limit; otherwise libyaml would fold long scalars over several
    // lines.
    yaml_emitter_set_width(&em_, -1);
  }
  ~LibyamlEmitter() {
    if (ok_) yaml_emitter_delete(&em_);
  }
  LibyamlEmitter(const LibyamlEmitter&) = delete;
  LibyamlEmitter& operator=(const LibyamlEmitter&) = delete;

  Result<std::string> run(const YamlValue& value) {
    if (!ok_) return fail("out of memory");
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    if (!emit(&ev)) return failure();
    // The last argument marks the document start as implicit, which leaves out the "---" line.
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    if (!emit(&ev)) return failure();
    if (!node(value, nullptr)) return failure();
    yaml_document_end_event_initialize(&ev, 1);
    if (!emit(&ev)) return failure();
    yaml_stream_end_event_initialize(&ev);
    if (!emit(&ev)) return failure();
    if (!yaml_emitter_flush(&em_)) return failure();
    // Moving out_ away leaves the object spent, so one emitter serves one run.
    return std::move(out_);
  }

 private:
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    // To libyaml 1 means success; 0 would stop it with a write error.
    return 1;
  }

  bool emit(yaml_event_t* ev) {
    // libyaml takes over the event here even when it fails, so callers reuse `ev` without deleting
    // it.
    if (!yaml_emitter_emit(&em_, ev)) return false;
    return true;
  }

  Error failure() {
    // error_ comes first because it is set by checks made before an event reaches the emitter,
    // when em_.problem has nothing to say about them.
    if (!error_.empty()) return fail(error_);
    if (em_.problem) return fail(em_.problem);
    return fail("the YAML emitter failed");
  }

  bool scalar(const char* tag, std::string_view text, yaml_scalar_style_t style) {
    yaml_event_t ev;
    // With no tag, both flags let libyaml omit it in plain and quoted style; with a tag, 0 forces
    // it out, as in "!x 5".
    const int implicit = tag ? 0 : 1;
    if (!yaml_scalar_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr,
                                      reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                      static_cast<int>(text.size()), implicit, implicit, style)) {
      error_ = "invalid UTF-8 in a string or tag";
      return false;
    }
    return emit(&ev);
  }

  // `tag` is non-null only when called from the Tagged case; children of a collection start again
  // with none. Recursion goes as deep as the tree.
  bool node(const YamlValue& v, const char* tag) {
    switch (v.type()) {
      case YamlValue::Type::Null:
        return scalar(tag, "null", YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::Bool:
        return scalar(tag, v.asBool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::Int:
      case YamlValue::Type::UInt: {
        // The longest 64-bit integers take 20 characters, sign included, and to_chars adds no
        // terminator, so the length comes from r.ptr.
        char buf[24];
        auto r = v.type() == YamlValue::Type::Int ? std::to_chars(buf, buf + sizeof buf, v.asInt())
                                                  : std::to_chars(buf, buf + sizeof buf, v.asUInt());
        return scalar(tag, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), YAML_PLAIN_SCALAR_STYLE);
      }
      case YamlValue::Type::Float:
        return scalar(tag, detail::formatFloat(v.asDouble()), YAML_PLAIN_SCALAR_STYLE);
      case YamlValue::Type::String: {
        const std::string& s = v.asString();
        yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
        // The newline test comes first, so multi-line text asks for literal style; libyaml itself
        // falls back to double quotes where a block cannot stand, as in a simple key. Text left at
        // ANY is written plain if its characters allow it.
        if (s.find('\n') != std::string::npos)
          style = YAML_LITERAL_SCALAR_STYLE;
        else if (detail::needsQuoting(s))
          style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
        return scalar(tag, s, style);
      }
      case YamlValue::Type::Sequence: {
        yaml_event_t ev;
        if (!yaml_sequence_start_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr, tag ? 0 : 1,
                                                  YAML_BLOCK_SEQUENCE_STYLE)) {
          error_ = "invalid UTF-8 in a tag";
          return false;
        }
        if (!emit(&ev)) return false;
        for (const auto& item : v.asSequence())
          if (!node(item, nullptr)) return false;
        yaml_sequence_end_event_initialize(&ev);
        return emit(&ev);
      }
      case YamlValue::Type::Mapping: {
        yaml_event_t ev;
        if (!yaml_mapping_start_event_initialize(&ev, nullptr, tag ? uc(tag) : nullptr, tag ? 0 : 1,
                                                 YAML_BLOCK_MAPPING_STYLE)) {
          error_ = "invalid UTF-8 in a tag";
          return false;
        }
        if (!emit(&ev)) return false;
        for (const auto& [key, val] : v.asMapping().entries())
          if (!node(key, nullptr) || !node(val, nullptr)) return false;
        yaml_mapping_end_event_initialize(&ev);
        return emit(&ev);
      }
      case YamlValue::Type::Tagged:
        // A YAML node carries a single tag, so nesting is refused from either side: a tag already
        // passed down, or a tagged value directly inside.
        if (tag || v.inner().isTagged()) {
          error_ = "a tagged value cannot hold another tagged value";
          return false;
        }
        if (v.tag().empty()) {
          error_ = "tag value must not be empty";
          return false;
        }
        return node(v.inner(), v.tag().c_str());
    }
    return false;
  }

  yaml_emitter_t em_{};
  bool ok_ = false;
  std::string out_;
  std::string error_;
};

}  // namespace

Result<std::string> emitYamlLibyaml(const YamlValue& value) {
  LibyamlEmitter e;
  return e.run(value);
}

Result<std::string> emitYaml(const YamlValue& value) { return emitYamlLibyaml(value); }

}  // namespace tavrel::convert::yaml
