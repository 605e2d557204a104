#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::error_text_test {
namespace {

// A system error's code as the platform's own calls report it.
std::system_error systemError(const char* aWhat) {
#ifdef _WIN32
    return std::system_error(static_cast<int>(ERROR_ACCESS_DENIED), std::system_category(), aWhat);
#else
    return std::system_error(EACCES, std::generic_category(), aWhat);
#endif
}

TEST(ExceptionText, TakesASystemErrorsWordsFromTheSystemAndKeepsItsContext) {
    const std::system_error error = systemError("GetModuleFileNameW \xC3\xA9");
    const std::u16string words = errorText(error);
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(words.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(exceptionText(error), u"GetModuleFileNameW \u00e9: " + words);
}

TEST(ExceptionText, ReadsTheToolsOwnTextsAsUtf8) {
    EXPECT_EQ(exceptionText(std::runtime_error("Lost the X display: caf\xC3\xA9")), u"Lost the X display: caf\u00e9");
}

TEST(ExceptionText, ASystemErrorWithoutContextIsTheSystemsWordsAlone) {
    const std::system_error error(systemError("").code());
    EXPECT_EQ(exceptionText(error), errorText(error));
}

}  // namespace
}  // namespace platform::error_text_test
