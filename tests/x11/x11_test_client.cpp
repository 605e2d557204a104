// An X client for tests and the demo: creates the windows its arguments
// describe, prints their ids, and keeps them until its standard input ends.
// Each argument describes one window as tab-separated fields:
//   title=T       _NET_WM_NAME (UTF-8), and WM_NAME unless wmname= is given
//   wmname=T      WM_NAME alone, as STRING (Latin-1; T is taken as UTF-8)
//   class=C       WM_CLASS class part (instance part: instance=I, default "test")
//   type=NAME     _NET_WM_WINDOW_TYPE_NAME, e.g. type=UTILITY
//   skiptaskbar   _NET_WM_STATE_SKIP_TASKBAR
//   unmapped      never mapped
//   override      override-redirect
//   nopid         neither _NET_WM_PID nor WM_CLIENT_MACHINE
//   framed        put inside a frame window, as a window manager would, with WM_STATE on the client
// Fields for unusual clients, applied after the ones above:
//   wmnametype=A  WM_NAME is the wmname= bytes as given, of type A (e.g. COMPOUND_TEXT)
//   netwmnametype=A  _NET_WM_NAME is the title= bytes, of type A instead of UTF8_STRING
//   instancebytes=N  WM_CLASS instance part of N bytes
//   types=A,B     _NET_WM_WINDOW_TYPE listing _NET_WM_WINDOW_TYPE_A, then _B...
//   comm=NAME     the process renames itself (prctl PR_SET_NAME, as /proc/PID/comm shows)
// Commands on standard input: "destroy ID" destroys a window and answers "destroyed".
// With the single argument --churn it instead creates and destroys windows
// (titled "QvChurn") without pause until its standard input ends.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

xcb_connection_t* gConnection = nullptr;

xcb_atom_t atom(const std::string& aName) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(gConnection, 0, static_cast<uint16_t>(aName.size()), aName.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(gConnection, cookie, nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return result;
}

void setProperty(xcb_window_t aWindow, xcb_atom_t aProperty, xcb_atom_t aType, uint8_t aFormat, const void* aData,
                 std::size_t aLength) {
    xcb_change_property(gConnection, XCB_PROP_MODE_REPLACE, aWindow, aProperty, aType, aFormat,
                        static_cast<uint32_t>(aLength), aData);
}

std::string utf8ToLatin1(const std::string& aText) {
    std::string out;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const auto c = static_cast<unsigned char>(aText[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < aText.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(aText[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::map<std::string, std::string> parseSpec(const std::string& aSpec) {
    std::map<std::string, std::string> fields;
    std::stringstream stream(aSpec);
    std::string field;
    while (std::getline(stream, field, '\t')) {
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos) {
            fields[field] = "";
        } else {
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
    }
    return fields;
}

xcb_window_t createWindow(xcb_screen_t* aScreen, xcb_window_t aParent, bool anOverride) {
    const xcb_window_t window = xcb_generate_id(gConnection);
    const uint32_t values[] = {anOverride ? 1u : 0u};
    xcb_create_window(gConnection, XCB_COPY_FROM_PARENT, window, aParent, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, aScreen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    return window;
}

// The fields for unusual clients (see the top).
void setUnusualProperties(xcb_window_t aWindow, std::map<std::string, std::string>& someFields) {
    if (someFields.count("wmnametype") != 0) {
        const std::string& bytes = someFields["wmname"];
        setProperty(aWindow, XCB_ATOM_WM_NAME, atom(someFields["wmnametype"]), 8, bytes.data(), bytes.size());
    }
    if (someFields.count("netwmnametype") != 0) {
        const std::string& bytes = someFields["title"];
        setProperty(aWindow, atom("_NET_WM_NAME"), atom(someFields["netwmnametype"]), 8, bytes.data(), bytes.size());
    }
    if (someFields.count("instancebytes") != 0) {
        std::string wmClass(std::stoul(someFields["instancebytes"]), 'i');
        wmClass += '\0' + someFields["class"] + '\0';
        setProperty(aWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
    }
    if (someFields.count("types") != 0) {
        std::vector<xcb_atom_t> types;
        std::stringstream names(someFields["types"]);
        for (std::string name; std::getline(names, name, ',');) types.push_back(atom("_NET_WM_WINDOW_TYPE_" + name));
        setProperty(aWindow, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, types.data(), types.size());
    }
    if (someFields.count("comm") != 0) prctl(PR_SET_NAME, someFields["comm"].c_str(), 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int screenNumber = 0;
    gConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(gConnection) != 0) {
        std::fprintf(stderr, "x11_test_client: cannot open display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(gConnection)).data;
    const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8String = atom("UTF8_STRING");
    const xcb_atom_t netWmPid = atom("_NET_WM_PID");
    const xcb_atom_t netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t wmState = atom("WM_STATE");
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    const uint32_t pid = static_cast<uint32_t>(getpid());

    if (argc == 2 && std::string(argv[1]) == "--churn") {
        std::printf("ready\n");
        std::fflush(stdout);
        const std::string title = "QvChurn";
        for (;;) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 0) > 0) {
                char buffer[64];
                if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
            }
            const xcb_window_t window = createWindow(screen, screen->root, false);
            setProperty(window, netWmName, utf8String, 8, title.data(), title.size());
            xcb_map_window(gConnection, window);
            xcb_destroy_window(gConnection, window);
            xcb_flush(gConnection);
            if (xcb_connection_has_error(gConnection) != 0) break;
        }
        xcb_disconnect(gConnection);
        return 0;
    }

    for (int i = 1; i < argc; ++i) {
        auto fields = parseSpec(argv[i]);
        const bool framed = fields.count("framed") != 0;
        xcb_window_t parent = screen->root;
        xcb_window_t frame = 0;
        if (framed) {
            frame = createWindow(screen, screen->root, false);
            parent = frame;
        }
        const xcb_window_t window = createWindow(screen, parent, fields.count("override") != 0);
        if (fields.count("title") != 0) {
            const std::string& title = fields["title"];
            setProperty(window, netWmName, utf8String, 8, title.data(), title.size());
            if (fields.count("wmname") == 0) setProperty(window, XCB_ATOM_WM_NAME, utf8String, 8, title.data(), title.size());
        }
        if (fields.count("wmname") != 0) {
            const std::string latin1 = utf8ToLatin1(fields["wmname"]);
            setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
        }
        if (fields.count("class") != 0) {
            const std::string instance = fields.count("instance") != 0 ? fields["instance"] : "test";
            std::string wmClass = instance + '\0' + fields["class"] + '\0';
            setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.data(), wmClass.size());
        }
        if (fields.count("type") != 0) {
            const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_" + fields["type"]);
            setProperty(window, netWmWindowType, XCB_ATOM_ATOM, 32, &type, 1);
        }
        if (fields.count("skiptaskbar") != 0) setProperty(window, netWmState, XCB_ATOM_ATOM, 32, &skipTaskbar, 1);
        if (fields.count("nopid") == 0) {
            setProperty(window, netWmPid, XCB_ATOM_CARDINAL, 32, &pid, 1);
            setProperty(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host, std::strlen(host));
        }
        setUnusualProperties(window, fields);
        if (framed) {
            const uint32_t state[] = {1, 0};  // NormalState, no icon
            setProperty(window, wmState, wmState, 32, state, 2);
        }
        if (fields.count("unmapped") == 0) {
            xcb_map_window(gConnection, window);
            if (framed) xcb_map_window(gConnection, frame);
        }
        std::printf("0x%x\n", window);
    }
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(gConnection, xcb_get_input_focus(gConnection), nullptr);
    std::free(sync);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        unsigned long id = 0;
        if (std::sscanf(line.c_str(), "destroy %lx", &id) == 1) {
            xcb_destroy_window(gConnection, static_cast<xcb_window_t>(id));
            std::free(xcb_get_input_focus_reply(gConnection, xcb_get_input_focus(gConnection), nullptr));
            std::printf("destroyed\n");
            std::fflush(stdout);
        }
    }
    xcb_disconnect(gConnection);
    return 0;
}
