// The parts of host_system.h that are the same on every system.
#include "support/host_system.h"

namespace qm::test {

const char* WhyTlsRefusalsAreNotSeen() {
    return RunsUnderWine() ? "wine's Schannel accepts an unknown authority, a wrong host name and "
                             "no CA file, so it cannot show this refusal"
                           : "";
}

}  // namespace qm::test
