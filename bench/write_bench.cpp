// Times one WriteImageToCard of an image onto a disk, for write_bench.sh: the writer alone, without
// the command line's start-up and card scan. Answers every question with yes; prints the seconds of
// the copy (flush included) and of the reading back, on one line.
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
    // The reading back begins where the copy, its flush included, ends.
    void ShowStatus(const std::string& text) override {
        if (text == TextVerifyingStatus) copied = Clock::now();
    }
    void HideStatus() override {}
    void SetProgressMax(std::uint32_t) override {}
    void SetProgress(std::uint32_t) override {}
    std::string last;
    Clock::time_point copied, verified;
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
    const std::chrono::duration<double> copy = op.copied - start, verify = op.verified - op.copied;
    std::printf("%.6f %.6f\n", copy.count(), verify.count());
    return 0;
}
