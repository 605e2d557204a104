#include "tool/program/window_list_json.h"

#include <cstdio>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/text_encoding.h"

namespace quelvane {
namespace {

using unitWindowFinder::TExclusion;
using unitWindowFinder::TVisitedWindow;
// Keeps the names in the order they are set, so every entry reads alike.
using Json = nlohmann::ordered_json;

std::string handleText(platform::WindowHandle aHandle) {
    char digits[2 + 2 * sizeof(platform::WindowHandle) + 1];
    std::snprintf(digits, sizeof(digits), "0x%llx", static_cast<unsigned long long>(aHandle));
    return digits;
}

Json reasonOf(TExclusion aReason) {
    switch (aReason) {
        case TExclusion::none:
            return nullptr;
        case TExclusion::child:
            return "child";
        case TExclusion::tool:
            return "tool";
        case TExclusion::windowManager:
            return "windowManager";
        case TExclusion::ambiguous:
            return "ambiguous";
        case TExclusion::gone:
            return "gone";
    }
    return nullptr;
}

// Why the window is cloaked; null when it is not.
Json cloakedOf(platform::WindowFacts::Cloaked aCloaked) {
    switch (aCloaked) {
        case platform::WindowFacts::Cloaked::app:
            return "app";
        case platform::WindowFacts::Cloaked::shell:
            return "shell";
        case platform::WindowFacts::Cloaked::inherited:
            return "inherited";
        case platform::WindowFacts::Cloaked::none:
        case platform::WindowFacts::Cloaked::notApplicable:
            break;
    }
    return nullptr;
}

// toUtf8 turns a lone surrogate into U+FFFD: JSON text must be valid UTF-8,
// and an escaped lone surrogate (\uD800) is one many parsers refuse.
Json entryOf(const TVisitedWindow& aWindow, unitWindowFinder::TCommandLines& someCommandLines) {
    // Read once per process, and only here: a listing shows how each was started.
    const platform::ProcessCommandLine& commandLine = someCommandLines.of(aWindow.processId.value_or(0));
    Json entry;
    entry["handle"] = handleText(aWindow.handle);
    entry["pid"] = aWindow.processId ? Json(*aWindow.processId) : Json(nullptr);
    entry["exe"] = platform::toUtf8(aWindow.exeName);
    entry["host"] = aWindow.hostExeName ? Json(platform::toUtf8(*aWindow.hostExeName)) : Json(nullptr);
    entry["title"] = platform::toUtf8(aWindow.windowTitle);
    entry["class"] = platform::toUtf8(aWindow.windowClass);
    entry["instance"] = platform::toUtf8(aWindow.instanceName);
    entry["role"] = platform::toUtf8(aWindow.windowRole);
    entry["cmdline"] = platform::toUtf8(commandLine.text);
    entry["cmdlineUnreadable"] =
        commandLine.unreadable.empty() ? Json(nullptr) : Json(platform::toUtf8(commandLine.unreadable));
    entry["catalogued"] = aWindow.reason == TExclusion::none;
    entry["reason"] = reasonOf(aWindow.reason);
    entry["visible"] = aWindow.visible;
    // Only a desktop that cloaks windows (Windows) says whether this one is.
    if (aWindow.cloaked != platform::WindowFacts::Cloaked::notApplicable) entry["cloaked"] = cloakedOf(aWindow.cloaked);
    return entry;
}

}  // namespace

std::string windowListJson(const unitWindowFinder::TWindowFinder& aFinder) {
    const std::vector<TVisitedWindow>& visited = aFinder.visitedWindows();
    std::unordered_map<platform::WindowHandle, const TVisitedWindow*> catalogued;
    for (const TVisitedWindow& window : visited) {
        if (window.reason == TExclusion::none) catalogued.emplace(window.handle, &window);
    }
    Json windows = Json::array();
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const auto found = catalogued.find(aFinder.getItem(i).currentHandle());
        if (found != catalogued.end()) windows.push_back(entryOf(*found->second, aFinder.commandLines()));
    }
    for (const TVisitedWindow& window : visited) {
        if (window.reason != TExclusion::none) windows.push_back(entryOf(window, aFinder.commandLines()));
    }
    Json document;
    document["windows"] = std::move(windows);
    return document.dump(2) + "\n";
}

}  // namespace quelvane
