// The floor for listing X11 windows: the least a lister that knows what
// quelvane /LIST knows can ask of the server, asked as cheaply as it can be.
// Its atoms interned in one batch; the window manager's client list (or the
// root's children where no window manager keeps one); then, for every window,
// the requests quelvane makes of every window (_NET_WM_NAME, WM_CLASS,
// WM_WINDOW_ROLE, the EWMH type and state, WM_STATE, the window's attributes
// and its owner from the X-Resource extension, with the same lengths), all in
// one batch; one line written per window, of its title, class and owner.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

template <class T>
struct Freed {
    T* reply;
    ~Freed() { std::free(reply); }
};

constexpr uint32_t kTextLength = 1024;  // as quelvane asks: 255 UTF-16 units of UTF-8
constexpr uint32_t kListLength = 64;

std::string text(const xcb_get_property_reply_t* aReply) {
    if (aReply == nullptr || aReply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(aReply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(aReply)));
}

struct Ask {
    xcb_get_property_cookie_t properties[6];
    xcb_get_window_attributes_cookie_t attributes;
    xcb_res_query_client_ids_cookie_t owner;
};

uint32_t ownerOf(const xcb_res_query_client_ids_reply_t* aReply) {
    if (aReply == nullptr) return 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(aReply); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        if (xcb_res_client_id_value_value_length(ids.data) >= 1) return *xcb_res_client_id_value_value(ids.data);
    }
    return 0;
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    static const char* const kNames[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME",  "WM_WINDOW_ROLE",
                                         "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_STATE"};
    xcb_intern_atom_cookie_t atomCookies[std::size(kNames)];
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        atomCookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kNames[i])), kNames[i]);
    }
    xcb_atom_t atoms[std::size(kNames)] = {};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, atomCookies[i], nullptr)};
        atoms[i] = reply.reply != nullptr ? reply.reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    const xcb_atom_t clientList = atoms[0];
    const xcb_atom_t properties[] = {atoms[1], XCB_ATOM_WM_CLASS, atoms[2], atoms[3], atoms[4], atoms[5]};
    const uint32_t lengths[] = {kTextLength, kTextLength, kTextLength, kListLength, kListLength, 2};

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

    std::vector<Ask> asks(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        for (std::size_t p = 0; p < std::size(properties); ++p) {
            asks[i].properties[p] = xcb_get_property(connection, 0, windows[i], properties[p],
                                                     XCB_GET_PROPERTY_TYPE_ANY, 0, lengths[p]);
        }
        asks[i].attributes = xcb_get_window_attributes(connection, windows[i]);
        const xcb_res_client_id_spec_t spec{windows[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        asks[i].owner = xcb_res_query_client_ids(connection, 1, &spec);
    }
    std::string out;
    for (const Ask& ask : asks) {
        std::string line;
        for (std::size_t p = 0; p < std::size(properties); ++p) {
            const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, ask.properties[p], nullptr)};
            if (p < 2) line += text(reply.reply) + " ";
        }
        std::free(xcb_get_window_attributes_reply(connection, ask.attributes, nullptr));
        const Freed<xcb_res_query_client_ids_reply_t> owner{
            xcb_res_query_client_ids_reply(connection, ask.owner, nullptr)};
        line += std::to_string(ownerOf(owner.reply));
        out += line;
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    xcb_disconnect(connection);
    return 0;
}
