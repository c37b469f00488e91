/*
 * Looks up one embedded sound and takes its presence as the answer for all.
 */
#include "resources/sounds.h"

#include <QFile>

bool SoundResourcesPresent() {
    return QFile::exists(SoundResourcePath(QStringLiteral("ALARMSOUND")));
}
