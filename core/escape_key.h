#pragma once

#include <cstdint>

namespace kestrine {

// The Escape key's state as the loop polls it: bit 15 while the key is down, bit 0 when it
// was pressed since the previous poll. Fed by the toolkit's key events, or by looks at the key
// itself while those events wait unread.
//
// The toolkit hands over every pending event in one pass, so a quick press and its release
// can both arrive before the loop polls. The poll must still see each keystroke, as it would
// had it run between the two: a release that follows an unpolled press takes effect only
// after the next poll.
class EscapeKeyState {
public:
    static constexpr std::int16_t kDownBit = INT16_MIN;
    static constexpr std::int16_t kPressedBit = 1;
    // Down now and freshly pressed: the only poll result that ends the program.
    static constexpr std::int16_t kFreshPress = kDownBit | kPressedBit;

    void KeyPressed() {
        down_ = true;
        known_ = true;
        releaseAfterPoll_ = false;
        pressedSincePoll_ = true;
    }
    void KeyReleased() {
        known_ = true;
        if (pressedSincePoll_) {
            releaseAfterPoll_ = true;
        } else {
            down_ = false;
        }
    }

    // A press that repeats a key still held (a window system's auto-repeat, told apart only after
    // the release before it was taken): the key is down, and no new press.
    void KeyRepeated() {
        down_ = true;
        known_ = true;
        releaseAfterPoll_ = false;
    }

    // Brings the state in line with a look at the key. A key found down counts as a fresh press
    // when it was up, or released since the last poll. A key already down at the first look was
    // pressed before the program looked (wine still reports the Escape that ended the Kestrine
    // before this one): held, not pressed, until it is seen to go up and down again.
    void KeyFound(bool down) {
        if (down && known_ && (!down_ || releaseAfterPoll_)) {
            KeyPressed();
        } else if (down) {
            KeyRepeated();
        } else if (down_) {
            KeyReleased();
        }
        known_ = true;
    }

    // Reading clears the pressed bit, as the window system's own key-state query does.
    std::int16_t Poll() {
        const std::int16_t state =
            static_cast<std::int16_t>((down_ ? kDownBit : 0) | (pressedSincePoll_ ? 1 : 0));
        pressedSincePoll_ = false;
        if (releaseAfterPoll_) {
            releaseAfterPoll_ = false;
            down_ = false;
        }
        return state;
    }

private:
    bool down_ = false;
    bool known_ = false;  // whether an event or a look has shown the key yet
    bool pressedSincePoll_ = false;
    bool releaseAfterPoll_ = false;
};

}  // namespace kestrine
