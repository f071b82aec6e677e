#pragma once

// How long a restart keeps a device from service as the program sees it: one
// wait after the reboot request, then probes at intervals before the device is
// looked for under another address. The restart confirmation tells the user
// the same span, so the two cannot drift apart.
namespace RestartWait {

constexpr int FirstWaitSeconds = 120;
constexpr int MoreProbes = 4;
constexpr int ProbeIntervalSeconds = 30;

constexpr int ShortestMinutes = FirstWaitSeconds / 60;
constexpr int LongestMinutes = (FirstWaitSeconds + MoreProbes * ProbeIntervalSeconds) / 60;

} // namespace RestartWait
