#pragma once

#include "catalogue/control_id.h"

// Controls that the program treats alike, whichever toolkit shows them.
namespace kestrine {

// The three fields whose texts narrow the list, in the order the reset empties them.
inline constexpr ControlId kFilterFields[] = {MnemonicFilter, OpcodeFilter, Filter8080};

// The controls that take typed text: the filters and the detail field. They report their
// edits and their focus changes.
inline constexpr ControlId kEditFields[] = {MnemonicFilter, OpcodeFilter, Filter8080, DetailField};

constexpr bool IsFilterField(ControlId control) {
    for (ControlId field : kFilterFields) {
        if (field == control) {
            return true;
        }
    }
    return false;
}

constexpr bool IsEditField(ControlId control) {
    return IsFilterField(control) || control == DetailField;
}

}  // namespace kestrine
