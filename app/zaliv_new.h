#pragma once
// The main window Fmain: its controls, start-up, the enabling rules, the model choice, the voice grid,
// and the wiring of every control to its handler. The handlers that belong to the card, the image, the
// lists, the player and the screen preview are members too, but each lives in that part's own file.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/dialogs.h"
#include "common/model.h"
#include "common/operator.h"
#include "device/device_monitor.h"
#include "device/discovery.h"
#include "display/preview.h"
#include "voices/voice_table.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class DropDownList;
class QSocketNotifier;
class QTimer;
class SoundOutput;
struct PreviewState;
class VoiceGrid;
class VoiceGridModel;

// Module-wide values, read and written on the window's thread only. FormCreate gives them their start
// values; the core takes what it needs as arguments.
extern std::uint32_t CardCapacity;  // sectors of the chosen card
extern std::uint32_t MaxVolume;     // usable bytes of the chosen card
extern std::uint32_t VoiceLimit;    // voice limit of the model, as the last limit check found it
extern std::int32_t TechMode;       // from zaliv.inf; non-zero is on
extern std::int32_t DebugMode;      // from zaliv.inf; non-zero is on
extern QString TempDirectory;       // the user's private temporary folder, with its trailing separator
extern bool CancelRequested;        // set by Esc, cleared and read by the image builder
extern bool BuildInProgress;        // set while an image is built; changes how the grid draws

// The title of the program, and of the error box that shows a failure no handler dealt with.
inline constexpr const char* ApplicationTitle = "Заливка звукоимитатора";

// The messages the window takes from the system's queue that matter to it.
enum class WindowMessage { DeviceChange, Other };

class TFmain : public QWidget {
  public:
    // The operator and the dialogs default to the window's own; tests pass scripted fakes. The disks
    // default to the machine's (or the disk files of ZALIV_DISK_FOLDER); tests pass file-backed ones.
    explicit TFmain(Operator* op = nullptr, Dialogs* dialogs = nullptr, QWidget* parent = nullptr,
                    DiskAccess* disks = nullptr);
    ~TFmain() override;

    // --- Start-up, configuration, enabling, model choice
    void FormCreate();
    static QString ReadFileVersion();
    void UpdateControlStates();
    void RadioGroup1Click();
    void FormKeyPress(int key);
    void AEventsMessage(WindowMessage message);
    DeviceModel SelectedModel() const;  // read from the radio buttons each time

    // --- The voice table
    void RefreshVoiceTable();
    void UpdateVolumeLabels();
    void B_addClick();
    void ODCanClose(const QStringList& files);
    // A recording converted into a voice beside it (or in the user's folder), with the progress bar
    // and Esc to cancel: the .tlm to add, or nothing when refused, declined or cancelled.
    std::optional<QString> VoiceOfRecording(const QString& recording);
    void sgridClick();
    void sgridDrawCell(QPainter& painter, int column, int row, const QRect& rect) const;

    // --- Row editing and list files
    void B_delClick();
    void B_delallClick();
    void GetListBtnClick();
    void SaveListBtnClick();
    // Returns true when the key was handled and must not reach the grid.
    bool sgridKeyDown(int key, Qt::KeyboardModifiers shift);
    // Files handed to the window (its command line, a drop onto the table): sound files and lists are
    // added in their order as "+" and "Добавить списком" add them; a card image is offered for
    // "Залить образ".
    void TakeHandedFiles(const QStringList& files);
    void sgridDragDrop(const QStringList& files);

    // --- Voice preview player
    void B_playClick();
    void StopPreview();
    bool PreviewPlaying() const;
    void StartPreview(const QString& path);
    // The player step of sgridClick: a playing preview follows the new current row.
    void PreviewFollowsCurrentRow();
    // Tests play through an output of their own; otherwise the system's is made at the first preview.
    // Only while stopped; the output must outlive the window.
    void UseSoundOutput(SoundOutput& output);

    // --- Screen preview
    PreviewScreens previewScreens;  // what the preview boxes show; drawn on, then shown
    void RefreshPreview();
    void Button2Click();

    // --- Cards
    void DevSelectDropDown();
    void DevSelectCloseUp();
    void ScanDevices();
    // The light periodic check where no device events arrive: rescans only when the cards differ.
    void PollDevices();
    // Rebuilds the list on the system's device events from now on; false where there are none. The
    // window does this itself for the disks it chose; for disks handed to it, the creator decides.
    bool WatchDeviceEvents();
    // The device path of the selected entry, as the writer takes it: RealDevNames set to the position
    // of DevSelect and read there. Empty when nothing is selected.
    std::string SelectedDevicePath();
    DiskAccess& Disks() { return *disks_; }
    const PhysicalDeviceList& Devices() const { return devices_; }

    // --- Images: build, save, write
    void B_recClick();
    void SaveBinBtnClick();
    void B_binClick();
    // The writing half of "Залить образ": checks the file's first bytes and writes it to the card.
    void WriteReadyImage(const QString& file);
    bool OfferImage(const QString& file);

    // Runs a handler at the event boundary: a failure that escapes it is shown in the program's error
    // box and the window stays usable.
    void RunHandler(const std::function<void()>& handler);

    Operator& Op() { return *op_; }
    Dialogs& Dlg() { return *dialogs_; }

    // --- State
    VoiceTable voices;  // the rows of sgrid; row 0 is its header row

    // --- Controls
    QFrame* ToolBar1;
    QToolButton* B_add;
    QToolButton* B_del;
    QToolButton* B_delall;
    QToolButton* B_play;
    QPushButton* GetListBtn;
    QPushButton* SaveListBtn;
    VoiceGrid* sgrid;
    QProgressBar* progressb1;
    QLabel* StaticT1;
    QLabel* StaticT2;
    QLabel* Image2;
    QLabel* oledscreen;
    QLabel* oledscreen56;
    QLabel* Label2;
    DropDownList* DevSelect;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioButtonM5M;
    QRadioButton* RadioButtonM6;
    QRadioButton* RadioButtonM56;
    QLabel* Label1;
    QLabel* L_list2;
    QLabel* Label3;
    QLabel* L_max2;
    QLabel* freelabel;
    QLabel* L_free;
    QPushButton* B_rec;
    QPushButton* LoadBinBtn;
    QPushButton* SaveBinBtn;
    QPushButton* Button2;
    QLabel* Image1;
    QLabel* horoledscreen;
    QLabel* bighoroledscreen;
    DropDownList* RealDevNames;

    // The tool bar's pictures: 0 plus, 1 minus, 2 equals, 3 left arrow head, 4 play, 5 square,
    // 6 right arrow head.
    QList<QPixmap> ImageList1;

    // The file dialogs, as each command shows them.
    FileDialogOptions OD;              // sound files to add
    FileDialogOptions OD_bin;          // a ready image to write
    FileDialogOptions OpenListDialog;  // a voice list to add
    FileDialogOptions SaveBinDialog;   // where to save an image
    FileDialogOptions SaveListDialog;  // where to save a voice list

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void CreateControls();
    void WireHandlers();
    void SetWindowHeight(int totalHeight);
    // Brings the grid's rows and current index in line with voices; the one place they meet.
    void SyncGrid();
    void OnCurrentRowChanged();
    void OnGridRowChosen(int viewRow);

    // Cards (zaliv_new_devices.cpp).
    void ChooseDisks(DiskAccess* disks);
    void StartDeviceWatch();
    void StartDevicePoll();
    void ShowDeviceList();
    void TakeDeviceSelection();

    std::unique_ptr<Operator> ownOperator_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Operator* op_;
    Dialogs* dialogs_;
    VoiceGridModel* gridModel_;
    bool syncingGrid_ = false;
    int totalHeight_ = 0;

    std::unique_ptr<DiskAccess> ownDisks_;
    DiskAccess* disks_ = nullptr;
    bool pollDevices_ = false;    // disks that raise no device events: check them now and then
    PhysicalDeviceList devices_;  // what DevSelect and RealDevNames show
    std::unique_ptr<DeviceMonitor> deviceMonitor_;
    QSocketNotifier* deviceNotifier_ = nullptr;
    QTimer* devicePoll_ = nullptr;
    std::shared_ptr<PreviewState> preview_;  // the preview player and its output, made on first use
};
