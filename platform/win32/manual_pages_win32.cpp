#include "platform/manual_pages.h"

namespace platform {

bool hasManualPages() { return false; }

}  // namespace platform
