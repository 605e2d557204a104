// A private X server and X clients for the end-to-end tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace quelvane::x11test {

// An Xvfb of its own, on the first free display; stopped with the object.
class XvfbServer {
public:
    // someExtraArguments go to Xvfb, e.g. {"-extension", "X-Resource"} to turn one off.
    explicit XvfbServer(const std::vector<std::string>& someExtraArguments = {});
    const std::string& display() const { return fDisplay; }
    // Ends the server now, as a crash or a logout would.
    void stop() { fServer.reset(); }

private:
    std::unique_ptr<testing::BackgroundChild> fServer;
    std::string fDisplay;
};

// The test client with its windows (see x11_test_client.cpp for the specs).
class TestClient {
public:
    // With the single spec "--churn", windows come and go without pause.
    TestClient(const std::string& aDisplay, const std::vector<std::string>& someWindowSpecs);
    const std::string& window(std::size_t anIndex) const { return fWindowIds.at(anIndex); }
    void destroy(const std::string& aWindowId);
    // Sends one command (see x11_test_client.cpp) and returns its answer.
    std::string send(const std::string& aCommand);
    // A new window as aSpec describes it; its id.
    std::string open(const std::string& aSpec) { return send("open " + aSpec); }

private:
    testing::BackgroundChild fClient;
    std::vector<std::string> fWindowIds;
};

// openbox managing aDisplay while the object lives.
class Openbox {
public:
    explicit Openbox(const std::string& aDisplay);

private:
    testing::BackgroundChild fManager;
};

// Waits, at most 20 s, until wmctrl on aDisplay lists at least aCount windows
// (0: until a window manager answers at all).
bool waitForWindowManager(const std::string& aDisplay, std::size_t aCount);

// xprop's reading of a window's property, e.g. `"Hello"` for a text property;
// empty when xprop finds no such property.
std::string xpropValue(const std::string& aDisplay, const std::string& aWindowId, const std::string& aProperty);

}  // namespace quelvane::x11test
