// zaliv: the window of the voice-bank loader. Files named on the command line (sound files, lists)
// are added to the table in their order, as if dropped onto it.

#include <QApplication>
#include <QTimer>

#include "app/application.h"
#include "app/zaliv_new.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    TFmain Fmain;
    Fmain.show();
    // Once the window is up, so that the messages about the files have it as their owner.
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (!files.isEmpty())
        QTimer::singleShot(0, &Fmain,
                           [&Fmain, files] { Fmain.RunHandler([&] { Fmain.TakeHandedFiles(files); }); });
    return app.exec();
}
