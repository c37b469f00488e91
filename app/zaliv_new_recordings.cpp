// Recordings taken into the table: each becomes a voice of the same name, and that voice is added.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/busy_input_guard.h"
#include "app/zaliv_new.h"
#include "encoder/voice_from_recording.h"

std::optional<QString> TFmain::VoiceOfRecording(const QString& recording) {
    CancelRequested = false;
    std::optional<std::string> voice;
    {
        const BusyInputGuard guard(*this);
        Op().ShowStatus(QStringLiteral("Преобразование звукозаписи %1...")
                            .arg(QFileInfo(recording).fileName())
                            .toStdString());
        voice = VoiceFromRecording(QFile::encodeName(recording).toStdString(), Op(), [] {
            QCoreApplication::processEvents();  // Esc reaches the key preview here
            return !CancelRequested;
        });
        Op().HideStatus();
    }
    UpdateControlStates();
    if (!voice) return std::nullopt;
    return QFile::decodeName(QByteArray::fromStdString(*voice));
}
