/*
 * Turns a MarshalDocument into one canonical line of text and supplies the plumbing to set that
 * line beside what a Ruby script prints. runOracle() puts its input into a file in a TempDir,
 * quotes the arguments with shellQuote() and collects the output, which splitLines() and
 * splitTabs() take apart. canon() starts a Canon at the document's root; its recursive walk
 * numbers nodes as it first meets them, so two graphs of the same shape print alike whatever their
 * node indices. The label table is state shared by the whole walk, which is why canon() builds a
 * new Canon on each call.
 */
#pragma once
// Helpers of the Marshal tests: hex text, the Ruby oracle (tests/tools/marshal_oracle.rb)
// and the canonical one-line form of a value graph that the oracle prints too.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fileio.h"
#include "convert/marshal/document.h"

namespace tavrel::convert::marshal::testing {

inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading the bytes as unsigned keeps c >> 4 within 0 to 15; a negative char would index before
  // the table.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

inline std::string unhex(std::string_view text) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == ' ') {
      // Stepping back one turns the loop's += 2 into a step of one, past the space: in "04 08" the
      // space at 2 leads on to 3. At index 0 the unsigned wrap still ends at 1. A space is
      // recognised just where a pair would start.
      --i;
      continue;
    }
    out.push_back(static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1])));
  }
  return out;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tavrel_marshal_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run may already have this
    // name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // With an error code a failed removal is not thrown; an exception leaving the destructor would
    // end the process.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  // Inside single quotes a quote cannot be escaped, so it closes the quoting, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the oracle with the arguments and standard input; returns its output
// (standard error included, so a Ruby failure shows in the test's message).
inline std::string runOracle(const std::vector<std::string>& args, const std::string& input = {}) {
  TempDir dir;
  std::filesystem::path in = dir.path() / "stdin.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the command reads it.
  std::ofstream(in, std::ios::binary) << input;
  std::string command =
      "ruby " + shellQuote(std::string(TAVREL_SOURCE_DIR) + "/tests/tools/marshal_oracle.rb");
  for (const auto& a : args) command += " " + shellQuote(a);
  command += " < " + shellQuote(in.string()) + " 2>&1";
  std::string output;
  // A pipe that cannot be opened gives an empty result, and the exit status is not looked at, so
  // callers have to judge by the text.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty fields are kept: n tabs give n + 1 parts, and an empty line gives one empty part.
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    parts.push_back(line.substr(start, tab - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// Every data file of the fixture projects, sorted.
inline std::vector<std::filesystem::path> fixtureDataFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& project : std::filesystem::directory_iterator(TAVREL_FIXTURES_DIR)) {
    std::filesystem::path data = project.path() / "Data";
    if (!std::filesystem::is_directory(data)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string readBytes(const std::filesystem::path& path) {
  // A failed read looks the same as an empty file to the caller.
  auto bytes = fileio::readFile(path);
  return bytes.ok() ? bytes.value() : std::string();
}

// Decimal digits of a little-endian magnitude.
inline std::string decimal(std::string_view magnitude) {
  std::vector<uint8_t> digits(magnitude.begin(), magnitude.end());
  std::string out;
  // Long division by 10 from the highest byte down, giving the lowest decimal digit first. For the
  // bytes 2c 01, which are 300, the rounds leave 30, 3 and 0 with the remainders 0, 0 and 3, and
  // the reversal makes 300. The remainder is at most 9, so value is at most 2559 and its tenth
  // fits a byte.
  while (std::any_of(digits.begin(), digits.end(), [](uint8_t b) { return b != 0; })) {
    unsigned remainder = 0;
    for (size_t i = digits.size(); i-- > 0;) {
      unsigned value = remainder * 256 + digits[i];
      digits[i] = static_cast<uint8_t>(value / 10);
      remainder = value % 10;
    }
    out.push_back(static_cast<char>('0' + remainder));
  }
  if (out.empty()) out = "0";
  std::reverse(out.begin(), out.end());
  return out;
}

// The canonical form the oracle prints for a Ruby value, printed from a document.
class Canon {
 public:
  explicit Canon(const MarshalDocument& doc) : doc_(doc) {}

  std::string of(uint32_t index) {
    const Node& n = doc_.node(index);
    std::string out;
    if (n.flags & flag::UserMarshal) out = "U(" + std::string(doc_.className(index)) + ")";
    switch (n.kind) {
      case Kind::Nil:
        return out + "nil";
      case Kind::True:
        return out + "true";
      case Kind::False:
        return out + "false";
      case Kind::Fixnum:
        return out + "i" + std::to_string(doc_.fixnum(index));
      case Kind::Bignum: {
        std::string digits = decimal(doc_.bytes(index));
        bool negative = (n.flags & flag::BignumNegative) && digits != "0";
        return out + "i" + (negative ? "-" : "") + digits;
      }
      case Kind::Float: {
        // The float's text is compared by its bit pattern, so 1.5 and 1.50 agree while 0 and -0
        // differ.
        double value = std::strtod(std::string(doc_.bytes(index)).c_str(), nullptr);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
        return out + "f" + buffer;
      }
      case Kind::Symbol:
        return out + ":" + hex(doc_.symbol(n.payload));
      case Kind::Class:
        return out + "c(" + std::string(doc_.bytes(index)) + ")";
      case Kind::Module:
        return out + "m(" + std::string(doc_.bytes(index)) + ")";
      default:
        break;
    }
    // The label is stored before the children are visited, which ends cycles: an array holding
    // itself prints #0=[#0#]. The kinds handled above return without taking a label.
    auto seen = labels_.find(index);
    if (seen != labels_.end()) return out + "#" + std::to_string(seen->second) + "#";
    int label = static_cast<int>(labels_.size());
    labels_[index] = label;
    out += "#" + std::to_string(label) + "=";
    std::vector<uint32_t> modules = doc_.extensions(index);
    if (!modules.empty()) {
      out += "e(";
      for (size_t i = 0; i < modules.size(); ++i)
        out += (i ? "," : "") + std::string(doc_.symbol(modules[i]));
      out += ")";
    }
    std::string userClass =
        (n.flags & flag::UserClass) ? "C(" + std::string(doc_.className(index)) + ")" : "";
    switch (n.kind) {
      case Kind::String:
        if (n.flags & flag::UserDefined) {
          return out + "u(" + std::string(doc_.className(index)) + ")" + encodingName(index) + "\"" +
                 hex(doc_.bytes(index)) + "\"";
        }
        return out + userClass + "s" + encodingName(index) + "\"" + hex(doc_.bytes(index)) + "\"" +
               stringIvars(index);
      case Kind::Regexp:
        return out + "r" + std::to_string(n.regexpOptions) + "/" + hex(doc_.bytes(index)) + "/";
      case Kind::Array: {
        out += userClass + "[";
        auto elements = doc_.children(index);
        for (size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + of(elements[i]);
        out += "]";
        return out + stringIvars(index);
      }
      case Kind::Hash: {
        out += userClass + "{";
        auto items = doc_.children(index);
        // Keys and values alternate in the child list. They are appended in two statements so that
        // the key's nodes are labelled first.
        for (size_t i = 0; i < items.size(); i += 2) {
          out += (i ? "," : "") + of(items[i]);
          out += "=>" + of(items[i + 1]);
        }
        out += "}";
        out += stringIvars(index);
        // A default of nil prints the same as no default.
        if ((n.flags & flag::HashDefault) && doc_.node(n.hashDefault).kind != Kind::Nil) {
          out += "|" + of(n.hashDefault);
        }
        return out;
      }
      case Kind::Struct:
      case Kind::Object: {
        out += (n.kind == Kind::Struct ? "S(" : "o(") + std::string(doc_.className(index)) + "){";
        auto members = sortedByName(doc_.members(index), n.kind == Kind::Object);
        for (size_t i = 0; i < members.size(); ++i) {
          out += (i ? "," : "") + std::string(doc_.symbol(members[i].symbol));
          out += "=" + of(members[i].node);
        }
        return out + "}";
      }
      default:
        return out + "?";
    }
  }

 private:
  std::string encodingName(uint32_t index) {
    switch (doc_.node(index).encoding) {
      case Encoding::Utf8:
        return "UTF-8";
      case Encoding::UsAscii:
        return "US-ASCII";
      case Encoding::Named:
        for (const Member& m : doc_.ivars(index)) {
          if (doc_.symbol(m.symbol) == "encoding") return std::string(doc_.bytes(m.node));
        }
        return "?";
      default:
        return "ASCII-8BIT";
    }
  }

  // Instance variables by name (Ruby keeps one order per class, not per object);
  // Struct members stay in their declared order.
  std::vector<Member> sortedByName(std::span<const Member> members, bool sort) {
    std::vector<Member> out(members.begin(), members.end());
    if (sort) {
      std::stable_sort(out.begin(), out.end(), [&](const Member& a, const Member& b) {
        return doc_.symbol(a.symbol) < doc_.symbol(b.symbol);
      });
    }
    return out;
  }

  std::string stringIvars(uint32_t index) {
    std::string out;
    for (const Member& m : sortedByName(doc_.ivars(index), true)) {
      std::string_view name = doc_.symbol(m.symbol);
      // encodingName() has reported these two already. Because they are skipped, the separator
      // depends on out being empty and not on a loop index.
      if (name == "E" || name == "encoding") continue;
      out += (out.empty() ? "<" : ",") + std::string(name);
      out += "=" + of(m.node);
    }
    return out.empty() ? out : out + ">";
  }

  const MarshalDocument& doc_;
  std::unordered_map<uint32_t, int> labels_;
};

inline std::string canon(const MarshalDocument& doc) {
  return Canon(doc).of(doc.root());
}

}  // namespace tavrel::convert::marshal::testing
