#pragma once

#include <gmime/gmime.h>

#include "components/mime/GObjectPtr.h"

namespace Varnok::Components {

// GMime is set up once per process, before its first use.
void EnsureGMime();

}  // namespace Varnok::Components
