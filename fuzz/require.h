// A fuzzer's check: a broken invariant stops the run like a crash, so that
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace quelvane::fuzzing {

inline void require(bool aCondition) {
    if (!aCondition) std::abort();
}

}  // namespace quelvane::fuzzing
