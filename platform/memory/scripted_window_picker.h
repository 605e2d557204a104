// A window picker for tests: it answers what the test told it to, as if the
// user had clicked (or cancelled), after running the test's action at the
// moment a real picker would be waiting.
#pragma once

#include <functional>
#include <utility>

#include "platform/window_picker.h"

namespace platform::memory {

class ScriptedWindowPicker final : public WindowPicker {
public:
    explicit ScriptedWindowPicker(PickedWindow anAnswer, std::function<void()> aWhileWaiting = {})
        : fAnswer(anAnswer), fWhileWaiting(std::move(aWhileWaiting)) {}

    PickedWindow pick(std::chrono::milliseconds aLimit, const std::function<void()>& anIsReady) override {
        fLimit = aLimit;
        ++fPicks;
        if (anIsReady) anIsReady();
        if (fWhileWaiting) fWhileWaiting();
        return fAnswer;
    }

    // The limit the last pick was given, and how many picks there were.
    std::chrono::milliseconds limit() const { return fLimit; }
    int picks() const { return fPicks; }

private:
    PickedWindow fAnswer;
    std::function<void()> fWhileWaiting;
    std::chrono::milliseconds fLimit{0};
    int fPicks = 0;
};

}  // namespace platform::memory
