// Pages in a Windows code page, decoded by the system's own converter.
#pragma once

#include <memory>

#include "harvest/page_decoders.h"

namespace qm {

// The decoder of one page in codePage; null when the system has no such code page.
std::unique_ptr<CharsetDecoder> OpenCodePageDecoder(unsigned codePage);

}  // namespace qm
