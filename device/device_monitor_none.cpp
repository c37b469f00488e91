// Platforms without a device-event descriptor: the window checks the list now and then instead.

#include "device/device_monitor.h"

DeviceMonitor::DeviceMonitor() = default;
DeviceMonitor::~DeviceMonitor() = default;

bool DeviceMonitor::TakeDiskEvents() {
    return false;
}
