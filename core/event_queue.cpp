#include "event_queue.h"

namespace kestrine {

void EventQueue::Append(const WindowEvent& event) {
    if (discardDepth_ == 0) {
        events_.push_back(event);
    }
}

std::optional<WindowEvent> EventQueue::TakeOldest() {
    if (events_.empty()) {
        return std::nullopt;
    }
    WindowEvent oldest = events_.front();
    events_.pop_front();
    return oldest;
}

}  // namespace kestrine
