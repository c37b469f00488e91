#pragma once
// A main window made for one test: its own temporary folder as the current folder (where zaliv.inf is
// looked up), a scripted operator and scripted dialogs, controls found by their names.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/drop_down_list.h"
#include "app/zaliv_new.h"
#include "device/file_disk_access.h"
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
    }
    void TearDown() override {
        window.reset();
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

    TFmain& Open(bool show = true) {
        window = std::make_unique<TFmain>(&op, &dialogs, nullptr, &disks);
        if (show) {
            window->show();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        return *window;
    }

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
    std::unique_ptr<TFmain> window;
};
