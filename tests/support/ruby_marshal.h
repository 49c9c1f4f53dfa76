#pragma once
// Ruby's Marshal as the judge of a packed data file in tests: a script run on
// the file, after a prelude that loads it into `map` and makes up every class
// it names on first sight (the engine's user-defined dumps load as empty).

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tavrel::test_support {

inline constexpr std::string_view kRubyLoadDataFile = R"RUBY(
def define(name)
  name.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new)
  end
end
%w[Table Tone Color Rect].each { |n| Object.const_set(n, Class.new { def self._load(s) allocate end }) }
map = begin
  Marshal.load(File.binread(ARGV[0]))
rescue ArgumentError => e
  raise unless e.message =~ /undefined class\/module (\S+)/
  define($1)
  retry
end
)RUBY";

// Runs `prelude` and `script` (written to `dir`) on `data`: what Ruby
// printed, with "(ruby failed)" after it when Ruby failed.
inline std::string runRubyWithPrelude(const std::filesystem::path& dir, std::string_view prelude,
                                      std::string_view script, const std::filesystem::path& data) {
  std::ofstream(dir / "classes.rb") << prelude << script;
  const std::string command = "ruby '" + (dir / "classes.rb").string() + "' '" + data.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "(ruby failed)";
  }
  return out;
}

// The same after the prelude above, which loads the file into `map`.
inline std::string runRubyOnDataFile(const std::filesystem::path& dir, std::string_view script,
                                     const std::filesystem::path& data) {
  return runRubyWithPrelude(dir, kRubyLoadDataFile, script, data);
}

}  // namespace tavrel::test_support
