#include "platform/x11/client_tree.h"

#include <span>
#include <unordered_map>
#include <unordered_set>

#include "platform/x11/property_reply.h"

namespace platform::x11 {
namespace {

// How deep below a root child a window manager may put the client window.
constexpr int kMaxFrameDepth = 3;

}  // namespace

std::vector<bool> ClientTree::haveProperty(const std::vector<xcb_window_t>& someWindows, xcb_atom_t aProperty) {
    xcb_connection_t* connection = fConnection.get();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(someWindows.size());
    for (const xcb_window_t window : someWindows) cookies.push_back(askProperty(connection, window, aProperty, 0));
    std::vector<bool> found;
    found.reserve(someWindows.size());
    for (const auto cookie : cookies) {
        bool gone = false;
        const PropertyReply reply = collect(connection, cookie, gone);
        found.push_back(reply && reply->type != XCB_ATOM_NONE);
    }
    return found;
}

std::vector<xcb_window_t> ClientTree::topLevelClients() {
    xcb_connection_t* connection = fConnection.get();
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, fConnection.root());
    const xcb_get_property_cookie_t listCookie =
        xcb_get_property(connection, 0, fConnection.root(), fAtoms.netClientList, XCB_ATOM_WINDOW, 0, 1u << 20);
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr));
    const PropertyReply listed(xcb_get_property_reply(connection, listCookie, nullptr));
    fConnection.checkAlive();
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> clients(children, children + xcb_query_tree_children_length(tree.get()));

    // The window manager's client list places most clients: each is in the
    // frame (the root child) it climbs to, or is a root child itself. Only
    // the root children it leaves are asked for WM_STATE (a client, not
    // framed) and, without one, searched as frames. A reparenting window
    // manager frames every client, so that a frame is never asked about
    // itself.
    const auto listedIds = longsOf(listed);
    std::vector<std::size_t> unplaced(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) unplaced[i] = i;
    if (!listedIds.empty()) {
        unplaced = placeListedClients(clients, unplaced, std::vector<xcb_window_t>(listedIds.begin(), listedIds.end()));
    }
    std::vector<xcb_window_t> unplacedWindows;
    unplacedWindows.reserve(unplaced.size());
    for (const std::size_t index : unplaced) unplacedWindows.push_back(clients[index]);
    const std::vector<bool> hasState = haveWmState(unplacedWindows);
    std::vector<std::size_t> unresolved;
    for (std::size_t u = 0; u < unplaced.size(); ++u) {
        if (!hasState[u]) unresolved.push_back(unplaced[u]);
    }
    if (!unresolved.empty()) searchFramesForClients(clients, unresolved);
    fConnection.checkAlive();
    return clients;
}

// The window manager's client list says where to look: walk up from each
// listed client, all of them a level at a time, to the root child holding it.
// A few batches, instead of searching every frame's whole subtree. Listed
// windows are managed, and a managed window carries WM_STATE, so they are
// taken as clients without asking again: a listed root child stands for
// itself, and a frame for the first listed client found in it.
std::vector<std::size_t> ClientTree::placeListedClients(std::vector<xcb_window_t>& someClients,
                                                        const std::vector<std::size_t>& anUnresolved,
                                                        const std::vector<xcb_window_t>& someListed) {
    xcb_connection_t* connection = fConnection.get();
    std::unordered_map<xcb_window_t, std::size_t> unresolvedChild;  // root child -> its index in someClients
    for (const std::size_t index : anUnresolved) unresolvedChild.emplace(someClients[index], index);

    std::vector<xcb_window_t> climbing = someListed;  // clients still under way
    std::vector<xcb_window_t> positions = someListed;  // where each of them has got to
    std::unordered_map<std::size_t, xcb_window_t> found;  // root child index -> the first client found in it
    std::unordered_set<std::size_t> rootChildren;  // listed clients that are root children themselves
    for (int depth = 0; depth < kMaxFrameDepth && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(positions.size());
        for (const xcb_window_t position : positions) cookies.push_back(xcb_query_tree(connection, position));
        std::vector<xcb_window_t> stillClimbing;
        std::vector<xcb_window_t> nextPositions;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, cookies[i], nullptr));
            if (reply && depth == 0 && reply->parent == fConnection.root()) {
                const auto itself = unresolvedChild.find(climbing[i]);
                if (itself != unresolvedChild.end()) rootChildren.emplace(itself->second);
                continue;
            }
            if (!reply || reply->parent == XCB_WINDOW_NONE || reply->parent == fConnection.root()) continue;
            const auto child = unresolvedChild.find(reply->parent);
            if (child != unresolvedChild.end()) {
                found.try_emplace(child->second, climbing[i]);
                continue;
            }
            stillClimbing.push_back(climbing[i]);
            nextPositions.push_back(reply->parent);
        }
        climbing = std::move(stillClimbing);
        positions = std::move(nextPositions);
    }
    std::vector<std::size_t> stillUnresolved;
    for (const std::size_t index : anUnresolved) {
        const auto client = found.find(index);
        if (rootChildren.contains(index)) continue;  // a client that is no frame
        if (client == found.end()) {
            stillUnresolved.push_back(index);
        } else {
            someClients[index] = client->second;
        }
    }
    return stillUnresolved;
}

// Without a client list (or for windows it leaves out): search below each
// remaining root child, level by level, for the first window with WM_STATE.
// A root child left without one and without WM_CLASS of its own may be a
// frame around a client the window manager is taking in at this moment: the
// first window with WM_CLASS below it is that client, which else would fall
// out of the catalogue for the moment. Both searches walk the same levels,
// so they go together: each level is one batch, which asks every window of
// it for its children, WM_STATE and WM_CLASS at once.
void ClientTree::searchFramesForClients(std::vector<xcb_window_t>& someClients,
                                        const std::vector<std::size_t>& anUnresolved) {
    xcb_connection_t* connection = fConnection.get();
    struct FrameSearch {
        std::size_t index;                  // of the root child in someClients
        std::vector<xcb_window_t> level;    // its windows at the depth searched now
        xcb_window_t withState = XCB_WINDOW_NONE;
        xcb_window_t withClass = XCB_WINDOW_NONE;
        bool named = false;                 // the root child has WM_CLASS itself
    };
    std::vector<FrameSearch> searches;
    for (const std::size_t index : anUnresolved) searches.push_back({index, {someClients[index]}});
    struct LevelAsk {
        xcb_query_tree_cookie_t tree;
        xcb_get_property_cookie_t state, windowClass;
    };
    for (int depth = 0; depth <= kMaxFrameDepth; ++depth) {
        std::vector<FrameSearch*> open;
        for (FrameSearch& search : searches) {
            if (search.withState == XCB_WINDOW_NONE && !search.level.empty()) open.push_back(&search);
        }
        if (open.empty()) break;
        const bool deeper = depth < kMaxFrameDepth;
        std::vector<LevelAsk> asks;
        for (const FrameSearch* search : open) {
            for (const xcb_window_t window : search->level) {
                LevelAsk ask{};
                if (deeper) ask.tree = xcb_query_tree(connection, window);
                // The root child itself is known to have no WM_STATE.
                if (depth > 0) ask.state = askProperty(connection, window, fAtoms.wmState, 0);
                ask.windowClass = askProperty(connection, window, XCB_ATOM_WM_CLASS, 0);
                asks.push_back(ask);
            }
        }
        std::size_t next = 0;
        for (FrameSearch* search : open) {
            std::vector<xcb_window_t> below;
            for (const xcb_window_t window : search->level) {
                const LevelAsk& ask = asks[next++];
                bool gone = false;
                if (depth > 0) {
                    const PropertyReply state = collect(connection, ask.state, gone);
                    if (state && state->type != XCB_ATOM_NONE && search->withState == XCB_WINDOW_NONE) {
                        search->withState = window;
                    }
                }
                const PropertyReply windowClass = collect(connection, ask.windowClass, gone);
                const bool hasClass = windowClass && windowClass->type != XCB_ATOM_NONE;
                if (depth == 0) {
                    search->named = hasClass;
                } else if (hasClass && search->withClass == XCB_WINDOW_NONE) {
                    search->withClass = window;
                }
                if (!deeper) continue;
                const XcbReply<xcb_query_tree_reply_t> subtree(xcb_query_tree_reply(connection, ask.tree, nullptr));
                if (!subtree) continue;
                const xcb_window_t* children = xcb_query_tree_children(subtree.get());
                below.insert(below.end(), children, children + xcb_query_tree_children_length(subtree.get()));
            }
            search->level = std::move(below);
        }
    }
    for (const FrameSearch& search : searches) {
        if (search.withState != XCB_WINDOW_NONE) {
            someClients[search.index] = search.withState;  // the frame stands for its client
        } else if (!search.named && search.withClass != XCB_WINDOW_NONE) {
            someClients[search.index] = search.withClass;
        }
    }
}

std::vector<xcb_window_t> ClientTree::clientsOfRootChildren(const std::vector<xcb_window_t>& someRootChildren) {
    std::vector<xcb_window_t> clients = someRootChildren;
    const std::vector<bool> hasState = haveWmState(clients);
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!hasState[i]) frames.push_back(i);
    }
    if (!frames.empty()) searchFramesForClients(clients, frames);
    fConnection.checkAlive();
    return clients;
}

}  // namespace platform::x11
