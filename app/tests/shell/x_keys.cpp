// velmar-x-keys TITLE KEY...: types keys into a program under an X display, as a user at the
// keyboard would: the window with the input focus receives them; when nothing has the focus, the
// top-level window titled TITLE gets it first. A KEY is a key name with optional "ctrl+",
// "shift+" and "alt+" in front ("ctrl+q", "Tab", "space", "Escape", "Return"). Exits 1 when the
// display or the window cannot be found, 2 on a wrong command line. Test tool: plain XCB, so the
// project needs no input-faking package.
#include <xcb/xcb.h>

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

std::string windowTitle(xcb_connection_t* c, xcb_window_t window) {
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmar-x-keys TITLE KEY...\n");
        return 2;
    }
    std::vector<Key> keys;
    for (int i = 2; i < argc; ++i) {
        const auto key = parseKey(argv[i]);
        if (!key) {
            std::fprintf(stderr, "velmar-x-keys: unknown key %s\n", argv[i]);
            return 2;
        }
        keys.push_back(*key);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "velmar-x-keys: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    xcb_window_t target = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    if (target == XCB_WINDOW_NONE || target == XCB_INPUT_FOCUS_POINTER_ROOT || target == root) {
        target = findWindow(c, root, argv[1]);
        if (target == XCB_WINDOW_NONE) {
            std::fprintf(stderr, "velmar-x-keys: no window titled %s\n", argv[1]);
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
            std::fprintf(stderr, "velmar-x-keys: no key code for a key\n");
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
