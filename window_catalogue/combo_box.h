// The item list of a combo-box control, the one part of it the catalogue
// fills: lines of text, each carrying a value (a window handle). Front ends
// show it however they show lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unitWindowFinder {

class TComboBox {
public:
    struct Item {
        std::u16string text;
        std::uintptr_t object = 0;
        bool operator==(const Item&) const = default;
    };

    void clearItems() { fItems.clear(); }
    void addItem(std::u16string aText, std::uintptr_t anObject) {
        fItems.push_back({std::move(aText), anObject});
    }
    const std::vector<Item>& items() const { return fItems; }

private:
    std::vector<Item> fItems;
};

}  // namespace unitWindowFinder
