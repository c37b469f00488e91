// ReadListEntry over a whole list, and the reading of a list file as "Добавить списком" does it.

#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "fuzz_support.h"
#include "voices/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer list(&bytes);
    list.open(QIODevice::ReadOnly);
    qsizetype entries = 0;
    while (const auto entry = ReadListEntry(list)) {
        // An entry is never empty, never longer than a piece, starts above the blank and holds no
        // control byte.
        FUZZ_CHECK(!entry->isEmpty() && entry->size() <= ListPieceSize);
        FUZZ_CHECK(static_cast<unsigned char>(entry->front()) > 32);
        for (const char c : *entry) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
        const QString text = DecodeListEntry(*entry);
        // Only a lone UTF-8 mark decodes to nothing (the decoder drops a leading mark).
        FUZZ_CHECK(!text.isEmpty() || *entry == "\xEF\xBB\xBF");
        (void)ResolveListEntry(text, QStringLiteral("/списки"));
        ++entries;
    }
    // Every entry costs at least one byte of the list.
    FUZZ_CHECK(entries <= qsizetype(size));

    const QString path = WriteFuzzFile("list.txt", data, size);
    const auto read = ReadVoiceList(path, QString());
    FUZZ_CHECK(read.has_value());
    // The file road skips a UTF-8 mark first; without one it sees the same entries.
    if (!bytes.startsWith("\xEF\xBB\xBF")) FUZZ_CHECK(read->size() == entries);
    return 0;
}
