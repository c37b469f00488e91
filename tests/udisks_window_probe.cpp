// "Записать" in the window, off screen, as the user it is run as: the operator adds the program's
// sample voices, picks the card in the device list and clicks "Записать", answering every question
// with yes. Run by udisks_write_tests as an ordinary user on a card the system's disk service serves.
//
//   udisks_window_probe DISKSEQ SAMPLES_FOLDER
//
// Prints, one line each:
//   card TEXT                 the list's entry for the card (exit 2 when the list has none)
//   tooltip TEXT              its tool tip
//   message TEXT              every message shown, line ends as "\n"
//   image PATH                the image "Записать" built
//   load message TEXT         every message of "Залить образ" with that image, right after
//   served while waiting yes|no  whether the window's queue was served during "Залить образ"
// and exits 0 once "Готово" was shown, 1 otherwise.

#include <iostream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "app/drop_down_list.h"
#include "app/zaliv_new.h"
#include "device/linux_disk_access.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_operator.h"

namespace {

std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: udisks_window_probe DISKSEQ SAMPLES_FOLDER\n";
        return 64;
    }
    QApplication app(argc, argv);
    // What the window remembers goes where this user may write.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::tempPath());

    LinuxRoots roots;
    roots.loopDevicesAreCards = true;  // the test's card is a loop device
    LinuxDiskAccess disks(roots);
    ScriptedOperator op;
    op.defaultAnswer = Answer::Ok;  // yes to the files question, OK to the size warning
    ScriptedDialogs dialogs;
    QStringList samples;
    for (const char* name : {"Утка.tlm", "Вальдшнеп.tlm", "Гусь.tlm"})
        samples << QString::fromLocal8Bit(argv[2]) + u'/' + QString::fromUtf8(name);
    dialogs.answers.push_back(samples);

    TFmain window(&op, &dialogs, nullptr, &disks);
    window.show();
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("B_add")), Qt::LeftButton);

    const QString path =
        QString::fromStdString(disks.DiskPath(static_cast<std::uint32_t>(std::stoul(argv[1]))));
    auto* list = window.findChild<DropDownList*>(QStringLiteral("DevSelect"));
    list->showPopup();
    const int index = window.RealDevNames->findText(path);
    if (index < 0) return 2;
    list->setCurrentIndex(index);
    list->hidePopup();
    QCoreApplication::processEvents();
    std::cout << "card " << list->itemText(index).toStdString() << "\n"
              << "tooltip " << list->itemData(index, Qt::ToolTipRole).toString().toStdString() << "\n";

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("B_rec")), Qt::LeftButton);

    bool done = false;
    for (const std::string& text : op.Texts()) {
        std::cout << "message " << OneLine(text) << "\n";
        done = done || text == "Готово";
    }
    const QString image = TempDirectory + QStringLiteral("romsound.bix");
    std::cout << "image " << image.toStdString() << "\n";

    // "Залить образ" with that image, onto the card that now holds no file system: the window's queue
    // is served while the disk service is waited for. Nothing else in the command serves it here (the
    // operator and the dialog are scripted), so a timer due at once fires during the command only
    // because of that.
    bool served = false;
    QTimer::singleShot(0, &window, [&] { served = true; });
    dialogs.answers.push_back({image});
    op.messages.clear();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("LoadBinBtn")), Qt::LeftButton);
    for (const std::string& text : op.Texts()) {
        std::cout << "load message " << OneLine(text) << "\n";
        done = done && text != "Устройство недоступно";
    }
    std::cout << "served while waiting " << (served ? "yes" : "no") << "\n";
    return done ? 0 : 1;
}
