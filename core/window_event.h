#pragma once

#include "catalogue/control_id.h"

namespace kestrine {

enum class WindowEventType {
    ControlEvent,  // a control reports a user action: `control` and `kind` say which and what
    CloseRequest,  // close box, Alt+F4 or Close in the window menu
    OtherEvent,    // anything else, and the bare return after a pass of the toolkit's events
};

enum class ControlEventKind {
    LeftClick,
    RightClick,
    LeftDoubleClick,
    RightDoubleClick,
    SelectionChanged,
    DragStart,
    TextChanged,
    FocusGained,
    FocusLost,
    Pressed,
    OtherKind,
};

struct WindowEvent {
    WindowEventType type = WindowEventType::OtherEvent;
    ControlId control = CatalogueList;  // meaningful for ControlEvent only
    ControlEventKind kind = ControlEventKind::OtherKind;

    bool operator==(const WindowEvent&) const = default;
};

inline WindowEvent MakeControlEvent(ControlId control, ControlEventKind kind) {
    return {WindowEventType::ControlEvent, control, kind};
}

}  // namespace kestrine
