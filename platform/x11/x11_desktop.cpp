#include "platform/x11/x11_desktop.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <span>
#include <stdexcept>

#include "platform/desktop_watch.h"
#include "platform/posix/procfs_snapshot.h"
#include "platform/text_encoding.h"
#include "platform/x11/property_text.h"
#include "platform/x11/x11_watch.h"

namespace platform::x11 {
namespace {

// How deep below a root child a window manager may put the client window.
constexpr int kMaxFrameDepth = 3;
// Property lengths asked for, in 32-bit units: enough for 255 UTF-16 units of
// UTF-8 text, and for any list of window types or states.
constexpr uint32_t kTextLength = 1024;
constexpr uint32_t kListLength = 64;

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

std::string_view bytesOf(const PropertyReply& aReply) {
    if (!aReply || aReply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(aReply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(aReply.get()))};
}

std::span<const uint32_t> longsOf(const PropertyReply& aReply) {
    if (!aReply || aReply->format != 32) return {};
    return {static_cast<const uint32_t*>(xcb_get_property_value(aReply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(aReply.get())) / 4};
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* aConnection, xcb_window_t aWindow, xcb_atom_t aProperty,
                                      uint32_t aLength) {
    return xcb_get_property(aConnection, 0, aWindow, aProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, aLength);
}

// The reply, and whether the window was still there to answer.
PropertyReply collect(xcb_connection_t* aConnection, xcb_get_property_cookie_t aCookie, bool& aWindowGone) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(aConnection, aCookie, &error));
    if (error != nullptr) {
        if (error->error_code == XCB_WINDOW) aWindowGone = true;
        std::free(error);
    }
    return reply;
}

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

bool hasResourceExtension(xcb_connection_t* aConnection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(aConnection, &xcb_res_id);
    if (extension == nullptr || !extension->present) return false;
    const XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(aConnection, xcb_res_query_version(aConnection, 1, 2), nullptr));
    // Client process ids came with version 1.2.
    return version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

}  // namespace

X11Desktop::X11Desktop(const std::string& aDisplay)
    : fConnection(XcbConnection::open(aDisplay)),
      fAtoms(Atoms::intern(fConnection.get())),
      fHasResourceExtension(hasResourceExtension(fConnection.get())),
      fHostName(hostName()) {
    fConnection.checkAlive();
}

std::vector<bool> X11Desktop::haveWmState(const std::vector<xcb_window_t>& someWindows) {
    xcb_connection_t* connection = fConnection.get();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(someWindows.size());
    for (const xcb_window_t window : someWindows) cookies.push_back(askProperty(connection, window, fAtoms.wmState, 0));
    std::vector<bool> found;
    found.reserve(someWindows.size());
    for (const auto cookie : cookies) {
        bool gone = false;
        const PropertyReply reply = collect(connection, cookie, gone);
        found.push_back(reply && reply->type != XCB_ATOM_NONE);
    }
    return found;
}

std::vector<xcb_window_t> X11Desktop::topLevelClients() {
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
std::vector<std::size_t> X11Desktop::placeListedClients(std::vector<xcb_window_t>& someClients,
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
// first window with WM_STATE.
void X11Desktop::searchFramesForClients(std::vector<xcb_window_t>& someClients,
                                        std::vector<std::size_t> anUnresolved) {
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
        const std::vector<bool> belowHasState = haveWmState(below);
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
}

std::vector<std::optional<WindowFacts>> X11Desktop::fetchFacts(const std::vector<xcb_window_t>& someWindows) {
    xcb_connection_t* connection = fConnection.get();
    // Every request first, then every reply: one batch, not a round trip per
    // window. What most windows answer at once (_NET_WM_NAME, and the owner
    // from the X-Resource extension) is asked of all; the fallbacks (WM_NAME,
    // _NET_WM_PID from this host) only of the windows that need them, in a
    // second batch.
    struct FirstCookies {
        xcb_get_property_cookie_t netWmName, wmClass, type, state;
        xcb_res_query_client_ids_cookie_t owner;
    };
    std::vector<FirstCookies> first;
    first.reserve(someWindows.size());
    for (const xcb_window_t window : someWindows) {
        FirstCookies c{};
        c.netWmName = askProperty(connection, window, fAtoms.netWmName, kTextLength);
        c.wmClass = askProperty(connection, window, XCB_ATOM_WM_CLASS, kTextLength);
        c.type = askProperty(connection, window, fAtoms.netWmWindowType, kListLength);
        c.state = askProperty(connection, window, fAtoms.netWmState, kListLength);
        if (fHasResourceExtension) {
            const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            c.owner = xcb_res_query_client_ids(connection, 1, &spec);
        }
        first.push_back(c);
    }

    std::vector<std::optional<WindowFacts>> facts(someWindows.size());
    std::vector<bool> needsName(someWindows.size(), false);
    std::vector<bool> needsPid(someWindows.size(), false);
    std::vector<std::size_t> cutWmClassSize(someWindows.size(), 0);  // the whole size, when the first read cut it
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        const FirstCookies& c = first[i];
        bool gone = false;
        const PropertyReply netWmName = collect(connection, c.netWmName, gone);
        const PropertyReply wmClass = collect(connection, c.wmClass, gone);
        const PropertyReply type = collect(connection, c.type, gone);
        const PropertyReply state = collect(connection, c.state, gone);
        ProcessId processId = 0;
        if (fHasResourceExtension) processId = ownerOf(c.owner);
        if (gone) continue;  // destroyed while being read: nothing to catalogue

        WindowFacts& window = facts[i].emplace();
        // EWMH makes _NET_WM_NAME UTF8_STRING; of any other type it is passed
        // over for WM_NAME, as window managers do.
        if (netWmName && netWmName->type == fAtoms.utf8String && !bytesOf(netWmName).empty()) {
            window.title = decodePropertyText(bytesOf(netWmName), PropertyEncoding::Utf8);
        } else {
            needsName[i] = true;
        }
        window.windowClass = classOfWmClass(bytesOf(wmClass));
        if (wmClass && wmClass->format == 8 && wmClass->bytes_after > 0) {
            cutWmClassSize[i] = bytesOf(wmClass).size() + wmClass->bytes_after;
        }
        const auto states = longsOf(state);
        window.tool = fAtoms.isToolWindowType(longsOf(type)) ||
                      std::find(states.begin(), states.end(), fAtoms.netWmStateSkipTaskbar) != states.end();
        window.processId = processId;
        needsPid[i] = processId == 0 && !fHostName.empty();
    }

    struct SecondCookies {
        xcb_get_property_cookie_t wmName, pid, machine, wmClass;
    };
    std::vector<SecondCookies> second(someWindows.size());
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        if (needsName[i]) second[i].wmName = askProperty(connection, someWindows[i], XCB_ATOM_WM_NAME, kTextLength);
        if (cutWmClassSize[i] > 0) {
            // Asked again for the length the first reply told of.
            const PropertyRange range = wmClassRereadRange(cutWmClassSize[i]);
            second[i].wmClass = xcb_get_property(connection, 0, someWindows[i], XCB_ATOM_WM_CLASS,
                                                 XCB_GET_PROPERTY_TYPE_ANY, range.offset, range.length);
        }
        if (needsPid[i]) {
            second[i].pid = askProperty(connection, someWindows[i], fAtoms.netWmPid, 1);
            second[i].machine = askProperty(connection, someWindows[i], XCB_ATOM_WM_CLIENT_MACHINE, kListLength);
        }
    }
    for (std::size_t i = 0; i < someWindows.size(); ++i) {
        bool gone = false;
        if (needsName[i]) {
            const PropertyReply wmName = collect(connection, second[i].wmName, gone);
            if (wmName && wmName->type == fAtoms.compoundText) {
                facts[i]->title = decodeCompoundText(bytesOf(wmName), fConnection.xlibText());
            } else if (wmName) {
                const PropertyEncoding encoding =
                    wmName->type == fAtoms.utf8String ? PropertyEncoding::Utf8 : PropertyEncoding::Latin1;
                facts[i]->title = decodePropertyText(bytesOf(wmName), encoding);
            }
        }
        if (cutWmClassSize[i] > 0) {
            const PropertyReply wmClass = collect(connection, second[i].wmClass, gone);
            facts[i]->windowClass = classOfWmClass(bytesOf(wmClass));
        }
        if (needsPid[i]) {
            // _NET_WM_PID is the application's own word, and only means
            // something on the machine that wrote it.
            const PropertyReply pid = collect(connection, second[i].pid, gone);
            const PropertyReply machine = collect(connection, second[i].machine, gone);
            const auto pidValue = longsOf(pid);
            const std::string_view host = bytesOf(machine).substr(0, bytesOf(machine).find('\0'));
            if (pidValue.size() == 1 && host == fHostName) facts[i]->processId = pidValue[0];
        }
        if (gone) facts[i].reset();
    }
    fConnection.checkAlive();
    return facts;
}

ProcessId X11Desktop::ownerOf(xcb_res_query_client_ids_cookie_t aCookie) {
    const XcbReply<xcb_res_query_client_ids_reply_t> owner(
        xcb_res_query_client_ids_reply(fConnection.get(), aCookie, nullptr));
    if (!owner) return 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(owner.get()); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) >= 1) {
            return *xcb_res_client_id_value_value(ids.data);
        }
    }
    return 0;
}

void X11Desktop::enumerateWindows(const WindowVisitor& aVisitor) {
    const std::vector<xcb_window_t> clients = topLevelClients();
    const std::vector<std::optional<WindowFacts>> facts = fetchFacts(clients);
    for (std::size_t i = 0; i < clients.size(); ++i) aVisitor(clients[i], facts[i] ? &*facts[i] : nullptr);
}

std::optional<WindowFacts> X11Desktop::windowFacts(WindowHandle aHandle) {
    return fetchFacts({static_cast<xcb_window_t>(aHandle)}).front();
}

// The title as fetchFacts reads it (_NET_WM_NAME, else WM_NAME), whole.
std::optional<std::u16string> X11Desktop::wholeTitle(WindowHandle aHandle) {
    xcb_connection_t* connection = fConnection.get();
    const auto window = static_cast<xcb_window_t>(aHandle);
    constexpr auto kWholeTextLength = static_cast<uint32_t>(kLongestWholeTitle);  // 32-bit units: room for its UTF-8
    const xcb_get_property_cookie_t netWmNameCookie = askProperty(connection, window, fAtoms.netWmName, kWholeTextLength);
    const xcb_get_property_cookie_t wmNameCookie = askProperty(connection, window, XCB_ATOM_WM_NAME, kWholeTextLength);
    bool gone = false;
    const PropertyReply netWmName = collect(connection, netWmNameCookie, gone);
    const PropertyReply wmName = collect(connection, wmNameCookie, gone);
    fConnection.checkAlive();
    if (gone) return std::nullopt;
    std::u16string title;
    if (netWmName && netWmName->type == fAtoms.utf8String && !bytesOf(netWmName).empty()) {
        title = decodeWholePropertyText(bytesOf(netWmName), PropertyEncoding::Utf8);
    } else if (wmName && wmName->type == fAtoms.compoundText) {
        title = decodeWholeCompoundText(bytesOf(wmName), fConnection.xlibText());
    } else if (wmName) {
        title = decodeWholePropertyText(bytesOf(wmName), wmName->type == fAtoms.utf8String ? PropertyEncoding::Utf8
                                                                                            : PropertyEncoding::Latin1);
    }
    if (title.size() > kLongestWholeTitle) title.resize(kLongestWholeTitle);
    return title;
}

std::unique_ptr<ProcessSnapshot> X11Desktop::snapshotProcesses() { return std::make_unique<posix::ProcfsSnapshot>(); }

SetTitleResult X11Desktop::setWindowText(WindowHandle aHandle, const std::u16string& aText) {
    xcb_connection_t* connection = fConnection.get();
    const auto window = static_cast<xcb_window_t>(aHandle);
    const std::string utf8 = toUtf8(aText);
    // WM_NAME for older readers, in the ICCCM's encodings.
    const EncodedWmName wmName = encodeWmName(aText, fConnection.xlibText());
    const xcb_atom_t wmNameType = wmName.type == EncodedWmName::Type::String         ? xcb_atom_t{XCB_ATOM_STRING}
                                  : wmName.type == EncodedWmName::Type::CompoundText ? fAtoms.compoundText
                                                                                     : fAtoms.utf8String;
    const xcb_void_cookie_t setNetWmName =
        xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, fAtoms.netWmName, fAtoms.utf8String, 8,
                                    static_cast<uint32_t>(utf8.size()), utf8.data());
    const xcb_void_cookie_t setWmName =
        xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, wmNameType, 8,
                                    static_cast<uint32_t>(wmName.bytes.size()), wmName.bytes.data());
    std::optional<std::uint8_t> failure;
    for (const xcb_void_cookie_t cookie : {setNetWmName, setWmName}) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && !failure) failure = error->error_code;
    }
    // A broken connection reports no error for the request: never take that for success.
    fConnection.checkAlive();
    if (!failure) return SetTitleResult::ok();
    return *failure == XCB_WINDOW ? windowGone() : SetTitleResult::refused(*failure);
}

xcb_window_t X11Desktop::clientOfRootChild(xcb_window_t aRootChild) {
    std::vector<xcb_window_t> client{aRootChild};
    if (!haveWmState(client).front()) searchFramesForClients(client, {0});
    fConnection.checkAlive();
    return client.front();
}

std::unique_ptr<DesktopWatch> X11Desktop::watch(const std::vector<std::filesystem::path>& someRuleFiles) {
    X11Watch::ClientFinder finder{[this] { return topLevelClients(); },
                                  [this](xcb_window_t aRootChild) { return clientOfRootChild(aRootChild); }};
    return std::make_unique<X11Watch>(fConnection, fAtoms, std::move(finder), someRuleFiles);
}

}  // namespace platform::x11
