#include "platform/manual_pages.h"

namespace platform {

bool hasManualPages() { return true; }

}  // namespace platform
