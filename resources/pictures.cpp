#include "resources/pictures.h"

#include <QFile>

bool PictureResourcesPresent() {
    return QFile::exists(QStringLiteral(":/pictures/LABEL0.pbm"));
}
