#pragma once

#include <cstdio>
#include <cstdlib>

namespace kestrine::fuzzing {

// A broken promise ends the run; libFuzzer keeps the input that led here as a crash file.
inline void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

}  // namespace kestrine::fuzzing
