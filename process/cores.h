#pragma once

namespace mimeon::process {

// The cores this process may run on (its CPU affinity, as taskset and container limits set it),
// at least 1.
unsigned usableCores();

}  // namespace mimeon::process
