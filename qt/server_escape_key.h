#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrine {

// The Escape key as the X server's keyboard holds it now, asked without reading any event:
// Qt's key events arrive only while its event loop runs, and a refresh holds the thread.
class ServerEscapeKey {
public:
    // Whether Escape is down now; nothing where Qt does not run on X (the offscreen platform
    // of the tests) or the server cannot say.
    std::optional<bool> IsDown();

private:
    bool lookedUp_ = false;
    std::vector<std::uint8_t> keycodes_;  // every key that yields Escape
};

}  // namespace kestrine
