// Times one WriteImageToCard of an image onto a disk, for write_bench.sh: the writer alone, without
// the command line's start-up and card scan. Answers every question with yes; prints the seconds.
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

class YesOperator : public Operator {
  public:
    Answer ShowMessage(const std::string& text, const std::string&, MessageIcon,
                       MessageButtons buttons) override {
        last = text;
        return buttons == MessageButtons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void ShowStatus(const std::string&) override {}
    void HideStatus() override {}
    void SetProgressMax(std::uint32_t) override {}
    void SetProgress(std::uint32_t) override {}
    std::string last;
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
    const auto start = std::chrono::steady_clock::now();
    const WriteOutcome outcome = WriteImageToCard(*disks, path, image, op);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (outcome != WriteOutcome::Done) {
        std::fprintf(stderr, "not written: %s\n", op.last.c_str());
        return 1;
    }
    std::printf("%.6f\n", took.count());
    return 0;
}
