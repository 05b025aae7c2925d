// How many processors this process may run on.
#pragma once

// The processors of the process's affinity mask (what taskset or a container's cpuset allows),
// at least 1; the machine's count when the mask cannot be read. Pools of workers are sized by it:
// threads beyond it only take turns on the same cores and hold memory meanwhile.
int FX_AllowedCoreCount();
