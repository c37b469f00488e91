// Times one WriteImageToCard of an image onto a disk, for write_bench.sh: the writer alone, without
// the command line's start-up and card scan. Answers every question with yes; prints the seconds of
// the copy (from its status to its flush), of the reading back (to its last piece) and of the whole
// call (the card's volumes, opening, locking and rereading included), on one line.
//
//   zaliv_write_bench IMAGE DEVICE-NODE        (Linux; the node of a loop device or a card)
//   zaliv_write_bench IMAGE --disks FOLDER     (disk 1 of a folder of disk files)

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "device/file_disk_access.h"
#include "device/linux_disk_access.h"
#include "device/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

class YesOperator : public Operator {
  public:
    Answer ShowMessage(const std::string& text, const std::string&, MessageIcon,
                       MessageButtons buttons) override {
        if (text == TextDone) verified = Clock::now();
        last = text;
        return buttons == MessageButtons::YesNo ? Answer::Yes : Answer::Ok;
    }
    // The copy begins with its status, the reading back where the copy, its flush included, ends;
    // the reading back ends with its bar full.
    void ShowStatus(const std::string& text) override {
        if (text == TextWritingStatus) copying = Clock::now();
        if (text == TextVerifyingStatus) copied = Clock::now();
        verifying = text == TextVerifyingStatus;
    }
    void HideStatus() override {}
    void SetProgressMax(std::uint32_t maximum) override { maximum_ = maximum; }
    void SetProgress(std::uint32_t position) override {
        if (verifying && position == maximum_) verified = Clock::now();
    }
    std::string last;
    Clock::time_point copying, copied, verified;
    bool verifying = false;
    std::uint32_t maximum_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IMAGE DEVICE-NODE | IMAGE --disks FOLDER\n", argv[0]);
        return 2;
    }
    const std::string image = argv[1];
    std::unique_ptr<DiskAccess> disks;
    std::string path;
    if (std::string(argv[2]) == "--disks" && argc > 3) {
        disks = std::make_unique<FileDiskAccess>(LoadFileDisks(argv[3]));
        path = disks->DiskPath(1);
    } else {
        struct stat st {};
        if (::stat(argv[2], &st) != 0 || !S_ISBLK(st.st_mode)) {
            std::fprintf(stderr, "%s is no block device\n", argv[2]);
            return 2;
        }
        LinuxRoots roots;
        roots.loopDevicesAreCards = true;
        disks = std::make_unique<LinuxDiskAccess>(roots);
        path = disks->PathOfDiskName(argv[2]).value_or("");
        if (path == argv[2] || path.empty()) return 2;  // a partition, or a disk without a sequence number
    }
    YesOperator op;
    const auto start = Clock::now();
    const WriteOutcome outcome = WriteImageToCard(*disks, path, image, op);
    if (outcome != WriteOutcome::Done) {
        std::fprintf(stderr, "not written: %s\n", op.last.c_str());
        return 1;
    }
    const std::chrono::duration<double> copy = op.copied - op.copying, verify = op.verified - op.copied,
                                        whole = Clock::now() - start;
    std::printf("%.6f %.6f %.6f\n", copy.count(), verify.count(), whole.count());
    return 0;
}
