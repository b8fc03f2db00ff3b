// Milliseconds from starting a program to the first drawing into its 640 x 480 window, seen
// from outside through the X server's damage reports: first_paint FOLDER PROGRAM. The program
// runs in FOLDER and is ended once its window has been drawn into.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

pid_t Start(const char* folder, const char* program) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder) != 0) {
            _exit(127);
        }
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

bool WatchNewWindows(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        return false;
    }
    free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1),
                                        nullptr));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return true;
}

// Waits until a 640 x 480 window is drawn into; every new top-level window is watched, since
// a toolkit makes helper windows of its own.
bool WaitForFirstPaint(xcb_connection_t* connection) {
    const uint8_t damageNotify = xcb_get_extension_data(connection, &xcb_damage_id)->first_event;
    while (true) {
        std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(xcb_wait_for_event(connection),
                                                                    &free);
        if (!event) {
            return false;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection);
        } else if (type == damageNotify + XCB_DAMAGE_NOTIFY) {
            const auto* drawn = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
            if (drawn->geometry.width == 640 && drawn->geometry.height == 480) {
                return true;
            }
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: first_paint FOLDER PROGRAM\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) || !WatchNewWindows(connection)) {
        std::fprintf(stderr, "first_paint: no X display with the damage extension\n");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = Start(argv[1], argv[2]);
    const bool painted = WaitForFirstPaint(connection);
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    if (!painted) {
        return 1;
    }
    std::printf("%.1f\n", elapsed.count());
    return 0;
}
