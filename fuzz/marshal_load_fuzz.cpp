// libFuzzer target for the Marshal reader (built with clang and TAVREL_FUZZ=ON).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/marshal_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = tavrel::convert::marshal::checkMarshalInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
