#pragma once
// Helpers of the image tests: a table made from sound files, and the bytes of a built image.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "support/scripted_operator.h"
#include "support/sound_fixture.h"
#include "voices/voice_table.h"

inline VoiceTable TableOf(const QStringList& paths) {
    VoiceTable table;
    ScriptedOperator op;
    for (const QString& path : paths) AddVoiceFile(table, path, op, [&] { RefreshVoiceTable(table); });
    RefreshVoiceTable(table);
    return table;
}

// Sectors first .. first + count - 1 of an image.
inline QByteArray Sectors(const QByteArray& image, int first, int count = 1) {
    return image.mid(qsizetype(first) * 512, qsizetype(count) * 512);
}

inline QByteArray Filled(int size, char byte) {
    return QByteArray(size, byte);
}

// Literal bytes written as hex, padded with zero to size.
inline QByteArray HexPadded(const char* hex, int size) {
    QByteArray b = QByteArray::fromHex(hex);
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}
