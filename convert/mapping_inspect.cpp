/*
 * Writes a node of a Marshal document, and what lies below it, as one line of text. A recursive
 * walk appends to a single output string: leaf values are written directly, while containers call
 * the walk again for their children with the depth raised by one. Data dumped by a class's own
 * _dump takes a separate path, which decodes the layouts of Tone, Color and Table and falls back
 * to hex. The document is not changed.
 */
#include "convert/mapping_inspect.h"

#include <bit>

#include "convert/mapping_float.h"

namespace tavrel::convert {

using marshal::Kind;
using marshal::MarshalDocument;

namespace {

constexpr char kHex[] = "0123456789abcdef";

void hexBytes(std::string_view bytes, std::string& out) {
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
}

// Starts at the highest byte, so each shift makes room for the next lower one: bytes 2C 01 with
// width 2 give 0x012C, which is 300. There is no bounds check here; callers test the size first.
uint64_t readLe(std::string_view data, size_t offset, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[offset + i]);
  return v;
}

// Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. Backslashes are doubled so
// that a written-out \x0a differs from a real byte 0x0A.
void quoted(std::string_view bytes, std::string& out) {
  out.push_back('"');
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

void dumpText(std::string_view cls, std::string_view data, std::string& out) {
  if ((cls == "Tone" || cls == "Color") && data.size() == 32) {
    out += cls;
    out.push_back('(');
    for (int i = 0; i < 4; ++i) {
      if (i) out += ", ";
      out += formatRubyFloat(std::bit_cast<double>(readLe(data, static_cast<size_t>(i) * 8, 8)));
    }
    out.push_back(')');
    return;
  }
  // The size must cover five 32-bit header numbers, 20 bytes, and whole 16-bit cells after them.
  // The header's count is not compared with the number of cells. Other sizes fall through to the
  // hex form.
  if (cls == "Table" && data.size() >= 20 && data.size() % 2 == 0) {
    out += "Table(";
    for (int i = 0; i < 5; ++i) {
      if (i) out.push_back(' ');
      out += std::to_string(static_cast<int32_t>(readLe(data, static_cast<size_t>(i) * 4, 4)));
    }
    out.push_back(':');
    for (size_t k = 20; k < data.size(); k += 2) {
      const uint64_t v = readLe(data, k, 2);
      out.push_back(' ');
      // Prints four digits, the highest first: bytes 34 12 are read as 0x1234 and come out as
      // 1234.
      for (int s = 12; s >= 0; s -= 4) out.push_back(kHex[(v >> s) & 15]);
    }
    out.push_back(')');
    return;
  }
  out += "u<";
  out += cls;
  out += ">(";
  hexBytes(data, out);
  out.push_back(')');
}

void inspect(const MarshalDocument& doc, uint32_t node, std::string& out, int depth) {
  // Stops the recursion on very deep nesting, or on a value that contains itself, before it can
  // use up the stack.
  if (depth > 4096) {
    out += "...";
    return;
  }
  const marshal::Node& n = doc.node(node);
  // Such a node has Kind::String, so this test must come before the switch, which would print the
  // dump as ordinary quoted text.
  if (n.flags & marshal::flag::UserDefined) {
    dumpText(doc.className(node), doc.bytes(node), out);
    return;
  }
  switch (n.kind) {
    case Kind::Nil:
      out += "nil";
      break;
    case Kind::True:
      out += "true";
      break;
    case Kind::False:
      out += "false";
      break;
    case Kind::Fixnum:
      out += "i" + std::to_string(doc.fixnum(node));
      break;
    case Kind::Bignum:
      out += (n.flags & marshal::flag::BignumNegative) ? "l-" : "l+";
      hexBytes(doc.bytes(node), out);
      break;
    case Kind::Float:
      out += "f";
      quoted(doc.bytes(node), out);
      break;
    case Kind::String:
      quoted(doc.bytes(node), out);
      // Just UTF-8 gets a mark; strings with another encoding print like bare ones.
      if (n.encoding == marshal::Encoding::Utf8) out.push_back('E');
      break;
    case Kind::Symbol:
      out.push_back(':');
      out += doc.symbol(n.payload);
      break;
    case Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (uint32_t child : doc.children(node)) {
        if (!first) out += ", ";
        first = false;
        inspect(doc, child, out, depth + 1);
      }
      out.push_back(']');
      break;
    }
    case Kind::Hash: {
      out.push_back('{');
      auto children = doc.children(node);
      for (size_t i = 0; i + 1 < children.size(); i += 2) {
        if (i) out += ", ";
        inspect(doc, children[i], out, depth + 1);
        out += "=>";
        inspect(doc, children[i + 1], out, depth + 1);
      }
      out.push_back('}');
      break;
    }
    case Kind::Object: {
      out += "#<";
      out += doc.className(node);
      for (const marshal::Member& m : doc.members(node)) {
        out.push_back(' ');
        out += doc.symbol(m.symbol);
        out.push_back('=');
        inspect(doc, m.node, out, depth + 1);
      }
      out.push_back('>');
      break;
    }
    case Kind::Regexp:
      out += "<Regexp>";
      break;
    case Kind::Struct:
      out += "<Struct>";
      break;
    case Kind::Class:
      out += "<Class>";
      break;
    case Kind::Module:
      out += "<Module>";
      break;
  }
}

}  // namespace

std::string inspectNode(const MarshalDocument& document, uint32_t node) {
  std::string out;
  inspect(document, node, out, 0);
  return out;
}

}  // namespace tavrel::convert
