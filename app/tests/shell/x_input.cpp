// velmar-x-input TITLE keys KEY... | TITLE drop FILE | TITLE shown [COUNT] | TITLE repaints: a user's
// hands (and eyes) on a program under an X display. `shown` exits 0 when a window titled TITLE is
// on screen (COUNT of them at least: a question over the main window may bear its title), else 1. `repaints` covers that window with one colour, uncovers it and exits 0 once the
// program has painted it again (1 when it has not within 10 s). `keys` types into the window with the input focus (when nothing has the focus, the
// top-level window titled TITLE gets it first); a KEY is a key name with optional "ctrl+",
// "shift+" and "alt+" in front ("ctrl+q", "Tab", "space", "Escape", "Return"). `drop` drags FILE
// from the file manager onto the middle of the window titled TITLE (the XDND protocol, as a file
// manager speaks it) and waits until the window has taken it. Exits 1 when the display, the window
// or the drop fails, 2 on a wrong command line. Test tool: plain XCB, so the project needs no
// input-faking package.
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void sendClientMessage(xcb_connection_t* c, xcb_window_t target, xcb_atom_t type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Waits up to `ms` for a client message of `type`; answers requests for the dragged data meanwhile.
bool awaitDrag(xcb_connection_t* c, xcb_atom_t type, const std::string& uriList, xcb_atom_t uriListAtom, int ms,
               uint32_t* flags) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* raw = xcb_poll_for_event(c);
        if (raw == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(raw);
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_ATOM_NONE;
            if (request->target == uriListAtom) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, uriListAtom, 8,
                                    static_cast<uint32_t>(uriList.size()), uriList.data());
                notify.property = request->property;
            }
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
        } else if (kind == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(raw);
            if (message->type == type) {
                if (flags != nullptr) *flags = message->data.data32[1];
                return true;
            }
        }
    }
    return false;
}

// Drags `path` onto the middle of `target` as a file manager would.
bool dropFile(xcb_connection_t* c, xcb_window_t root, xcb_window_t target, const std::string& path) {
    const xcb_atom_t selection = atomNamed(c, "XdndSelection");
    const xcb_atom_t enter = atomNamed(c, "XdndEnter");
    const xcb_atom_t position = atomNamed(c, "XdndPosition");
    const xcb_atom_t status = atomNamed(c, "XdndStatus");
    const xcb_atom_t drop = atomNamed(c, "XdndDrop");
    const xcb_atom_t finished = atomNamed(c, "XdndFinished");
    const xcb_atom_t copy = atomNamed(c, "XdndActionCopy");
    const xcb_atom_t uriListAtom = atomNamed(c, "text/uri-list");
    std::string uri = "file://";
    for (const unsigned char ch : path) {
        if (std::isalnum(ch) || std::strchr("/-._~", ch) != nullptr) {
            uri.push_back(static_cast<char>(ch));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", ch);
            uri += escaped;
        }
    }
    const std::string uriList = uri + "\r\n";

    const xcb_window_t source = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);

    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr), &std::free);
    if (!geometry) return false;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> middle(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, target, root, static_cast<int16_t>(geometry->width / 2),
                                         static_cast<int16_t>(geometry->height / 2)),
            nullptr),
        &std::free);
    if (!middle) return false;
    const uint32_t at = (static_cast<uint32_t>(middle->dst_x) << 16) | static_cast<uint16_t>(middle->dst_y);

    sendClientMessage(c, target, enter, {source, 5u << 24, uriListAtom, XCB_ATOM_NONE, XCB_ATOM_NONE});
    sendClientMessage(c, target, position, {source, 0, at, XCB_CURRENT_TIME, copy});
    uint32_t accepted = 0;
    if (!awaitDrag(c, status, uriList, uriListAtom, 5000, &accepted) || (accepted & 1u) == 0) {
        std::fprintf(stderr, "velmar-x-input: the window does not take the file\n");
        return false;
    }
    sendClientMessage(c, target, drop, {source, 0, XCB_CURRENT_TIME, 0, 0});
    if (!awaitDrag(c, finished, uriList, uriListAtom, 10000, nullptr)) {
        std::fprintf(stderr, "velmar-x-input: the drop did not finish\n");
        return false;
    }
    xcb_destroy_window(c, source);
    xcb_flush(c);
    return true;
}

struct Key {
    xcb_keysym_t keysym = 0;
    uint16_t state = 0;
};

std::optional<Key> parseKey(std::string text) {
    static const std::map<std::string, xcb_keysym_t> named = {
        {"Tab", 0xff09}, {"Return", 0xff0d}, {"Escape", 0xff1b}, {"space", 0x20}, {"Left", 0xff51}, {"Right", 0xff53},
    };
    Key key;
    for (;;) {
        if (text.rfind("ctrl+", 0) == 0) {
            key.state |= XCB_MOD_MASK_CONTROL;
            text.erase(0, 5);
        } else if (text.rfind("shift+", 0) == 0) {
            key.state |= XCB_MOD_MASK_SHIFT;
            text.erase(0, 6);
        } else if (text.rfind("alt+", 0) == 0) {
            key.state |= XCB_MOD_MASK_1;
            text.erase(0, 4);
        } else {
            break;
        }
    }
    if (const auto it = named.find(text); it != named.end()) {
        key.keysym = it->second;
    } else if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7f) {
        key.keysym = static_cast<xcb_keysym_t>(text[0]);
    } else {
        return std::nullopt;
    }
    return key;
}

// The window's UTF-8 title (_NET_WM_NAME), else its WM_NAME: a title beyond Latin-1 ("Album / Batch
// Master — Velmar") is only right in the first.
std::string windowTitle(xcb_connection_t* c, xcb_window_t window) {
    const auto utf8 = xcb_get_property(c, 0, window, atomNamed(c, "_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> named(xcb_get_property_reply(c, utf8, nullptr),
                                                                          &std::free);
    if (named && xcb_get_property_value_length(named.get()) > 0) {
        return std::string(static_cast<const char*>(xcb_get_property_value(named.get())),
                           static_cast<size_t>(xcb_get_property_value_length(named.get())));
    }
    const auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The number of viewable top-level windows titled `title`.
int countWindows(xcb_connection_t* c, xcb_window_t root, const std::string& title) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (windowTitle(c, children[i]) == title && isViewable(c, children[i])) ++count;
    }
    return count;
}

xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, const std::string& title) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (windowTitle(c, children[i]) == title && isViewable(c, children[i])) return children[i];
    }
    return XCB_WINDOW_NONE;
}

// Whether every pixel of the screen area (x, y, w, h) has one colour; none when it cannot be read.
std::optional<bool> isOneColour(xcb_connection_t* c, xcb_window_t root, int16_t x, int16_t y, uint16_t w,
                                uint16_t h) {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, w, h, ~0u), nullptr),
        &std::free);
    if (!image) return std::nullopt;
    const uint8_t* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    if (length < 4) return std::nullopt;
    const int stride = length / h;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < static_cast<int>(w); ++column) {
            // The low three bytes of each 32-bit pixel are its colour.
            if (std::memcmp(data + row * stride + column * 4, data, 3) != 0) return false;
        }
    }
    return true;
}

// Whether the program behind `target` paints it again when it is uncovered: a window of one
// colour is laid over it and taken away, and within `ms` the uncovered area must hold more than
// one colour again. A window whose program no longer handles its events keeps what the cover left
// (or its plain background).
bool repaints(xcb_connection_t* c, xcb_window_t root, xcb_window_t target, int ms) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, target, root, 0, 0), nullptr), &std::free);
    if (!geometry || !origin) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int16_t x = std::max<int16_t>(origin->dst_x, 0);
    const int16_t y = std::max<int16_t>(origin->dst_y, 0);
    const uint16_t w = static_cast<uint16_t>(std::min<int>(geometry->width, screen->width_in_pixels - x));
    const uint16_t h = static_cast<uint16_t>(std::min<int>(geometry->height, screen->height_in_pixels - y));
    if (w == 0 || h == 0) return false;

    const xcb_window_t cover = xcb_generate_id(c);
    const uint32_t values[] = {0xff00ffu, 1u};  // magenta, laid over without a window manager's say
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    xcb_flush(c);
    const auto step = std::chrono::milliseconds(20);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (isOneColour(c, root, x, y, w, h) != true) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    xcb_destroy_window(c, cover);
    xcb_flush(c);
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (isOneColour(c, root, x, y, w, h) == false) return true;
        std::this_thread::sleep_for(step);
    }
    return false;
}

std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr), &std::free);
    if (!mapping) return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int per = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        if (syms[code * per] == keysym) return static_cast<xcb_keycode_t>(first + code);
    }
    return std::nullopt;
}

void sendKey(xcb_connection_t* c, xcb_window_t root, xcb_window_t target, xcb_keycode_t code, uint16_t state,
             bool press) {
    xcb_key_press_event_t event {};
    event.response_type = static_cast<uint8_t>(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE);
    event.detail = code;
    event.time = XCB_CURRENT_TIME;
    event.root = root;
    event.event = target;
    event.child = XCB_WINDOW_NONE;
    event.same_screen = 1;
    event.state = state;
    xcb_send_event(c, 1, target, static_cast<uint32_t>(press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE),
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

int main(int argc, char** argv) {
    const bool typing = argc >= 4 && std::strcmp(argv[2], "keys") == 0;
    const bool dropping = argc == 4 && std::strcmp(argv[2], "drop") == 0;
    const bool looking = (argc == 3 || argc == 4) && std::strcmp(argv[2], "shown") == 0;
    const int wanted = argc == 4 && looking ? std::atoi(argv[3]) : 1;
    const bool watching = argc == 3 && std::strcmp(argv[2], "repaints") == 0;
    if (!typing && !dropping && !looking && !watching) {
        std::fprintf(stderr,
                     "usage: velmar-x-input TITLE keys KEY... | TITLE drop FILE | TITLE shown [COUNT] | TITLE repaints\n");
        return 2;
    }
    if (looking && wanted < 1) {
        std::fprintf(stderr, "velmar-x-input: COUNT must be a whole number from 1\n");
        return 2;
    }
    std::vector<Key> keys;
    for (int i = 3; typing && i < argc; ++i) {
        const auto key = parseKey(argv[i]);
        if (!key) {
            std::fprintf(stderr, "velmar-x-input: unknown key %s\n", argv[i]);
            return 2;
        }
        keys.push_back(*key);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "velmar-x-input: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (looking) {
        const bool shown = countWindows(c, root, argv[1]) >= wanted;
        xcb_disconnect(c);
        return shown ? 0 : 1;
    }
    if (watching) {
        const xcb_window_t window = findWindow(c, root, argv[1]);
        // Generous: a loaded machine may take a while to paint, a stuck program never does.
        const bool painted = window != XCB_WINDOW_NONE && repaints(c, root, window, 10000);
        if (window == XCB_WINDOW_NONE) std::fprintf(stderr, "velmar-x-input: no window titled %s\n", argv[1]);
        xcb_disconnect(c);
        return painted ? 0 : 1;
    }
    if (dropping) {
        const xcb_window_t window = findWindow(c, root, argv[1]);
        const bool dropped = window != XCB_WINDOW_NONE && dropFile(c, root, window, argv[3]);
        if (window == XCB_WINDOW_NONE) std::fprintf(stderr, "velmar-x-input: no window titled %s\n", argv[1]);
        xcb_disconnect(c);
        return dropped ? 0 : 1;
    }
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    xcb_window_t target = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    if (target == XCB_WINDOW_NONE || target == XCB_INPUT_FOCUS_POINTER_ROOT || target == root) {
        target = findWindow(c, root, argv[1]);
        if (target == XCB_WINDOW_NONE) {
            std::fprintf(stderr, "velmar-x-input: no window titled %s\n", argv[1]);
            xcb_disconnect(c);
            return 1;
        }
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (const Key& key : keys) {
        const auto code = keycodeOf(c, key.keysym);
        if (!code) {
            std::fprintf(stderr, "velmar-x-input: no key code for a key\n");
            xcb_disconnect(c);
            return 1;
        }
        sendKey(c, root, target, *code, key.state, true);
        sendKey(c, root, target, *code, key.state, false);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    xcb_disconnect(c);
    return 0;
}
