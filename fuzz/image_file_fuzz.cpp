// "Залить образ": any bytes as the chosen image file, tested by CheckImageFile and, when it passes,
// written to a small file-backed card.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/file_disk_access.h"
#include "device/writer.h"
#include "fuzz_support.h"

namespace {

constexpr std::uint32_t CardSectors = 4;  // images past 2048 bytes meet the refusal at the card's end
constexpr std::uint8_t CardFill = 0xEE;

std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image = WriteFuzzFile("image.bix", data, size).toStdString();
    const std::uint32_t sectors = CheckImageFile(image);
    const bool valid = size >= 4 && std::memcmp(data, "TOLM", 4) == 0;
    FUZZ_CHECK(sectors == (valid ? (size + 511) / 512 : 0));
    if (!valid) return 0;

    const std::vector<std::uint8_t> blank(CardSectors * 512, CardFill);
    const std::string cardPath = WriteFuzzFile("card.img", blank.data(), blank.size()).toStdString();
    FileDiskAccess disks({{.number = 1, .imagePath = cardPath, .geometry = CardGeometry(CardSectors)}});
    GoOnOperator op;
    const WriteOutcome outcome = WriteImageToCard(disks, disks.DiskPath(1), image, op);
    FUZZ_CHECK(disks.OpenDisks() == 0);

    // Whole pieces before the first refused one are on the card; nothing else is touched.
    const std::vector<std::uint8_t> card = Load(cardPath);
    FUZZ_CHECK(card.size() == blank.size());
    const std::size_t written = outcome == WriteOutcome::Done ? size : 0;
    FUZZ_CHECK(outcome == WriteOutcome::Done || outcome == WriteOutcome::Failed);
    FUZZ_CHECK((outcome == WriteOutcome::Done) == (size <= card.size()));
    FUZZ_CHECK(std::memcmp(card.data(), data, written) == 0);
    for (std::size_t k = written; k < card.size(); ++k) FUZZ_CHECK(card[k] == CardFill);
    return 0;
}
