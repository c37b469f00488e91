#pragma once
// Notice of attached and removed disks, for a window that rebuilds its card list when they change.
// Plain C++: the window watches Fd() with its own event loop and calls TakeDiskEvents when it is
// readable. Where the platform gives no such descriptor, Fd() is -1 and the window falls back to a
// light periodic check (DeviceListChanged).

class DeviceMonitor {
  public:
    DeviceMonitor();  // opens the kernel's device-event socket where there is one
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // A descriptor that becomes readable when device events wait; -1 when there is none.
    int Fd() const { return fd_; }

    // Called when Fd() is readable: reads every waiting event without blocking. Returns true when
    // at least one of them concerned a block device.
    bool TakeDiskEvents();

  private:
    int fd_ = -1;
};
