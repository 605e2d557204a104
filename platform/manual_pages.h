// Whether the system keeps manual pages, read with man, as Debian's package
// installs one for quelvane. Windows has none.
#pragma once

namespace platform {

bool hasManualPages();

}  // namespace platform
