// Starts a program and measures the time until a top-level window with the given title is mapped
// on the X server. It sleeps on the server's events (windows created and mapped under the root,
// their names changing) and looks at the window tree only when one arrives, so the time is exact to
// the event rather than to a polling period, and the benchmark itself keeps neither the X server
// nor a processor busy while the program under test starts. Then waits two seconds for the program
// to settle, prints its resident memory and ends it.
//
//   bench_waitmapped <window title> <program> [arguments...]
//   prints: <milliseconds to mapped> <resident KiB>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string windowName(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    for (const auto &[property, type] :
         {std::pair{netWmName, utf8}, std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr);
        if (!reply)
            continue;
        std::string name(static_cast<const char *>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
        free(reply);
        if (!name.empty())
            return name;
    }
    return {};
}

bool mappedWindowNamed(xcb_connection_t *connection, xcb_window_t window, const std::string &title,
                       xcb_atom_t netWmName, xcb_atom_t utf8, int depth)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    if (!viewable && depth > 0)
        return false;
    if (viewable && depth > 0 && windowName(connection, window, netWmName, utf8) == title)
        return true;
    if (depth >= 2)
        return false;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    bool found = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = mappedWindowNamed(connection, children[i], title, netWmName, utf8, depth + 1);
    free(tree);
    return found;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return result;
}

void selectEvents(xcb_connection_t *connection, xcb_window_t window, uint32_t mask)
{
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

// Waits for the next event until the deadline; nullptr when the time is up or the connection broke.
xcb_generic_event_t *nextEvent(xcb_connection_t *connection, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            return event;
        if (xcb_connection_has_error(connection))
            return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd server{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&server, 1, static_cast<int>(left.count()));
    }
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// An X server that lost its last client resets itself and refuses connections for a moment, which
// is the case between two runs of the benchmark when nothing else is connected.
xcb_connection_t *connectToServer()
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection))
            return connection;
        xcb_disconnect(connection);
        if (std::chrono::steady_clock::now() > giveUp)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <window title> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t *connection = connectToServer();
    if (!connection) {
        fprintf(stderr, "no X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const std::string title = argv[1];

    // Subscribed before the program starts, so that no window of it can be missed.
    selectEvents(connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const auto deadline = start + std::chrono::seconds(30);
    double elapsedMs = -1;
    while (xcb_generic_event_t *event = nextEvent(connection, deadline)) {
        // The moment the server reported it, not after the look at the tree below.
        const auto arrived = std::chrono::steady_clock::now();
        const uint8_t type = event->response_type & 0x7f;
        // A name set after the window is mapped shows as a property change on it.
        if (type == XCB_CREATE_NOTIFY)
            selectEvents(connection, reinterpret_cast<xcb_create_notify_event_t *>(event)->window,
                         XCB_EVENT_MASK_PROPERTY_CHANGE);
        free(event);
        if ((type == XCB_MAP_NOTIFY || type == XCB_PROPERTY_NOTIFY) &&
            mappedWindowNamed(connection, root, title, netWmName, utf8, 0)) {
            elapsedMs = std::chrono::duration<double, std::milli>(arrived - start).count();
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rss = residentKiB(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(connection);
    printf("%.1f %ld\n", elapsedMs, rss);
    return elapsedMs < 0 ? 1 : 0;
}
