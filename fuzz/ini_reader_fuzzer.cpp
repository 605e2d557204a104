// Any bytes as a rule file: the reader must not crash, leak or misbehave, and
// what it answers must hang together.
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "window_catalogue/ascii_text.h"

using quelvane::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* someData, std::size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(someData), aSize);
    const auto file = platform::portable::parseIniFile(bytes);
    for (const std::u16string& section : file->sectionNames()) {
        require(!section.empty());
        require(section.find(u'\0') == std::u16string::npos);
        for (const std::u16string_view key : {u"exe", u"title", u"class", u"settitle"}) {
            const std::u16string value = file->readString(section, key, u"\x01absent");
            require(value.size() < platform::kIniValueBuffer);
            require(value.find(u'\0') == std::u16string::npos);
            // Names match whatever the case of a-z.
            require(file->readString(unitWindowFinder::asciiUpperCase(section), unitWindowFinder::asciiUpperCase(key),
                                     u"\x01absent") == value);
        }
    }
    return 0;
}
