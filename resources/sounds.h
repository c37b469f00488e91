#pragma once
// The built-in sounds, embedded whole as .tlm files.

#include <QString>

// The resource path of a built-in sound by its name ("ALARMSOUND" or "TIMERSOUND").
inline QString SoundResourcePath(const QString& name) {
    return QStringLiteral(":/sounds/") + name;
}

// Whether the sound resources are linked in; referencing it keeps them in a static link.
bool SoundResourcesPresent();
