// Every reader of the program types a scalar alike: the converter's parser
// (which decides what pack writes), the format-preserving document and its
// plain view, each through both the fast block reader and libyaml. Every writer
// quotes a string exactly when it would otherwise read back as something else.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "yaml/document.h"
#include "yaml/emitter.h"
#include "yaml/parser.h"
#include "yaml/plain.h"
#include "yaml/scalar.h"

namespace tavrel::yaml {
namespace {

using T = YamlScalarType;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  std::string text;  // as written after "v: "
  T type;
  double number = 0;        // Int and Float
  std::string string = {};  // String
  bool boolean = false;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"0012", T::String, 0, "0012"},
      {"-007", T::String, 0, "-007"},
      {"0", T::Int, 0},
      {"-0", T::Int, 0},
      {"+1", T::Int, 1},
      {"0x1F", T::Int, 31},
      {"-0x1F", T::Int, -31},
      {"0o17", T::Int, 15},
      {"0b101", T::Int, 5},
      {"0x10000000000000000", T::String, 0, "0x10000000000000000"},
      {"0x", T::String, 0, "0x"},
      {"-9223372036854775808", T::Int, -9223372036854775808.0},
      {"18446744073709551616", T::Float, 18446744073709551616.0},
      {"1_000", T::String, 0, "1_000"},
      {"1e3", T::Float, 1000},
      {"1.5e400", T::Float, kInf},
      {"-1e-400", T::Float, -0.0},
      {"1.", T::Float, 1},
      {".5", T::Float, 0.5},
      {"1e", T::String, 0, "1e"},
      {".INF", T::Float, kInf},
      {"-.inf", T::Float, -kInf},
      {".NaN", T::Float, std::numeric_limits<double>::quiet_NaN()},
      {".nAn", T::String, 0, ".nAn"},
      {"~", T::Null},
      {"null", T::Null},
      {"NULL", T::Null},
      {"nUll", T::String, 0, "nUll"},
      {"TRUE", T::Bool, 0, "", true},
      {"False", T::Bool, 0, "", false},
      {"yes", T::String, 0, "yes"},
      {"+", T::String, 0, "+"},
      {"'1'", T::String, 0, "1"},
      {"\"0x1F\"", T::String, 0, "0x1F"},
      {"'~'", T::String, 0, "~"},
  };
  return all;
}

void expectNumber(double actual, const Case& c) {
  if (std::isnan(c.number)) {
    EXPECT_TRUE(std::isnan(actual));
  } else {
    EXPECT_EQ(actual, c.number);
    EXPECT_EQ(std::signbit(actual), std::signbit(c.number));
  }
}

void expectValue(const YamlValue& v, const Case& c) {
  switch (c.type) {
    case T::Null:
      EXPECT_TRUE(v.isNull());
      break;
    case T::Bool:
      ASSERT_TRUE(v.isBool());
      EXPECT_EQ(v.asBool(), c.boolean);
      break;
    case T::Int:
      ASSERT_TRUE(v.isInteger());
      expectNumber(v.asDouble(), c);
      break;
    case T::Float:
      ASSERT_EQ(v.type(), YamlValue::Type::Float);
      expectNumber(v.asDouble(), c);
      break;
    case T::String:
      ASSERT_TRUE(v.isString());
      EXPECT_EQ(v.asString(), c.string);
      break;
  }
}

void expectNode(const YamlNode& n, const Case& c) {
  ASSERT_EQ(n.scalarType(), c.type);
  switch (c.type) {
    case T::Bool:
      EXPECT_EQ(n.asBool(), c.boolean);
      break;
    case T::Int:
    case T::Float:
      ASSERT_TRUE(n.asDouble().has_value());
      expectNumber(*n.asDouble(), c);
      break;
    case T::String:
      EXPECT_EQ(n.text(), c.string);
      break;
    case T::Null:
      break;
  }
}

void expectPlain(const nlohmann::ordered_json& j, const Case& c) {
  switch (c.type) {
    case T::Null:
      EXPECT_TRUE(j.is_null());
      break;
    case T::Bool:
      ASSERT_TRUE(j.is_boolean());
      EXPECT_EQ(j.get<bool>(), c.boolean);
      break;
    case T::Int:
      ASSERT_TRUE(j.is_number_integer());
      expectNumber(j.get<double>(), c);
      break;
    case T::Float:
      ASSERT_TRUE(j.is_number_float());
      expectNumber(j.get<double>(), c);
      break;
    case T::String:
      ASSERT_TRUE(j.is_string());
      EXPECT_EQ(j.get<std::string>(), c.string);
      break;
  }
}

TEST(ScalarRules, EveryReaderTypesEachScalarAlike) {
  for (const Case& c : cases()) {
    SCOPED_TRACE("v: " + c.text);
    const std::string text = "v: " + c.text + "\n";
    for (YamlReader reader : {YamlReader::FastOnly, YamlReader::Libyaml}) {
      SCOPED_TRACE(reader == YamlReader::FastOnly ? "fast reader" : "libyaml");
      auto value = parseYaml(text, reader);
      ASSERT_TRUE(value.ok()) << value.error();
      const YamlValue* v = value->asMapping().find("v");
      ASSERT_NE(v, nullptr);
      expectValue(*v, c);

      auto doc = YamlDocument::parse(text, reader);
      ASSERT_TRUE(doc.ok()) << doc.error();
      const YamlNode* node = doc->root()->get("v");
      ASSERT_NE(node, nullptr);
      expectNode(*node, c);
      expectPlain(toPlain(*doc)["v"], c);
    }
  }
}

TEST(ScalarRules, StringsThatLookLikeOtherValuesAreQuotedByEveryWriter) {
  // Every case's text, stored as a String, reads back as that String from both
  // writers' output, which agree byte for byte; a text is quoted exactly when it
  // would not read as a String (leading-zero runs included: other YAML readers,
  // Ruby's among them, take them for octal).
  std::vector<std::string> texts = {"plain words", "Town1", "0012", "1e", "+"};
  for (const Case& c : cases()) texts.push_back(c.text);
  for (const std::string& s : texts) {
    SCOPED_TRACE(s);
    Mapping m;
    m.set(YamlValue::string("v"), YamlValue::string(s));
    auto emitted = emitYaml(YamlValue::mapping(std::move(m)));
    ASSERT_TRUE(emitted.ok()) << emitted.error();
    auto back = parseYaml(*emitted);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->asMapping().find("v")->asString(), s);

    auto doc = YamlDocument::parse("v: x\n");
    ASSERT_TRUE(doc.ok());
    doc->root()->set("v", YamlNode::makeString(s));
    const std::string written = doc->serialize();
    auto reread = YamlDocument::parse(written);
    ASSERT_TRUE(reread.ok()) << written;
    const YamlNode* node = reread->root()->get("v");
    ASSERT_EQ(node->scalarType(), T::String) << written;
    EXPECT_EQ(node->text(), s);

    const bool quoted = written.compare(0, 4, "v: '") == 0 || written.compare(0, 4, "v: \"") == 0;
    // (Texts with quote marks are quoted for their syntax alone.)
    if (s.find_first_of("'\"") == std::string::npos) {
      EXPECT_EQ(quoted, needsQuoting(s)) << written;
    }
    EXPECT_EQ(*emitted, written) << "the two writers differ";
  }
}

}  // namespace
}  // namespace tavrel::yaml
