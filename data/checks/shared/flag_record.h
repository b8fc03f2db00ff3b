// What the runs of a row on an emulator show of each flag, for the checks that hold the flag
// letters to those runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrine::catalogue_checks {

// The flags in the catalogue's order C N P/V H Z S, as bits of F.
inline constexpr std::array<int, 6> kFlagBits = {0, 1, 2, 4, 6, 7};
inline constexpr std::array<const char*, 6> kFlagNames = {"C", "N", "P/V", "H", "Z", "S"};

inline int FlagOf(std::uint16_t af, std::size_t flag) {
    return (af >> kFlagBits[flag]) & 1;
}

// Whether one flag stayed as it was, stayed 0 or stayed 1 in every run, with the state of the
// first run that broke each.
struct FlagConstancy {
    bool kept = true, zero = true, one = true;
    std::string notKept, notZero, notOne;

    bool Constant() const { return kept || zero || one; }

    // Takes a run in which the flag went from `was` to `is`. `state` gives the text of the run's
    // state, asked only when the run breaks something: making it for every run is slow.
    template <typename StateText>
    void Take(int was, int is, const StateText& state) {
        if (kept && is != was) {
            kept = false;
            notKept = "it went from " + std::to_string(was) + " to " + std::to_string(is) +
                      " in state " + state();
        }
        if (zero && is != 0) {
            zero = false;
            notZero = "it was 1 after state " + state();
        }
        if (one && is != 1) {
            one = false;
            notOne = "it was 0 after state " + state();
        }
    }

    // For the letters of a constant flag (-, 0, 1): the run that contradicts the letter, or
    // nothing when none did or the letter is another.
    std::string Contradiction(char letter) const {
        if (letter == '-' && !kept) {
            return notKept;
        }
        if (letter == '0' && !zero) {
            return notZero;
        }
        return letter == '1' && !one ? notOne : "";
    }
};

}  // namespace kestrine::catalogue_checks
