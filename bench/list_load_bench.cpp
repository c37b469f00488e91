// "Добавить списком" in the window with lists of 10,000 and 20,000 distinct sound files, off screen:
// the time from the click to the last row shown, and how often the grid was painted on the way (the
// operator sees it fill). Exits 1 when the 10,000-line list takes 2 s or more, or is not painted
// while it loads.
//
// list_load_bench [WORK_FOLDER]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "device/file_disk_access.h"
#include "support/scripted_operator.h"

namespace {

constexpr double TargetSeconds = 2.0;
constexpr int TargetLines = 10000;

class ListDialog : public Dialogs {
  public:
    QString list;
    QStringList OpenFiles(const FileDialogOptions&) override { return {}; }
    QString OpenFile(const FileDialogOptions&) override { return list; }
    QString SaveFile(const FileDialogOptions&) override { return {}; }
};

// A list of lines names of distinct 512-byte sound files in folder.
std::string MakeList(const std::filesystem::path& folder, int lines) {
    std::filesystem::create_directories(folder);
    std::ofstream list(folder / "bank.txt", std::ios::binary);
    for (int i = 1; i <= lines; ++i) {
        const std::string name = "voice" + std::to_string(i) + ".tlm";
        char header[512] = {'T', 'O', 'L', 'M'};
        std::ofstream(folder / name, std::ios::binary).write(header, sizeof header);
        list << name << "\r\n";
    }
    return (folder / "bank.txt").string();
}

// The row counts the grid showed each time it was painted.
struct PaintCounter : QObject {
    const QAbstractItemModel* model = nullptr;
    std::vector<int> rows;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rows.push_back(model->rowCount());
        return false;
    }
};

struct Load {
    double seconds;
    std::vector<int> paintedRows;
};

Load LoadList(const std::string& list) {
    ScriptedOperator op;
    ListDialog dialogs;
    dialogs.list = QString::fromStdString(list);
    FileDiskAccess disks{{}};
    TFmain window(&op, &dialogs, nullptr, &disks);
    window.show();
    QCoreApplication::processEvents();
    PaintCounter painted;
    painted.model = window.sgrid->model();
    window.sgrid->viewport()->installEventFilter(&painted);
    const auto start = std::chrono::steady_clock::now();
    window.GetListBtn->click();
    QCoreApplication::processEvents();  // the last paint
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    window.sgrid->viewport()->removeEventFilter(&painted);
    if (!op.messages.empty() || window.voices.VoiceRowCount() == 0) {
        std::fprintf(stderr, "the list did not load: %s\n",
                     op.messages.empty() ? "" : op.messages[0].text.c_str());
        std::exit(2);
    }
    return {elapsed.count(), painted.rows};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    namespace fs = std::filesystem;
    const fs::path work = argc > 1
                              ? fs::path(argv[1])
                              : fs::temp_directory_path() / ("zaliv-bench-" + std::to_string(::getpid()));
    bool met = true;
    for (const int lines : {TargetLines, 2 * TargetLines}) {
        const Load load = LoadList(MakeList(work / std::to_string(lines), lines));
        std::string shown;
        for (const int rows : load.paintedRows) shown += ' ' + std::to_string(rows);
        std::printf("%5d lines: %.2f s, painted %zu times, showing rows:%s\n", lines, load.seconds,
                    load.paintedRows.size(), shown.c_str());
        const bool filled = load.paintedRows.size() >= 2 && load.paintedRows.front() < lines;
        if (lines == TargetLines) met = load.seconds < TargetSeconds && filled;
    }
    fs::remove_all(work);
    std::printf("%d lines in under %.0f s: %s\n", TargetLines, TargetSeconds,
                met ? "target met" : "TARGET MISSED");
    return met ? 0 : 1;
}
