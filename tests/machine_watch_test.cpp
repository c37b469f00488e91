// The watch behind WindowFixture's check can fail: a window made as the program makes it, on the
// machine's own disks, is seen listing them and listening to the kernel's device events.

#include <gtest/gtest.h>
#include <QByteArray>

#include "app/zaliv_new.h"
#include "device/file_disk_access.h"
#include "support/machine_watch.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_operator.h"

namespace {

TEST(MachineWatch, SeesAWindowOnTheMachinesDisks) {
    const QByteArray folder = qgetenv(DiskFolderVariable);
    qunsetenv(DiskFolderVariable);
    ScriptedOperator op;
    ScriptedDialogs dialogs;
    const MachineTouches before = MachineTouchesSoFar();
    { const TFmain window(&op, &dialogs); }
    const MachineTouches after = MachineTouchesSoFar();
    if (!folder.isEmpty()) qputenv(DiskFolderVariable, folder);

    EXPECT_GT(after.blockDeviceOpens, before.blockDeviceOpens);
    EXPECT_EQ(after.deviceEventSockets, before.deviceEventSockets + 1);
}

}  // namespace
