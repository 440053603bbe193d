// The processor time the test program has used so far (user + system, all threads), in seconds.
#pragma once

namespace qm::testing_support {

double ProcessCpuSeconds();

}  // namespace qm::testing_support
