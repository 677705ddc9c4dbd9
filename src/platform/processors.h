// How many threads the host lets this process run at once.
#pragma once

// The processors this process may run on: those of its affinity mask (taskset, a
// container's CPU set, a job object), at least 1. Where the host tells no mask, all of
// the machine's hardware threads.
int UsableProcessors();
