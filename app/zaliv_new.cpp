/*
 * Builds the main window, connects its controls to handlers and keeps grid, labels, buttons and
 * previews in step with the voice table. The constructor makes the controls, picks operator and
 * dialogs, wires the signals and then runs FormCreate, each step relying on the earlier ones.
 * Button, grid and list handlers run inside RunHandler, which turns an exception into a message.
 * The current row belongs to the table: a choice in the grid is written there, and the table's
 * observer brings it back to the grid and the preview. RefreshVoiceTable redraws everything that
 * depends on the table's contents.
 */
#include "app/zaliv_new.h"

#include <initializer_list>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "app/current_folder.h"
#include "app/drop_down_list.h"
#ifdef _WIN32
#include "app/file_version_win.h"
#endif
#include "app/voice_grid.h"
#include "app/window_operator.h"
#include "app/zaliv_inf.h"
#include "device/temp_directory.h"
#include "voices/handed_files.h"
#include "voices/volume.h"

// These values belong to the process, not to one window: FormCreate sets them back to their
// defaults, so a newly made window starts afresh.
std::uint32_t CardCapacity = DefaultCardCapacity;
std::uint32_t MaxVolume = DefaultMaxVolume;
std::uint32_t VoiceLimit = VoiceLimitOf(DeviceModel::Model5M);
std::int32_t TechMode = 0;
std::int32_t DebugMode = 0;
QString TempDirectory;
// A request, not an action: Esc or a close of the window during cancellable work sets it, and the
// work has to look at it, as ODCanClose does between files.
bool CancelRequested = false;
// While set, the grid's bold type marks voices before the current row instead of the current row
// itself.
bool BuildInProgress = false;

namespace {

constexpr int ClientWidth = 801;
constexpr int ClientDesignHeight = 823;  // the debug strip lies below what the normal height shows
constexpr int WindowHeight = 704;        // title bar and frame included
// With a title bar and frame of 30 pixels this leaves a client height of 844, enough for the debug
// strip, whose lowest box ends at 680 + 128 = 808.
constexpr int DebugWindowHeight = 874;
constexpr QPoint WindowPlace(220, 99);
constexpr int EscKey = 27;
constexpr int CellFontPixels = 12;  // Arial 9 points at 96 dots per inch
constexpr int WindowFontPixels = 11;
constexpr int LabelFontPixels = 13;

// Widths of the shown columns after every refresh; column 1 is hidden, the rest never shown.
constexpr std::pair<int, int> ColumnWidths[] = {
    {ColNumber, 25}, {ColFileName, 270}, {ColSeconds, 75}, {ColSize, 75}, {ColType, 85}};
constexpr int AlwaysHiddenColumns[] = {ColPath, 7, 8, ColCoding, 10, 11, 12, ColDataLength, ColFlag};

// The size is given in pixels, not points, so the text keeps fitting the fixed control positions
// at other font resolutions.
QFont ArialPixels(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Names and places a widget in its parent's coordinates and returns it with its own type, so that
// making and storing it fit in one assignment.
template <class W>
W* Place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// A label that sizes itself to its text.
QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Works on a copy of the label's palette, so its other colours stay. No layout manages these
// labels, so the size must follow the text here, or a longer text would be cut off.
void SetLabelText(QLabel* label, const QString& text, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setText(text);
    label->adjustSize();
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text,
                        const char* hint) {
    auto* b = Place(new QPushButton(QString::fromUtf8(text), parent), name, x, y, w, h);
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(true);  // Enter clicks the button that has the focus
    return b;
}

QLabel* MakePictureBox(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* box = Place(new QLabel(parent), name, x, y, w, h);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return box;
}

}  // namespace

TFmain::TFmain(Operator* op, Dialogs* dialogs, QWidget* parent, DiskAccess* disks)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Fmain"));
    // Comes before the operator is made, because WindowOperator copies the pointers to the labels
    // and the progress bar.
    CreateControls();
    ownOperator_ = std::make_unique<WindowOperator>(this, StaticT1, StaticT2, progressb1);
    ownDialogs_ = std::make_unique<QtDialogs>(this);
    // An operator or dialogs passed in replace the window's own; they are not owned and must
    // outlive the window.
    op_ = op ? op : ownOperator_.get();
    dialogs_ = dialogs ? dialogs : ownDialogs_.get();
    ChooseDisks(disks);
    // Wired after the controls have their first state, so checking RadioButtonM5M in
    // CreateControls runs no handler.
    WireHandlers();
    qApp->installEventFilter(this);  // key preview: the window sees every key first
    // Needs op_ already set: a failure during start-up is shown through it instead of leaving the
    // constructor.
    RunHandler([this] { FormCreate(); });
    StartDeviceWatch();
}

TFmain::~TFmain() {
    // The observer captures this window and reaches into the grid, so it is taken off before the
    // controls are destroyed.
    voices.SetCurrentRowObserver({});
}

void TFmain::CreateControls() {
    setFont(ArialPixels(WindowFontPixels));
    // The button-face colour as the window's own, so that every control keeps its usual roles.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    move(WindowPlace);
    // A design size for placing the controls; FormCreate replaces the height through
    // SetWindowHeight.
    setFixedSize(ClientWidth, ClientDesignHeight);

    ImageList1.clear();
    for (int i = 0; i < 7; ++i) ImageList1.push_back(QPixmap(QStringLiteral(":/icons/toolbar%1.xpm").arg(i)));
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/icons/program.xpm"))));

    ToolBar1 = Place(new QFrame(this), "ToolBar1", 65, 13, 195, 33);
    ToolBar1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Holds a reference to the member pointer, so the loop below can fill B_add and its neighbours
    // from one table.
    struct ToolButtonSetup {
        QToolButton*& button;
        const char* name;
        int x;
        int picture;
        const char* hint;
    };
    // Gaps of 3 and 3 pixels, B_add, B_del, a 2-pixel gap, B_delall, a 35-pixel gap, B_play.
    const ToolButtonSetup tools[] = {
        {B_add, "B_add", 6, 0, "Добавить в таблицу"},
        {B_del, "B_del", 41, 1, "Удалить из таблицы"},
        {B_delall, "B_delall", 78, 2, "Очистить таблицу"},
        {B_play, "B_play", 148, 4, "Прослушивание вкл/выкл"},
    };
    for (const ToolButtonSetup& t : tools) {
        t.button = Place(new QToolButton(ToolBar1), t.name, t.x, 3, 35, 26);
        t.button->setIcon(QIcon(ImageList1[t.picture]));
        t.button->setIconSize(QSize(16, 16));
        t.button->setAutoRaise(true);
        t.button->setToolTip(QString::fromUtf8(t.hint));
        // A click on a toolbar button leaves the keyboard focus where it was, so the grid keeps
        // receiving keys.
        t.button->setFocusPolicy(Qt::NoFocus);
    }

    GetListBtn =
        MakeButton(this, "GetListBtn", 264, 12, 113, 25, "Добавить списком", "Добавить файлы из списка");
    SaveListBtn =
        MakeButton(this, "SaveListBtn", 400, 12, 113, 25, "Сохранить список", "Сохранить список файлов");

    sgrid = new VoiceGrid(
        [this](QPainter& p, int column, int row, const QRect& rect) { sgridDrawCell(p, column, row, rect); },
        this);
    Place(sgrid, "sgrid", 4, 53, GridWidth, GridHeight);
    sgrid->setFont(ArialPixels(WindowFontPixels));
    gridModel_ = new VoiceGridModel(voices, this);
    // Setting the model gives the view a new selection model, so WireHandlers may connect to that
    // one only after this line.
    sgrid->setModel(gridModel_);

    progressb1 = Place(new QProgressBar(this), "progressb1", 2, 662, 519, 12);
    progressb1->setRange(0, 100);
    progressb1->setTextVisible(false);

    StaticT1 = Place(new QLabel(this), "StaticT1", 156, 104, 189, 33);
    StaticT1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticT1->setAutoFillBackground(true);
    StaticT1->hide();
    StaticT2 = Place(new QLabel(QStringLiteral("Передача данных "), this), "StaticT2", 171, 112, 139, 20);
    // "MS Sans Serif" where the system has it (Windows); elsewhere Arial keeps the caption in its box.
    QFont statusFont(QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                         ? QStringLiteral("MS Sans Serif")
                         : QStringLiteral("Arial"));
    statusFont.setPixelSize(13);
    statusFont.setBold(true);
    StaticT2->setFont(statusFont);
    StaticT2->hide();

    Image2 = Place(new QLabel(this), "Image2", 672, 8, 129, 161);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setPixmap(QPixmap(QStringLiteral(":/icons/emblem.xpm"))
                          .scaled(Image2->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // This box and the next cover partly the same area, so RadioGroup1Click shows at most one of
    // them.
    oledscreen = MakePictureBox(this, "oledscreen", 568, 16, 80, 144);
    oledscreen56 = MakePictureBox(this, "oledscreen56", 536, 8, 136, 72);

    Label2 = MakeLabel(this, "Label2", 568, 184, QStringLiteral("Выбор устройства"), font());
    DevSelect = Place(new DropDownList(this), "DevSelect", 560, 203, 177, 22);
    DevSelect->setToolTip(QStringLiteral("Выбор устройства (карты памяти) для заливки"));
    DevSelect->setMaxVisibleItems(20);
    DevSelect->addItem(QStringLiteral("COM-порт"));
    // Adding the first entry to an empty list makes it current; -1 undoes that, and no device
    // counts as chosen until one is picked.
    DevSelect->setCurrentIndex(-1);

    RadioGroup1 = Place(new QGroupBox(QStringLiteral(" Модель "), this), "RadioGroup1", 560, 240, 129, 89);
    RadioButtonM5M = Place(new QRadioButton(QStringLiteral("TOLM-5М/TOLM-45"), RadioGroup1), "RadioButtonM5M",
                           8, 16, 113, 17);
    RadioButtonM6 =
        Place(new QRadioButton(QStringLiteral("TOLM-6"), RadioGroup1), "RadioButtonM6", 8, 40, 81, 17);
    RadioButtonM56 =
        Place(new QRadioButton(QStringLiteral("TOLM-56"), RadioGroup1), "RadioButtonM56", 8, 64, 81, 17);
    RadioButtonM5M->setChecked(true);
    // The frame's caption sits on its top line, and the captions fit the buttons' design widths.
    RadioGroup1->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; }"
        "QRadioButton { spacing: 2px; } QRadioButton::indicator { width: 12px; height: 12px; }"));

    const QFont labelFont = ArialPixels(LabelFontPixels, true);
    Label1 = MakeLabel(this, "Label1", 581, 333, QStringLiteral("Общий объем"), labelFont);
    L_list2 = MakeLabel(this, "L_list2", 579, 349, QString(), labelFont);
    Label3 = MakeLabel(this, "Label3", 581, 374, QStringLiteral("Макс. объем"), labelFont);
    L_max2 = MakeLabel(this, "L_max2", 579, 390, QString(), labelFont);
    freelabel = MakeLabel(this, "freelabel", 581, 414, QString(), labelFont);
    L_free = MakeLabel(this, "L_free", 579, 430, QString(), labelFont);

    B_rec = MakeButton(this, "B_rec", 569, 449, 96, 32, "Записать", "Заливка по таблице");
    B_rec->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // The toolkit acts on a default button by itself only inside a dialog; in this plain window
    // keyPressEvent presses it.
    B_rec->setDefault(true);
    LoadBinBtn = MakeButton(this, "LoadBinBtn", 568, 504, 97, 33, "Залить образ", "Залить готовый BIX файл");
    SaveBinBtn = MakeButton(this, "SaveBinBtn", 568, 544, 97, 33, "Сохранить образ",
                            "Создать BIX-файл образа по таблице");
    Button2 = MakeButton(this, "Button2", 696, 360, 33, 25, "Button2", "");

    Image1 = MakePictureBox(this, "Image1", 8, 688, 64, 32);
    horoledscreen = MakePictureBox(this, "horoledscreen", 104, 696, 128, 64);
    bighoroledscreen = MakePictureBox(this, "bighoroledscreen", 272, 680, 256, 128);
    RealDevNames = Place(new DropDownList(this), "RealDevNames", 559, 715, 178, 22);
    RealDevNames->hide();

    for (QWidget* w : std::initializer_list<QWidget*>{progressb1, RadioGroup1, RealDevNames})
        w->setFocusPolicy(Qt::NoFocus);
    // Of the radio buttons only the selected one takes part; the arrow keys move between them.
    QWidget* const order[] = {sgrid,       DevSelect,      B_rec,   SaveBinBtn,    LoadBinBtn,    GetListBtn,
                              SaveListBtn, RadioButtonM5M, Button2, RadioButtonM6, RadioButtonM56};
    // Tab order is set pair by pair, each control linked to the next, so eleven controls take ten
    // calls in this sequence.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    sgrid->setFocus();

    // Each dialog starts in the folder last used with it (RememberedFolder), set as it is shown.
    OD.filter = QStringLiteral("*.tlm|*.tlm|Звукозаписи|*.wav;*.flac;*.ogg;*.opus;*.mp3");
    OD_bin.filter = QStringLiteral("*.bin; *.bie;*.bix|*.bin; *.bie;*.bix");
    OpenListDialog.filter = QStringLiteral("*.pls; *.txt|*.pls; *.txt|Все файлы|*.*");
    SaveBinDialog.filter = QStringLiteral("*.bie|*.bie");
    SaveBinDialog.defaultExtension = QStringLiteral("bie");
    SaveBinDialog.confirmOverwrite = true;
    SaveListDialog.title = QStringLiteral("Сохранение списка");
    SaveListDialog.filter = QStringLiteral("*.txt;*.pls|*.txt;*.pls");
    SaveListDialog.defaultExtension = QStringLiteral("txt");
}

void TFmain::WireHandlers() {
    const std::pair<QAbstractButton*, void (TFmain::*)()> clicks[] = {
        {B_add, &TFmain::B_addClick},           {B_del, &TFmain::B_delClick},
        {B_delall, &TFmain::B_delallClick},     {B_play, &TFmain::B_playClick},
        {GetListBtn, &TFmain::GetListBtnClick}, {SaveListBtn, &TFmain::SaveListBtnClick},
        {B_rec, &TFmain::B_recClick},           {SaveBinBtn, &TFmain::SaveBinBtnClick},
        {LoadBinBtn, &TFmain::B_binClick},      {Button2, &TFmain::Button2Click},
    };
    // The loop's handler is copied into the lambda by name, as the lambda outlives the loop.
    for (auto [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this,
                [this, handler = handler] { RunHandler([this, handler] { (this->*handler)(); }); });

    // A change of model toggles two buttons, one off and one on; acting on the one switched on
    // runs the handler once.
    for (QRadioButton* b : {RadioButtonM5M, RadioButtonM6, RadioButtonM56})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RunHandler([this] { RadioGroup1Click(); });
        });

    voices.SetCurrentRowObserver([this] { OnCurrentRowChanged(); });
    // This signal also comes when SyncGrid moves the selection; OnGridRowChosen tells the two
    // apart by syncingGrid_.
    connect(sgrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnGridRowChosen(current.row()); });
    sgrid->onClickCurrentRow = [this] { RunHandler([this] { sgridClick(); }); };
    // Taken once the drop is over, so that the file manager is not kept waiting through the messages.
    sgrid->onFilesDropped = [this](const QStringList& files) {
        QTimer::singleShot(0, this, [this, files] { RunHandler([this, files] { sgridDragDrop(files); }); });
    };
    sgrid->onKeyDown = [this](int key, Qt::KeyboardModifiers shift) {
        // Stays true if the handler throws, so after the error message the grid does not act on
        // the same key as well.
        bool handled = true;
        RunHandler([&] { handled = sgridKeyDown(key, shift); });
        return handled;
    };

    for (DropDownList* list : {DevSelect, RealDevNames})
        list->onDropDown = [this] { RunHandler([this] { DevSelectDropDown(); }); };
    DevSelect->onCloseUp = [this] { RunHandler([this] { DevSelectCloseUp(); }); };
}

// Runs a handler called from the toolkit's event loop, through which an exception must not travel.
// The message is shown after the catch blocks, when the exception is already finished with,
// because the box runs an event loop of its own. Text from what() is read as UTF-8.
void TFmain::RunHandler(const std::function<void()>& handler) {
    QString failure;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Непредвиденная ошибка");
    }
    op_->ShowMessage(failure.toStdString(), ApplicationTitle, MessageIcon::Error, MessageButtons::Ok);
}

// --- Start-up

void TFmain::FormCreate() {
    for (int c : AlwaysHiddenColumns) sgrid->setColumnHidden(c, true);

    CardCapacity = DefaultCardCapacity;
    MaxVolume = DefaultMaxVolume;
    VoiceLimit = VoiceLimitOf(DeviceModel::Model5M);
    TechMode = 0;
    DebugMode = 0;
    CancelRequested = false;
    BuildInProgress = false;

    UpdateControlStates();

    // A folder of the user's own, so that nobody sharing the temporary folder can choose what the
    // image overwrites.
    TempDirectory = QString::fromStdString(PrivateTempDirectory());

    // Looked up in the current folder. It is read after the modes were reset and before the
    // caption, the height and Button2, which depend on them.
    const InfFlags flags = ReadInfFile(QStringLiteral("zaliv.inf"));
    TechMode = flags.techMode;
    DebugMode = flags.debugMode;

    QString caption = QStringLiteral("Заливка звукоимитатора. Версия ") + ReadFileVersion();
    if (TechMode != 0) caption += QStringLiteral(" технологическая");
    setWindowTitle(caption);

    SetWindowHeight(DebugMode != 0 ? DebugWindowHeight : WindowHeight);
    Button2->setVisible(DebugMode != 0);

    // Comes before the refresh, so that the refresh enables B_rec and LoadBinBtn by the device the
    // scan has left selected.
    ScanDevices();
    BuildInProgress = false;
    RefreshVoiceTable();
}

QString TFmain::ReadFileVersion() {
#ifdef _WIN32
    return QString::fromLocal8Bit(ReadOwnFileVersion());
#else
    // No version resources here: the build compiles the version in.
    return QStringLiteral(ZALIV_VERSION_TEXT);
#endif
}

void TFmain::SetWindowHeight(int totalHeight) {
    // Kept because showing and moving the window apply the same total again once the frame can be
    // measured.
    totalHeight_ = totalHeight;
    // The height counts the title bar and the frame; they are known once the window is on screen.
    const int frame = isVisible() ? std::max(0, frameGeometry().height() - geometry().height()) : 0;
    // A total of 704 with a frame of 30 gives a client height of 674, just where the progress bar
    // ends (662 + 12). Before the window is shown the frame counts as 0 and the client gets the
    // full total.
    setFixedSize(ClientWidth, totalHeight - frame);
}

// The window manager tells the frame's size only after the window appears; the client height
// follows it, so that the total height stays as set.
void TFmain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { SetWindowHeight(totalHeight_); });
}

void TFmain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The frame may become known together with a move. With an unchanged frame this sets the same
    // size again, so it does not start a chain of events.
    if (isVisible()) SetWindowHeight(totalHeight_);
}

// Two facts decide: whether the table has voices and whether a device is selected. Writing the
// table needs both, a ready image needs just the device, and saving or playing needs just the
// voices.
void TFmain::UpdateControlStates() {
    const bool hasVoices = !voices.IsEmpty();
    const bool deviceChosen = DevSelect->currentIndex() >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{sgrid, B_add, DevSelect, GetListBtn, RadioButtonM5M})
        w->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{B_play, SaveBinBtn, SaveListBtn, B_del, B_delall})
        w->setEnabled(hasVoices);
    B_rec->setEnabled(hasVoices && deviceChosen);
    LoadBinBtn->setEnabled(deviceChosen);
    // Empties the bar as well, so a call in the middle of some work makes its progress start again
    // from zero.
    progressb1->setValue(0);
}

DeviceModel TFmain::SelectedModel() const {
    if (RadioButtonM6->isChecked()) return DeviceModel::Model6;
    if (RadioButtonM56->isChecked()) return DeviceModel::Model56;
    // Also the answer when none of the buttons is checked.
    return DeviceModel::Model5M;
}

void TFmain::RadioGroup1Click() {
    // The three buttons exclude one another, so one of these blocks runs. RadioButtonM5M has no
    // preview box, and both are hidden for it.
    if (RadioButtonM5M->isChecked()) {
        oledscreen->hide();
        oledscreen56->hide();
    }
    if (RadioButtonM6->isChecked()) {
        oledscreen->show();
        oledscreen56->hide();
        RefreshPreview();
    }
    if (RadioButtonM56->isChecked()) {
        oledscreen->hide();
        oledscreen56->show();
        RefreshPreview();
    }
    RefreshVoiceTable();
}

void TFmain::FormKeyPress(int key) {
    if (key == EscKey) CancelRequested = true;
}

void TFmain::AEventsMessage(WindowMessage message) {
    if (message == WindowMessage::DeviceChange) ScanDevices();
}

// Installed on the application, so it sees the events of other windows too; the window test keeps
// Esc in a message box from counting as a cancel. The key is not consumed. A filter installed
// later runs earlier, so a BusyInputGuard decides first whether Esc gets here.
bool TFmain::eventFilter(QObject* watched, QEvent* event) {
    // A key travels up from the focused control to the window; seeing Esc again on the way only sets
    // the same flag again.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) FormKeyPress(EscKey);
    }
    return QWidget::eventFilter(watched, event);
}

void TFmain::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took for itself: B_rec is the window's default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is left out of the test, so Enter on the numeric keypad counts as plain
    // too.
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (enter && plain) {
        if (B_rec->isEnabled() && B_rec->isVisible()) B_rec->click();
        // Enter is used up even while B_rec is disabled.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- The voice table

void TFmain::RefreshVoiceTable() {
    // Brings the model's row count up to date before the columns are set, since a changed count
    // resets the view.
    SyncGrid();
    for (auto [column, width] : ColumnWidths) sgrid->setColumnWidth(column, width + GridLineWidth);
    sgrid->setColumnHidden(ColCode, true);
    UpdateControlStates();
    ::RefreshVoiceTable(voices);
    // The free function called above works on the table itself, so the grid is synchronised a
    // second time to show its result.
    SyncGrid();
    UpdateVolumeLabels();
    sgrid->resize(GridWidth, GridHeight);
}

void TFmain::UpdateVolumeLabels() {
    const VolumeLabels labels = MakeVolumeLabels(voices.DataVolume(), MaxVolume);
    const QColor textColor = labels.over ? QColor(Qt::red) : QColor(Qt::black);
    // Passing a label's present colour leaves it unchanged; the used and free amounts alone turn
    // red when the volume is exceeded.
    SetLabelText(L_max2, labels.maximum, L_max2->palette().color(QPalette::WindowText));
    SetLabelText(L_list2, labels.used, textColor);
    SetLabelText(freelabel, labels.freeTitle, freelabel->palette().color(QPalette::WindowText));
    SetLabelText(L_free, labels.free, textColor);
}

void TFmain::SyncGrid() {
    // Resetting the model and moving the selection both report row changes. Without this flag
    // OnGridRowChosen would write such passing rows back into the table and call the observer
    // again.
    syncingGrid_ = true;
    gridModel_->Sync();
    const int row = voices.CurrentRow();
    QItemSelectionModel* selection = sgrid->selectionModel();
    // Table row 3 is view row 2. A current row of 0, or one beyond the model's rows, clears the
    // selection instead of producing an invalid index.
    if (row >= 1 && row <= gridModel_->rowCount()) {
        const QModelIndex index = gridModel_->index(row - 1, ColNumber);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        sgrid->scrollTo(index);
    } else {
        selection->clear();
    }
    // Bold type depends on the current row and on BuildInProgress, neither of which is model data,
    // so the whole visible area is repainted.
    sgrid->viewport()->update();
    syncingGrid_ = false;
}

void TFmain::OnCurrentRowChanged() {
    // The grid moves first, then the preview follows. This runs whether the row was changed by the
    // grid or by code such as ODCanClose.
    SyncGrid();
    sgridClick();
}

void TFmain::OnGridRowChosen(int viewRow) {
    // A negative row means the view has no current row, which must not overwrite the table's.
    if (syncingGrid_ || viewRow < 0) return;
    // The table answers a changed row through its observer, which calls SyncGrid; the flag set
    // there ends the round trip.
    RunHandler([this, viewRow] { voices.SetCurrentRow(viewRow + 1); });
}

void TFmain::B_addClick() {
    StopPreview();
    OD.initialFolder = RememberedFolder(QStringLiteral("OD"));
    const QStringList files = dialogs_->OpenFiles(OD);
    if (files.isEmpty()) return;
    // The first file stands for the folder of the whole choice. The name "OD" must be the one used
    // for reading the folder above.
    RememberFolder(QStringLiteral("OD"), files.first());
    FollowChosenFile(files.first());
    ODCanClose(files);
}

void TFmain::ODCanClose(const QStringList& files) {
    for (const QString& chosen : files) {
        QString file = chosen;
        if (HandedFileKindOf(chosen) == HandedFileKind::Recording) {
            const std::optional<QString> voice = VoiceOfRecording(chosen);
            // A recording that yields no voice ends the run if the operator cancelled; otherwise
            // just this file is left out and the next one is tried.
            if (!voice && CancelRequested) break;
            if (!voice) continue;
            file = *voice;
        }
        // The callback lets the window show the table while the file is still being added.
        const int added = AddVoiceFile(voices, file, *op_, [this] { RefreshVoiceTable(); });
        // Makes the last row current, which brings a newly added voice into view and into the
        // preview.
        if (!voices.IsEmpty()) voices.SetCurrentRow(voices.VoiceRowCount());
        RefreshVoiceTable();
        // Unlike a failed recording, a file that adds nothing stops the run: if the second of four
        // files returns 0, the third and fourth are not tried.
        if (added == 0) break;
    }
}

// Reached by a change of the current row through the observer and by a click on the row that
// already was current, so such a click renews the preview too.
void TFmain::sgridClick() {
    PreviewFollowsCurrentRow();
    RefreshPreview();
}

void TFmain::sgridDrawCell(QPainter& painter, int column, int row, const QRect& rect) const {
    // During a build the current row serves as a progress mark: at 3, rows 1 and 2 are bold, while
    // outside a build row 3 alone is.
    const int current = voices.CurrentRow();
    // The current row shows in bold; while an image is built, the voices already processed do.
    const bool bold = row >= 1 && (BuildInProgress ? row < current : row == current);
    const QFont font = ArialPixels(CellFontPixels, bold);
    // A repaint may ask for a row the table no longer has before the grid is synchronised; it is
    // drawn blank.
    const QString text = row == 0                        ? VoiceHeaderRow()[std::size_t(column)]
                         : row <= voices.VoiceRowCount() ? voices.Cell(row, column)
                                                         : QString();
    painter.save();
    // Keeps a long file name from running into the next column.
    painter.setClipRect(rect);
    painter.fillRect(rect, sgrid->palette().color(row == 0 ? QPalette::Button : QPalette::Base));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const bool rightAligned = column == ColSeconds || column == ColSize;
    // Numbers end two pixels before the right edge: a cell at 300 of width 75 with a text 40 wide
    // starts it at 300 + 75 - 40 - 2 = 333.
    const int x = rightAligned ? rect.x() + rect.width() - metrics.horizontalAdvance(text) - 2 : rect.x() + 2;
    // The vertical position given to drawText is the baseline, so the ascent is added to the
    // two-pixel top margin.
    painter.drawText(x, rect.y() + 2 + metrics.ascent(), text);
    painter.restore();
}
