#include "platform/posix/stop_request.h"

namespace platform::posix {
namespace {

int gStopRequestDescriptor = -1;  // the tool is single-threaded

}  // namespace

int stopRequestDescriptor() noexcept { return gStopRequestDescriptor; }

void setStopRequestDescriptor(int aDescriptor) noexcept { gStopRequestDescriptor = aDescriptor; }

}  // namespace platform::posix
