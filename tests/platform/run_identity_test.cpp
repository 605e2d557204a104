// This process's host name, user name and environment, held up against
// what the system says by other means.
#include "platform/run_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace platform::run_identity_test {
namespace {

#ifdef _WIN32
// The same but for the case of the letters a-z.
bool sameTextAscii(std::u16string_view aText, std::u16string_view anOther) {
    const auto fold = [](char16_t aUnit) { return aUnit >= u'A' && aUnit <= u'Z' ? char16_t(aUnit + 32) : aUnit; };
    if (aText.size() != anOther.size()) return false;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        if (fold(aText[i]) != fold(anOther[i])) return false;
    }
    return true;
}

std::u16string variable(const char* aName) {
    const char* value = std::getenv(aName);
    return value == nullptr ? std::u16string() : fromUtf8(value);
}

TEST(RunIdentity, HostAndUserAreTheSystemsOwn) {
    // COMPUTERNAME is the NetBIOS name: the host name's first label, in capitals.
    const std::u16string host = hostNameOfThisMachine();
    const std::u16string computer = variable("COMPUTERNAME");
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(sameTextAscii(host.substr(0, host.find(u'.')).substr(0, computer.size()), computer))
        << toUtf8(host) << " / " << toUtf8(computer);
    EXPECT_TRUE(sameTextAscii(userNameOfThisProcess(), variable("USERNAME")))
        << toUtf8(userNameOfThisProcess());
}

// Set as wide text: the narrow form takes the bytes in the ANSI code page.
int setVariable(const char* aName, const char* aValue) {
    const std::u16string name = fromUtf8(aName);
    const std::u16string value = fromUtf8(aValue);
    return _wputenv_s(std::wstring(name.begin(), name.end()).c_str(), std::wstring(value.begin(), value.end()).c_str());
}
#else
TEST(RunIdentity, HostAndUserAreTheSystemsOwn) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(hostNameOfThisMachine(), fromUtf8(names.nodename));
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(userNameOfThisProcess(), fromUtf8(account->pw_name));
}

int setVariable(const char* aName, const char* aValue) { return setenv(aName, aValue, 1); }
#endif

TEST(RunIdentity, AVariableIsReadAsSetAndNoneIsNone) {
    ASSERT_EQ(setVariable("QV_RUN_IDENTITY", "caf\xC3\xA9 %x%"), 0);
    EXPECT_EQ(environmentVariableOfThisProcess(u"QV_RUN_IDENTITY"), std::optional<std::u16string>(u"caf\u00E9 %x%"));
    EXPECT_EQ(environmentVariableOfThisProcess(u"QV_RUN_IDENTITY_NEVER_SET"), std::nullopt);
    EXPECT_EQ(environmentVariableOfThisProcess(u""), std::nullopt);
    EXPECT_EQ(environmentVariableOfThisProcess(u"QV_RUN=IDENTITY"), std::nullopt);
}

}  // namespace
}  // namespace platform::run_identity_test
