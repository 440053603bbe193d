// The two harvest jobs and the click handlers that start them (harvest_jobs.cpp).
#pragma once

#include "harvest/harvest_context.h"

namespace qm {

// The jobs themselves; each runs on a thread of its own until its last page is done.
void HarvestEmails(HarvestContext& context);
void HarvestQqNumbers(HarvestContext& context);

// Click handlers; each runs on the window's thread.
void StartEmailJob(HarvestContext& context);  // 采集邮箱
void StartQqJob(HarvestContext& context);     // 采集QQ

}  // namespace qm
