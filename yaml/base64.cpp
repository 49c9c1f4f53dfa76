/*
 * Converts bytes to padded Base64 and back, three bytes to four characters of six bits each. Both
 * directions derive from kAlphabet, the decoder through a lookup table. Decoding skips whitespace
 * and gives nullopt, not partial output, on malformed text.
 */
#include "yaml/base64.h"

#include <array>
#include <cstdint>

namespace tavrel::yaml {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kSkip = -2;
constexpr int8_t kBad = -1;

// Built once, on first use. Indices go through unsigned char because a plain char may be negative.
const std::array<int8_t, 256>& decodeTable() {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(kBad);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    for (char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] = kSkip;
    return t;
  }();
  return table;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: a lone "A" (65) gives sextets 16 and 16, hence "QQ==".
    const uint32_t v = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  const auto& table = decodeTable();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int have = 0;     // sextets in acc
  int padding = 0;  // '=' seen
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '=') {
      ++padding;
      continue;
    }
    const int8_t v = table[c];
    if (v == kSkip) continue;
    // After the first '=' only whitespace and more '=' may follow.
    if (v == kBad || padding > 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      out += static_cast<char>(acc >> 16);
      out += static_cast<char>((acc >> 8) & 0xFF);
      out += static_cast<char>(acc & 0xFF);
      acc = 0;
      have = 0;
    }
  }
  // A last group of 2 or 3 sextets with the padding that completes it to 4
  // (or without any padding at all).
  if (have == 1 || (padding > 0 && (have < 2 || have + padding != 4))) return std::nullopt;
  // Two sextets carry one byte plus 4 spare bits, three carry two bytes plus 2; the spare bits are
  // dropped unchecked. "QQ" gives 16 * 64 + 16 = 1040, and 1040 >> 4 = 65, "A".
  if (have == 2) {
    out += static_cast<char>(acc >> 4);
  } else if (have == 3) {
    out += static_cast<char>(acc >> 10);
    out += static_cast<char>((acc >> 2) & 0xFF);
  }
  return out;
}

}  // namespace tavrel::yaml
