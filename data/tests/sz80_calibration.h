#pragma once

#include "shared/sz80_check.h"

namespace kestrine::catalogue_checks {

// sz80 measured against z80ex on every Z80 row of z80s.db, once per test process.
const Sz80Calibration& Z80Calibration();

// Seeded, so that a failure reproduces; the state in its message reproduces it alone.
constexpr std::uint64_t kSz80Seed = 0x5A180;
constexpr int kSz80StatesPerRow = 12;

}  // namespace kestrine::catalogue_checks
