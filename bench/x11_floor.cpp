// The floor for listing X11 windows: the least a lister can ask of the server.
// One request for the window manager's client list (or the root's children
// where no window manager keeps one), then every property the catalogue
// reads, for every window, in one batch; one line written per window.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <class T>
struct Freed {
    T* reply;
    ~Freed() { std::free(reply); }
};

xcb_atom_t atom(xcb_connection_t* aConnection, const char* aName) {
    const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        aConnection, xcb_intern_atom(aConnection, 0, static_cast<uint16_t>(std::strlen(aName)), aName), nullptr)};
    return reply.reply != nullptr ? reply.reply->atom : 0;
}

std::string text(xcb_get_property_reply_t* aReply) {
    if (aReply == nullptr) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(aReply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(aReply)));
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t atoms[] = {atom(connection, "_NET_WM_NAME"), XCB_ATOM_WM_NAME, XCB_ATOM_WM_CLASS,
                                atom(connection, "_NET_WM_WINDOW_TYPE"), atom(connection, "_NET_WM_STATE"),
                                atom(connection, "_NET_WM_PID"), XCB_ATOM_WM_CLIENT_MACHINE};

    std::vector<xcb_window_t> windows;
    const Freed<xcb_get_property_reply_t> list{xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 20), nullptr)};
    if (list.reply != nullptr && xcb_get_property_value_length(list.reply) > 0) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.reply));
        windows.assign(ids, ids + xcb_get_property_value_length(list.reply) / 4);
    } else {
        const Freed<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)};
        if (tree.reply != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            windows.assign(children, children + xcb_query_tree_children_length(tree.reply));
        }
    }

    constexpr std::size_t kProperties = std::size(atoms);
    std::vector<xcb_get_property_cookie_t> cookies;
    std::vector<xcb_res_query_client_ids_cookie_t> owners;
    for (const xcb_window_t window : windows) {
        for (const xcb_atom_t property : atoms) {
            cookies.push_back(xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
        }
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        owners.push_back(xcb_res_query_client_ids(connection, 1, &spec));
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::string line;
        for (std::size_t p = 0; p < kProperties; ++p) {
            const Freed<xcb_get_property_reply_t> reply{
                xcb_get_property_reply(connection, cookies[i * kProperties + p], nullptr)};
            if (p < 3) line += text(reply.reply) + " ";
        }
        std::free(xcb_res_query_client_ids_reply(connection, owners[i], nullptr));
        std::puts(line.c_str());
    }
    xcb_disconnect(connection);
    return 0;
}
