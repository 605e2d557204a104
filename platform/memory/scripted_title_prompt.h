// A title prompt for tests: it answers what the test told it to, as if the
// user had typed it (or cancelled), and remembers what it was asked.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/title_prompt.h"

namespace platform::memory {

class ScriptedTitlePrompt final : public TitlePrompt {
public:
    explicit ScriptedTitlePrompt(std::optional<std::u16string> anAnswer) : fAnswer(std::move(anAnswer)) {}

    std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) override {
        fQuestion = aQuestion;
        fDefault = aDefault;
        ++fAsked;
        return fAnswer;
    }

    // What the last ask showed, and how many asks there were.
    const std::u16string& question() const { return fQuestion; }
    const std::u16string& shownDefault() const { return fDefault; }
    int asked() const { return fAsked; }

private:
    std::optional<std::u16string> fAnswer;
    std::u16string fQuestion;
    std::u16string fDefault;
    int fAsked = 0;
};

}  // namespace platform::memory
