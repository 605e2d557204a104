// Random desktops: the catalogue must hold exactly what the reference
// algorithm holds: the filter obeyed, no two records with equal keys, sorted
// ascending by key.
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "platform/locale_collator.h"
#include "tests/support/random_desktop.h"
#include "tests/support/reference_catalogue.h"
#include "window_catalogue/window_finder.h"

using quelvane::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* someData, std::size_t aSize) {
    quelvane::testing::ByteReader reader(std::string_view(reinterpret_cast<const char*>(someData), aSize));
    quelvane::testing::TestDesktop desktop;
    quelvane::testing::buildRandomDesktop(reader, desktop);
    unitWindowFinder::TWindowFinder finder(desktop);
    finder.loadWindowList();

    const platform::LocaleCollator& collator = platform::userLocaleCollator();
    std::vector<quelvane::testing::ModelRecord> records;
    std::u16string previousKey;
    for (std::int32_t i = 0; i < finder.count(); ++i) {
        const auto& record = finder.getItem(i);
        const auto& window = desktop.window(record.currentHandle());
        require(!window.vanished);
        require(!window.spec.kind.child && !window.spec.kind.tool);
        const std::u16string key = record.exeName() + u"|" + record.windowTitle() + u"|" + record.windowClass();
        require(i == 0 || collator.compare(previousKey, key) < 0);  // ascending, and no two keys equal
        previousKey = key;
        records.push_back({record.exeName(), record.windowTitle(), record.windowClass(), record.currentHandle()});
    }
    require(records == quelvane::testing::referenceCatalogue(desktop));
    return 0;
}
