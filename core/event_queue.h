#pragma once

#include <deque>
#include <optional>

#include "window_event.h"

namespace kestrine {

// First in, first out. The window's handlers only append; the loop takes one at a time.
class EventQueue {
public:
    void Append(const WindowEvent& event);
    std::optional<WindowEvent> TakeOldest();
    void Clear() { events_.clear(); }

    // Discards appended events for as long as it lives; scopes may nest. For a toolkit that
    // cannot silence a control (Win32) while the program itself changes it; Qt blocks the
    // control's signals instead.
    class DiscardScope {
    public:
        explicit DiscardScope(EventQueue& queue) : queue_(queue) { ++queue_.discardDepth_; }
        ~DiscardScope() { --queue_.discardDepth_; }
        DiscardScope(const DiscardScope&) = delete;
        DiscardScope& operator=(const DiscardScope&) = delete;

    private:
        EventQueue& queue_;
    };

private:
    std::deque<WindowEvent> events_;
    int discardDepth_ = 0;
};

}  // namespace kestrine
