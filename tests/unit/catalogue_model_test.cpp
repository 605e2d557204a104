// The catalogue against the reference algorithm on many random desktops.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/random_desktop.h"
#include "tests/support/reference_catalogue.h"
#include "window_catalogue/window_finder.h"

namespace quelvane::testing::catalogue_model_test {
namespace {

std::vector<ModelRecord> recordsOf(const unitWindowFinder::TWindowFinder& aFinder) {
    std::vector<ModelRecord> records;
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const auto& record = aFinder.getItem(i);
        records.push_back({record.exeName(), record.windowTitle(), record.windowClass(), record.currentHandle()});
    }
    return records;
}

TEST(CatalogueModel, AgreesWithTheReferenceOnRandomDesktops) {
    std::mt19937 random(15122026);
    for (int round = 0; round < 400; ++round) {
        std::string bytes(512, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
        ByteReader reader(bytes);
        TestDesktop desktop;
        buildRandomDesktop(reader, desktop);
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        ASSERT_EQ(recordsOf(finder), referenceCatalogue(desktop)) << "round " << round;
    }
}

}  // namespace
}  // namespace quelvane::testing::catalogue_model_test
