#include "platform/x11/client_tree.h"

#include <span>
#include <unordered_map>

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

    // A root child with WM_STATE is a client; one without may be a window
    // manager's frame that holds the client further down.
    std::vector<std::size_t> unresolved;
    const std::vector<bool> childHasState = haveWmState(clients);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!childHasState[i]) unresolved.push_back(i);
    }
    const auto listedIds = longsOf(listed);
    if (!unresolved.empty() && !listedIds.empty()) {
        unresolved = placeListedClients(clients, unresolved, std::vector<xcb_window_t>(listedIds.begin(), listedIds.end()));
    }
    if (!unresolved.empty()) searchFramesForClients(clients, unresolved);
    fConnection.checkAlive();
    return clients;
}

// The window manager's client list says where to look: walk up from each
// listed client, all of them a level at a time, to the root child holding it.
// A few batches, instead of searching every frame's whole subtree. Listed
// windows are managed, and a managed window carries WM_STATE, so they are
// taken as clients without asking again.
std::vector<std::size_t> ClientTree::placeListedClients(std::vector<xcb_window_t>& someClients,
                                                        const std::vector<std::size_t>& anUnresolved,
                                                        const std::vector<xcb_window_t>& someListed) {
    xcb_connection_t* connection = fConnection.get();
    std::unordered_map<xcb_window_t, std::size_t> unresolvedChild;  // root child -> its index in someClients
    for (const std::size_t index : anUnresolved) unresolvedChild.emplace(someClients[index], index);

    std::vector<xcb_window_t> climbing = someListed;  // clients still under way
    std::vector<xcb_window_t> positions = someListed;  // where each of them has got to
    std::unordered_map<std::size_t, xcb_window_t> found;  // root child index -> the first client found in it
    for (int depth = 0; depth < kMaxFrameDepth && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(positions.size());
        for (const xcb_window_t position : positions) cookies.push_back(xcb_query_tree(connection, position));
        std::vector<xcb_window_t> stillClimbing;
        std::vector<xcb_window_t> nextPositions;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, cookies[i], nullptr));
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
        if (client == found.end()) {
            stillUnresolved.push_back(index);
        } else {
            someClients[index] = client->second;
        }
    }
    return stillUnresolved;
}

// Without a client list (or for windows it leaves out): search below each
// remaining root child, level by level, each level in one batch, for the
// first window with WM_STATE. A root child left without one and without
// WM_CLASS of its own may be a frame around a client the window manager is
// taking in at this moment: the first window with WM_CLASS below it is that
// client, which else would fall out of the catalogue for the moment.
void ClientTree::searchFramesForClients(std::vector<xcb_window_t>& someClients,
                                        std::vector<std::size_t> anUnresolved) {
    anUnresolved = searchFrames(someClients, std::move(anUnresolved), fAtoms.wmState);
    if (anUnresolved.empty()) return;
    std::vector<xcb_window_t> rootChildren;
    for (const std::size_t index : anUnresolved) rootChildren.push_back(someClients[index]);
    const std::vector<bool> named = haveProperty(rootChildren, XCB_ATOM_WM_CLASS);
    std::vector<std::size_t> unnamed;
    for (std::size_t u = 0; u < anUnresolved.size(); ++u) {
        if (!named[u]) unnamed.push_back(anUnresolved[u]);
    }
    if (!unnamed.empty()) searchFrames(someClients, std::move(unnamed), XCB_ATOM_WM_CLASS);
}

std::vector<std::size_t> ClientTree::searchFrames(std::vector<xcb_window_t>& someClients,
                                                  std::vector<std::size_t> anUnresolved, xcb_atom_t aProperty) {
    xcb_connection_t* connection = fConnection.get();
    std::vector<std::vector<xcb_window_t>> frontiers;  // per unresolved window: windows at this depth below it
    for (const std::size_t index : anUnresolved) frontiers.push_back({someClients[index]});
    for (int depth = 0; depth < kMaxFrameDepth && !anUnresolved.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& frontier : frontiers) {
            for (const xcb_window_t window : frontier) cookies.push_back(xcb_query_tree(connection, window));
        }
        std::size_t next = 0;
        std::vector<xcb_window_t> below;
        std::vector<std::size_t> owner;  // which unresolved window each one in below is under
        for (std::size_t u = 0; u < frontiers.size(); ++u) {
            for (std::size_t k = 0; k < frontiers[u].size(); ++k) {
                const XcbReply<xcb_query_tree_reply_t> subtree(
                    xcb_query_tree_reply(connection, cookies[next++], nullptr));
                if (!subtree) continue;
                const xcb_window_t* grandChildren = xcb_query_tree_children(subtree.get());
                for (int g = 0; g < xcb_query_tree_children_length(subtree.get()); ++g) {
                    below.push_back(grandChildren[g]);
                    owner.push_back(u);
                }
            }
        }
        const std::vector<bool> belowHasState = haveProperty(below, aProperty);
        std::vector<bool> resolved(anUnresolved.size(), false);
        for (std::size_t b = 0; b < below.size(); ++b) {
            if (belowHasState[b] && !resolved[owner[b]]) {
                someClients[anUnresolved[owner[b]]] = below[b];  // the frame stands for its client
                resolved[owner[b]] = true;
            }
        }
        std::vector<std::vector<xcb_window_t>> belowEach(anUnresolved.size());
        for (std::size_t b = 0; b < below.size(); ++b) belowEach[owner[b]].push_back(below[b]);
        std::vector<std::size_t> stillUnresolved;
        std::vector<std::vector<xcb_window_t>> nextFrontiers;
        for (std::size_t u = 0; u < anUnresolved.size(); ++u) {
            if (resolved[u]) continue;
            stillUnresolved.push_back(anUnresolved[u]);
            nextFrontiers.push_back(std::move(belowEach[u]));
        }
        anUnresolved = std::move(stillUnresolved);
        frontiers = std::move(nextFrontiers);
    }
    return anUnresolved;
}

std::vector<xcb_window_t> ClientTree::clientsOfRootChildren(const std::vector<xcb_window_t>& someRootChildren) {
    std::vector<xcb_window_t> clients = someRootChildren;
    const std::vector<bool> hasState = haveWmState(clients);
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!hasState[i]) frames.push_back(i);
    }
    if (!frames.empty()) searchFramesForClients(clients, std::move(frames));
    fConnection.checkAlive();
    return clients;
}

}  // namespace platform::x11
