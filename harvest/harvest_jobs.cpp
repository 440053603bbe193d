// (being written: the e-mail and QQ harvest jobs)
#include "harvest/harvest.h"

namespace qm {
void StartEmailJob(HarvestContext&) {}
void StartQqJob(HarvestContext&) {}
}  // namespace qm
