#pragma once
// A main window made for one test: its own temporary folder as the current folder (where zaliv.inf is
// looked up), a scripted operator and scripted dialogs, controls found by their names. The window is
// always given its disks (file-backed ones, or others the test prepared), so it never looks at the
// machine's; TearDown checks that nothing the test ran did (see machine_watch.h).

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/drop_down_list.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "device/file_disk_access.h"
#include "support/machine_watch.h"
#include "support/qt_application.h"
#include "support/qt_print.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_operator.h"
#include "support/sound_fixture.h"

class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        touchesAtStart_ = MachineTouchesSoFar();
    }
    void TearDown() override {
        window.reset();
        const MachineTouches touches = MachineTouchesSoFar();
        EXPECT_EQ(touches.blockDeviceOpens, touchesAtStart_.blockDeviceOpens)
            << "the test looked at the machine's own disks";
        if (!deviceEventsAllowed_) {
            EXPECT_EQ(touches.deviceEventSockets, touchesAtStart_.deviceEventSockets)
                << "the test listened to the machine's device events";
        }
        QDir::setCurrent(previousFolder);
        if (cacheFolderSet_) {
            if (previousCacheFolder_)
                ::setenv("XDG_CACHE_HOME", previousCacheFolder_->c_str(), 1);
            else
                ::unsetenv("XDG_CACHE_HOME");
        }
    }

    // The temporary image is built in the test's own folder (or the one given), never in one the
    // tests running beside share; call before Open.
    void BuildInTestFolder(const QString& cacheFolder = {}) {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) previousCacheFolder_ = old;
        cacheFolderSet_ = true;
        ::setenv("XDG_CACHE_HOME",
                 (cacheFolder.isEmpty() ? dir.path() : cacheFolder).toLocal8Bit().constData(), 1);
    }

    // Writes zaliv.inf into the current folder; call before Open.
    void WriteInf(const QByteArray& text) { WriteFile(dir.filePath(QStringLiteral("zaliv.inf")), text); }

    // The window over the fixture's file-backed disks.
    TFmain& Open(bool show = true) { return Build(&disks, show); }

    // The window over disks the test prepared (a loop device behind a prepared sysfs tree, say); the
    // fixture keeps them until the window is gone.
    TFmain& OpenOnDisks(std::unique_ptr<DiskAccess> prepared, bool show = true) {
        window.reset();
        preparedDisks_ = std::move(prepared);
        return Build(preparedDisks_.get(), show);
    }

    // The window choosing its disks itself, as the program starts, from the folder of disk files that
    // ZALIV_DISK_FOLDER names (set only while the window is made).
    TFmain& OpenOnDiskFolder(const std::string& folder, bool show = true) {
        const QByteArray previous = qgetenv(DiskFolderVariable);
        const bool wasSet = qEnvironmentVariableIsSet(DiskFolderVariable);
        qputenv(DiskFolderVariable, QByteArray::fromStdString(folder));
        TFmain& w = Build(nullptr, show);
        if (wasSet)
            qputenv(DiskFolderVariable, previous);
        else
            qunsetenv(DiskFolderVariable);
        return w;
    }

    // For the test of the kernel's device events, which listens to them on purpose.
    void AllowDeviceEvents() { deviceEventsAllowed_ = true; }

    template <class T = QWidget>
    T* Find(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString Sound(const QString& name, SoundFields fields = {}) {
        return WriteSoundFile(dir.filePath(name), fields);
    }

    // The operator opens the device list, picks an entry (or none) and the list closes.
    void ChooseCard(int index) {
        auto* list = Find<DropDownList>("DevSelect");
        list->showPopup();
        list->setCurrentIndex(index);
        list->hidePopup();
        QCoreApplication::processEvents();  // the close-up runs once the list is gone
    }

    // A drag from the file manager carrying these files, entered and dropped onto the table.
    bool Drop(const QStringList& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QWidget* target = Find<VoiceGrid>("sgrid")->viewport();
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCoreApplication::processEvents();  // the files are taken once the drop is over
        return drop.isAccepted();
    }

    // Adds the files through the tool bar's plus button and the open dialog.
    void AddThroughDialog(const QStringList& files) {
        dialogs.answers.push_back(files);
        QTest::mouseClick(Find<QWidget>("B_add"), Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString previousFolder;
    std::optional<std::string> previousCacheFolder_;
    bool cacheFolderSet_ = false;
    ScriptedOperator op;
    ScriptedDialogs dialogs;
    // The machine's disks are never looked at: drive 0 a fixed disk, drive 1 a card of 256 MiB.
    FileDiskAccess disks{{FileDisk{.number = 0,
                                   .geometry = {.cylinders = 2048,
                                                .mediaType = FixedMediaType,
                                                .tracksPerCylinder = 1,
                                                .sectorsPerTrack = 1}},
                          FileDisk{.number = 1, .geometry = CardGeometry(524288)}}};
    std::unique_ptr<DiskAccess> preparedDisks_;  // declared before the window, so it goes after it
    std::unique_ptr<TFmain> window;

  private:
    TFmain& Build(DiskAccess* windowDisks, bool show) {
        window = std::make_unique<TFmain>(&op, &dialogs, nullptr, windowDisks);
        if (show) {
            window->show();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        return *window;
    }

    MachineTouches touchesAtStart_;
    bool deviceEventsAllowed_ = false;
};
