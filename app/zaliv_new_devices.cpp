// The cards in the main window: the device list, the chosen card's capacity, and the rebuilding of
// the list when disks come and go. The logic is the device library's; this file wires the widgets.

#include <cstdlib>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/drop_down_list.h"
#include "app/zaliv_new.h"
#include "device/device_monitor.h"
#include "device/file_disk_access.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <QAbstractNativeEventFilter>
#endif

namespace {

// How often disks that raise no device events are looked at.
constexpr int DevicePollMilliseconds = 2000;

#ifdef Q_OS_WIN
// WM_DEVICECHANGE, whatever its event code, as the application takes it from its queue.
class DeviceChangeFilter : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit DeviceChangeFilter(TFmain* window) : QObject(window), window_(window) {
        qApp->installNativeEventFilter(this);
    }
    ~DeviceChangeFilter() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG" && static_cast<MSG*>(message)->message == WM_DEVICECHANGE)
            window_->RunHandler([this] { window_->AEventsMessage(WindowMessage::DeviceChange); });
        return false;  // the message goes on to its normal handling
    }

  private:
    TFmain* window_;
};
#endif

}  // namespace

void TFmain::ChooseDisks(DiskAccess* disks) {
    if (disks) {
        disks_ = disks;
        return;
    }
    if (const char* folder = std::getenv(DiskFolderVariable); folder && *folder) {
        // Disk files raise no device events; they are looked at now and then instead.
        ownDisks_ = std::make_unique<FolderDiskAccess>(folder);
        pollDevices_ = true;
    } else {
        ownDisks_ = MakePlatformDiskAccess();
    }
    disks_ = ownDisks_.get();
}

void TFmain::StartDeviceWatch() {
    // Disks handed over by the creator (the tests) are watched as the creator asks.
    if (!ownDisks_) return;
    if (pollDevices_ || !WatchDeviceEvents()) StartDevicePoll();
}

bool TFmain::WatchDeviceEvents() {
#ifdef Q_OS_WIN
    new DeviceChangeFilter(this);
    return true;
#else
    if (deviceNotifier_) return true;
    deviceMonitor_ = std::make_unique<DeviceMonitor>();
    if (deviceMonitor_->Fd() < 0) return false;
    deviceNotifier_ = new QSocketNotifier(deviceMonitor_->Fd(), QSocketNotifier::Read, this);
    // Linux raises block-device events for much that changes no card: the device manager echoes every
    // close of a disk opened for writing (reading the chosen card's capacity is one), partition tables
    // are reread, other disks come and go. A rescan disables the write commands until the list is
    // opened again, so only events after which the cards differ rescan; a card put in or taken out
    // always does, since it changes the disk sequence numbers.
    connect(deviceNotifier_, &QSocketNotifier::activated, this, [this] {
        if (deviceMonitor_->TakeDiskEvents()) RunHandler([this] { PollDevices(); });
    });
    return true;
#endif
}

void TFmain::StartDevicePoll() {
    devicePoll_ = new QTimer(this);
    connect(devicePoll_, &QTimer::timeout, this, [this] { RunHandler([this] { PollDevices(); }); });
    devicePoll_->start(DevicePollMilliseconds);
}

void TFmain::PollDevices() {
    // A rescan disables the write commands until the list is next opened, so only a real change of
    // the cards may cause one.
    TakeDeviceSelection();
    if (DeviceListChanged(*disks_, devices_)) AEventsMessage(WindowMessage::DeviceChange);
}

// The operator may have picked another entry since the list was last filled.
void TFmain::TakeDeviceSelection() {
    devices_.selected = DevSelect->currentIndex();
}

std::string TFmain::SelectedDevicePath() {
    TakeDeviceSelection();
    RealDevNames->setCurrentIndex(devices_.selected);
    return devices_.SelectedPath();
}

void TFmain::ShowDeviceList() {
    DevSelect->clear();
    RealDevNames->clear();
    for (const DeviceEntry& entry : devices_.entries) {
        RealDevNames->addItem(QString::fromStdString(entry.path));
        DevSelect->addItem(QString::fromStdString(entry.text));
        // The reader's vendor and model tell two cards of the same size apart.
        if (!entry.drive.empty())
            DevSelect->setItemData(DevSelect->count() - 1, QString::fromStdString(entry.drive),
                                   Qt::ToolTipRole);
    }
    DevSelect->setCurrentIndex(devices_.selected);
    RealDevNames->setCurrentIndex(devices_.selected);
}

void TFmain::ScanDevices() {
    TakeDeviceSelection();
    ::ScanDevices(*disks_, CountDiskNames(*disks_), devices_, [this] {
        ShowDeviceList();
        UpdateControlStates();
    });
    ShowDeviceList();
}

void TFmain::DevSelectDropDown() {
    TakeDeviceSelection();
    ::DevSelectDropDown(*disks_, devices_, [this] {
        ShowDeviceList();
        UpdateControlStates();
    });
    ShowDeviceList();
}

void TFmain::DevSelectCloseUp() {
    SelectedDevicePath();
    ::DevSelectCloseUp(
        *disks_, devices_, CardCapacity, MaxVolume, [this] { UpdateControlStates(); },
        [this] { UpdateVolumeLabels(); });
}
