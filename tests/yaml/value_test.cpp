// The value tree: canonical numbers, equality and hashing, deep copies and the
// ordered mapping with its key index.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "tests/yaml/test_values.h"

namespace tavrel::yaml {
namespace {

using namespace testing;

// Zero and 5 must come out as UInt and -5 as Int, whichever builder made them. Without one form
// per number, a key read as signed would miss the same key stored as unsigned.
TEST(YamlValue, IntegersHaveOneCanonicalForm) {
  EXPECT_EQ(I(5).type(), YamlValue::Type::UInt);
  EXPECT_EQ(I(0).type(), YamlValue::Type::UInt);
  EXPECT_EQ(I(-5).type(), YamlValue::Type::Int);
  EXPECT_EQ(I(5), YamlValue::unsignedInteger(5));
  EXPECT_EQ(I(5).hash(), YamlValue::unsignedInteger(5).hash());
  EXPECT_EQ(I(-5).asInt(), -5);
  EXPECT_EQ(I(7).asInt(), 7);
  EXPECT_EQ(I(-5).asDouble(), -5.0);
  EXPECT_NE(I(1), F(1.0));  // written "1" and "1.0": different keys
  EXPECT_NE(I(1), S("1"));
  EXPECT_NE(N(), B(false));
}

// Equality here departs from the C++ operator twice: NaN equals NaN, since otherwise a NaN key
// could not be found again, and 0.0 differs from -0.0, since the two are written differently.
TEST(YamlValue, FloatEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The negation flips the sign bit, so the two NaNs differ in their bits and a hash over the raw
  // bits would tell them apart.
  const double otherNan = -std::nan("7");
  EXPECT_EQ(F(nan), F(otherNan));
  EXPECT_EQ(F(nan).hash(), F(otherNan).hash());
  EXPECT_NE(F(0.0), F(-0.0));
  EXPECT_EQ(F(0.1 + 0.2), F(0.1 + 0.2));
  // The sum is 0.30000000000000004, so this shows that floats are compared without a tolerance.
  EXPECT_NE(F(0.1 + 0.2), F(0.3));

  // Four calls leave three entries: the second NaN finds the first one and replaces "a" with "b",
  // while the two zeros stay separate keys.
  Mapping m;
  m.set(F(nan), S("a"));
  m.set(F(0.0), S("zero"));
  m.set(F(-0.0), S("minus zero"));
  m.set(F(otherNan), S("b"));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(*m.find(F(nan)), S("b"));
  EXPECT_EQ(*m.find(F(-0.0)), S("minus zero"));
}

TEST(YamlValue, CopiesAreDeep) {
  YamlValue original =
      Obj("RPG::Map", {{S("events"), Map({{I(1), Obj("RPG::Event", {{S("name"), S("EV001")}})}})}});
  YamlValue copy = original;
  EXPECT_EQ(copy, original);
  // Writes through the pointers that find() returns, down through two tagged objects, so a level
  // shared with the original would show up in the check on "EV001" below.
  copy.inner()
      .asMapping()
      .find("events")
      ->asMapping()
      .find(I(1))
      ->inner()
      .asMapping()
      .find("name")
      ->asString() = "X";
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.inner()
                .asMapping()
                .find("events")
                ->asMapping()
                .find(I(1))
                ->inner()
                .asMapping()
                .find("name")
                ->asString(),
            "EV001");
  // Assignment to an existing value is tested apart from copy construction. The original loses its
  // content afterwards, and the assigned tree must keep both mapping and tag.
  YamlValue assigned;
  assigned = original;
  original.inner() = N();
  EXPECT_TRUE(assigned.inner().isMapping());
  EXPECT_EQ(assigned.tag(), "!ruby/object:RPG::Map");
}

TEST(YamlValue, StructuralEqualityAndHash) {
  const YamlValue a = Map({{S("x"), Seq({I(1), S("y")})}, {S("z"), YamlValue::tagged("!t", Map({}))}});
  const YamlValue b = Map({{S("x"), Seq({I(1), S("y")})}, {S("z"), YamlValue::tagged("!t", Map({}))}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Order is part of a mapping's value.
  EXPECT_NE(Map({{S("a"), I(1)}, {S("b"), I(2)}}), Map({{S("b"), I(2)}, {S("a"), I(1)}}));
  // The tag belongs to the value: another tag, or none, makes equal content unequal.
  EXPECT_NE(YamlValue::tagged("!t", Map({})), YamlValue::tagged("!u", Map({})));
  EXPECT_NE(YamlValue::tagged("!t", Map({})), Map({}));
  // Hashing plain text must match hashing a string value, so that a lookup by text can land on a
  // key stored as a value.
  EXPECT_EQ(S("key").hash(), YamlValue::hashString("key"));
}

TEST(YamlValue, MappingSetReplacesInPlace) {
  Mapping m;
  m.set(S("a"), I(1));
  m.set(S("b"), I(2));
  m.set(S("a"), I(3));
  ASSERT_EQ(m.size(), 2u);
  // The replaced key keeps its first position: "a" is still entry 0, now with 3, and does not move
  // behind "b".
  EXPECT_EQ(m.entries()[0], std::make_pair(S("a"), I(3)));
  EXPECT_EQ(m.entries()[1], std::make_pair(S("b"), I(2)));
  EXPECT_TRUE(m.contains("b"));
  EXPECT_FALSE(m.contains("c"));
  EXPECT_EQ(m.find(I(1)), nullptr);
}

// Drives a mapping through many operations (set, append, find by value and by
// text, writes through entries(), copies) across the indexing threshold and
// compares every answer with a plain reference model.
TEST(YamlValue, MappingAgreesWithReferenceModel) {
  // The seed is fixed and the raw engine output is reduced with %, so the operations are the same
  // on each run and a reported round and op can be replayed.
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    Mapping m;
    std::vector<std::pair<YamlValue, YamlValue>> ref;
    auto refFind = [&](const YamlValue& k) -> const YamlValue* {
      for (auto& e : ref)
        if (e.first == k) return &e.second;
      return nullptr;
    };
    // Draws from a small pool of 240 keys so that repeats are common. Half are strings, and the
    // floats include whole numbers: n = 2 gives 1.0, which must not match the integer 1.
    auto randomKey = [&]() {
      const int r = static_cast<int>(rng() % 4);
      const int n = static_cast<int>(rng() % 80);
      if (r == 0) return I(n);
      if (r == 1) return F(n / 2.0);
      return S("k" + std::to_string(n));
    };
    // Rounds grow from 50 operations to 440, so both small and large mappings are covered.
    const int ops = 50 + round * 10;
    for (int op = 0; op < ops; ++op) {
      const int what = static_cast<int>(rng() % 10);
      YamlValue k = randomKey();
      if (what < 5) {
        YamlValue v = I(op);
        m.set(k, v);
        if (auto* p = const_cast<YamlValue*>(refFind(k)))
          *p = v;
        else
          ref.emplace_back(k, v);
      } else if (what == 5 && !refFind(k)) {
        // Appends just the keys the model lacks, which keeps keys unique. If the key exists, the
        // draw ends up in the lookup branch at the bottom.
        m.append(k, I(op));
        ref.emplace_back(k, I(op));
      } else if (what == 6 && !ref.empty()) {
        // Rename a key through the writable entries (kept unique).
        const size_t at = rng() % ref.size();
        // op does not repeat within a round and other text keys start with "k", so the new name
        // cannot collide with an existing key.
        YamlValue fresh = S("renamed" + std::to_string(op));
        // This changes a key without going through set(), so later lookups must find the new name
        // and no longer the old one.
        m.entries()[at].first = fresh;
        ref[at].first = fresh;
      } else if (what == 7) {
        const Mapping copy = m;
        const YamlValue* got = copy.find(k);
        const YamlValue* want = refFind(k);
        ASSERT_EQ(got == nullptr, want == nullptr);
        if (got) {
          EXPECT_EQ(*got, *want);
        }
      } else {
        const Mapping& cm = m;
        const YamlValue* want = refFind(k);
        const YamlValue* got = what == 8 ? m.find(k) : cm.find(k);
        ASSERT_EQ(got == nullptr, want == nullptr) << "round " << round << " op " << op;
        if (got) {
          EXPECT_EQ(*got, *want);
        }
        if (k.isString()) {
          const YamlValue* byText =
              what == 8 ? m.find(std::string_view(k.asString())) : cm.find(k.asString());
          // Compares pointers, not values: lookup by text and by value must reach the very same
          // entry.
          EXPECT_EQ(byText, got);
        }
      }
    }
    ASSERT_EQ(m.entries(), ref);
  }
}

TEST(YamlValue, DeepTreesAreFreedWithoutTrouble) {
  // As deep as the Marshal reader lets data nest by default, the deepest tree
  // that unpack can hand over.
  YamlValue v = I(1);
  for (int i = 0; i < 2048; ++i) {
    Sequence s;
    // Moving keeps each step cheap; copying the tree at each level would make the loop quadratic.
    s.push_back(std::move(v));
    v = YamlValue::sequence(std::move(s));
  }
  // Copying, comparing and, at the end of the scope, destroying both trees each have to cope with
  // 2048 levels.
  YamlValue copy = v;
  EXPECT_EQ(copy, v);
}

}  // namespace
}  // namespace tavrel::yaml
