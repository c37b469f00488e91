#pragma once
// What the test program has done so far to reach the machine's own disks: opens under the kernel's
// lists of block devices, and sockets for the kernel's device events. Counted by wrapping the C
// library's entries through which the device layer reaches them (machine_watch.cpp, taken in by every
// test program that uses WindowFixture), so a test can tell whether anything it ran looked at the
// machine.

struct MachineTouches {
    int blockDeviceOpens = 0;    // opens of /sys/block, /sys/class/block, /sys/dev/block and below
    int deviceEventSockets = 0;  // sockets asked for the kernel's device events
};

MachineTouches MachineTouchesSoFar();
