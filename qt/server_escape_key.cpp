#include "server_escape_key.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace kestrine {

namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;  // XK_Escape

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// The keycodes whose keysyms include Escape, from the server's keyboard mapping.
std::vector<std::uint8_t> EscapeKeycodes(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPointer<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    std::vector<std::uint8_t> keycodes;
    if (mapping == nullptr || mapping->keysyms_per_keycode == 0) {
        return keycodes;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int keysymCount = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int at = 0; at < keysymCount; ++at) {
        if (keysyms[at] == kEscapeKeysym) {
            keycodes.push_back(
                static_cast<std::uint8_t>(setup->min_keycode + at / mapping->keysyms_per_keycode));
        }
    }
    return keycodes;
}

}  // namespace

std::optional<bool> ServerEscapeKey::IsDown() {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        return std::nullopt;
    }
    if (!lookedUp_) {
        lookedUp_ = true;
        keycodes_ = EscapeKeycodes(connection);
    }
    if (keycodes_.empty()) {
        return std::nullopt;
    }
    // One bit per keycode, set while the key is down.
    ReplyPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (keymap == nullptr) {
        return std::nullopt;
    }
    for (const std::uint8_t keycode : keycodes_) {
        if ((keymap->keys[keycode / 8] >> (keycode % 8)) & 1) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrine
