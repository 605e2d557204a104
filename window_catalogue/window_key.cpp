/*
 * Joins a window's three texts into one key, then turns that key into sort bytes through the
 * user's locale collator.
 */
#include "window_catalogue/window_key.h"

#include "platform/locale_collator.h"

namespace unitWindowFinder {

std::u16string windowKey(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                         std::u16string_view aWindowClass) {
    std::u16string key;
    // The 2 is for the bars: "a.exe", "Hi" and "C" need 5+2+1+2 = 10 units, so the appends never
    // reallocate.
    key.reserve(anExeName.size() + aWindowTitle.size() + aWindowClass.size() + 2);
    key.append(anExeName).append(u"|").append(aWindowTitle).append(u"|").append(aWindowClass);
    return key;
}

std::string windowSortKey(std::u16string_view anExeName, std::u16string_view aWindowTitle,
                          std::u16string_view aWindowClass) {
    // Built on windowKey, so changing that text's layout also changes the order and which windows
    // count as duplicates.
    return platform::userLocaleCollator().sortKey(windowKey(anExeName, aWindowTitle, aWindowClass));
}

}  // namespace unitWindowFinder
