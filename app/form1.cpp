/*
 * Builds the main window: every control is placed at a fixed position in twips, its buttons, check
 * boxes and hover tracking are wired, and Form_Load then runs the start-up as numbered steps
 * through a StepTrap, so a failing step reaches the error box under this window's routine name.
 * The window keeps its designed size unless the screen is smaller; then the controls move once
 * into a scroll area. The pointer state set through setMousePointer doubles as the busy flag: the
 * event filter swaps hand and default pointers on hover but never while the hourglass shows.
 * exportOptions overlays the panel's controls on the choices kept from the "All Options" dialog.
 * Closing ends the process at once, or only hides the window while workbook windows stay open.
 */
#include "app/form1.h"

#include "app/apptitle.h"
#include "app/dialogs.h"
#include "app/errorbox.h"
#include "app/form1exporthost.h"
#include "app/moreoptions.h"
#include "app/optiongroup.h"
#include "app/screenroom.h"
#include "app/workbookwindow.h"
#include "common/error.h"
#include "common/paths.h"
#include "common/steptrap.h"
#include "filelist/filelistview.h"
#include "office/document/document.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QShortcut>
#include <QTime>

#include <cstdlib>

namespace {

// Shared by trapFor and reportUnexpected, so that numbered and unnumbered failures name their
// place in the same form.
QString form1Location(const QString& routine) {
    return tabvance::locationText(QStringLiteral("Tabvance"), QStringLiteral("Form1"), routine);
}

// Each of the four values is rounded on its own by twips(); for example 120 twips become (240 +
// 15) / 30 = 8 pixels and 7800 become 520.
QRect twipsRect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

// The window's controls use Arial bold: 9 points, the push buttons 11.25.
QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    return font;
}

// A Windows cursor file: a 6-byte header (reserved 0, type 2, image count), then a 16-byte
// directory entry an image.
constexpr qint64 kCursorHeaderBytes = 6 + 16;

// The click point of a cursor file's first image (the one QPixmap loads): bytes 4-5 and 6-7 of
// its directory entry, little-endian. Any other image file has none: its top-left corner.
QPoint cursorHotSpot(const QByteArray& header) {
    // Each byte goes through unsigned char first, so that a byte of 0x80 or more does not
    // sign-extend and spoil the 16-bit value.
    const auto word = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(header[at])) |
               static_cast<int>(static_cast<unsigned char>(header[at + 1])) << 8;
    };
    // The size test comes first, so a short or empty header returns the origin before any byte is
    // read.
    if (header.size() < kCursorHeaderBytes || word(0) != 0 || word(2) != 2 || word(4) < 1)
        return {};
    // The directory entry starts at byte 6, so the hot spot's x is at byte 10 and its y at byte
    // 12.
    return {word(6 + 4), word(6 + 6)};
}

// With one seed per second, starts within the same second draw the same number.
double clockSeededDraw() {
    // Reseeded from the seconds since midnight, so the draw is one in a hundred per start.
    QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    return generator.generateDouble();
}

// Only empty members are replaced, so a test that sets one keeps it. dialogs gets no default and
// is dereferenced whenever a box is shown, so the caller must set it.
void fillDefaults(Form1Env& env) {
    if (!env.homePageDraw)
        env.homePageDraw = clockSeededDraw;
    if (!env.openUrl)
        env.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!env.endProcess)
        env.endProcess = [](int code) {
            // LibreOffice runs in process groups of its own, which the end of this one would
            // leave converting.
            tabvance::office::endConversionsForExit();
            // std::_Exit runs no destructors and no atexit handlers, which is why the conversions
            // are ended explicitly before it.
            std::_Exit(code);
        };
    if (!env.createWord)
        env.createWord = tabvance::defaultWordFactory();
}

} // namespace

// The order matters: defaults first, because later steps call through m_env; the controls before
// wireFileList, which needs ListView1; and fitInto last, because it moves the window's direct
// children, all of which must exist by then.
Form1::Form1(Form1Env env, QWidget* parent) : QWidget(parent), m_env(std::move(env)) {
    fillDefaults(m_env);
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // 8040 by 8115 twips come to 536 by 541 pixels.
    setFixedSize(twips(8040), twips(8115));
    setFont(arialBold(9));
    // The window's background is the desktop's: a forced white one left the light text of a
    // dark theme on white.
    setAutoFillBackground(true);
    // Without tracking, mouse moves arrive only while a button is held, and the event filter would
    // never see hovering over the window itself.
    setMouseTracking(true);
    buildControls();
    wireFileList();
    m_shortTitle = shortApplicationTitle(kProductTitle);
    fitInto(roomOnScreen());
}

// Once created, the scroll area is kept: a later call with enough room only sets the designed size
// again and stretches the scroll area over the whole window, while the controls stay inside it.
void Form1::fitInto(const QSize& room) {
    const QSize designed(twips(8040), twips(8115));
    if (room.width() >= designed.width() && room.height() >= designed.height()) {
        setFixedSize(designed);
        if (m_scroller)
            m_scroller->setGeometry(rect());
        return;
    }
    if (!m_scroller) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("Form1Controls"));
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const bool hidden = child->isHidden();
            const QRect place = child->geometry();
            // setParent hides a widget, so its geometry is saved before the move and its
            // visibility is restored after it.
            child->setParent(content);
            child->setGeometry(place);
            child->setVisible(!hidden);
        }
        content->setFixedSize(designed);
        m_scroller = new QScrollArea(this);
        m_scroller->setFrameShape(QFrame::NoFrame);
        m_scroller->setFocusPolicy(Qt::NoFocus);
        m_scroller->setWidget(content);
        // Whatever takes the focus (Tab, a mnemonic, a click) comes into view.
        connect(qApp, &QApplication::focusChanged, m_scroller, [this](QWidget*, QWidget* now) {
            if (now && m_scroller->widget()->isAncestorOf(now))
                m_scroller->ensureWidgetVisible(now);
        });
    }
    // A scroll bar takes room from the other direction.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // For example, with the designed 536 by 541, a room of 520 by 600 and a 17-pixel bar: the
    // width overflows, so the height grows to 558; bounded by the room, the window becomes 520 by
    // 558.
    QSize size = designed;
    if (designed.height() > room.height())
        size.rwidth() += bar;
    if (designed.width() > room.width())
        size.rheight() += bar;
    setFixedSize(size.boundedTo(room));
    m_scroller->setGeometry(rect());
}

void Form1::buildControls() {
    // The group boxes fill their backgrounds, so the Window colour that applySkin gives them
    // shows; push buttons get the larger font, while radio buttons take their box as parent and
    // inherit its font.
    auto frame = [this](QGroupBox*& box, const char* name, const QString& caption, QRect r) {
        box = new QGroupBox(caption, this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(r);
        box->setAutoFillBackground(true);
    };
    auto option = [](QRadioButton*& button, QGroupBox* box, const char* name, const QString& caption,
                     QRect r) {
        button = new QRadioButton(caption, box);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(r);
    };
    auto push = [this](QPushButton*& button, const char* name, const QString& caption, QRect r) {
        button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(r);
        button->setFont(arialBold(11.25));
    };

    frame(Frame3, "Frame3", QStringLiteral("Table Options"), twipsRect(120, 2790, 7800, 735));
    Check3 = new QCheckBox(QStringLiteral("Export Word &tables only"), Frame3);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check3->setGeometry(twipsRect(240, 300, 2895, 255));
    // The form layout has room beside the tables box, where the frame stood empty.
    Check4 = new QCheckBox(QStringLiteral("Export filled-in fo&rms as one list"), Frame3);
    Check4->setObjectName(QStringLiteral("Check4"));
    Check4->setGeometry(twipsRect(3360, 300, 4200, 255));

    frame(Frame2, "Frame2", QStringLiteral("Export Options"), twipsRect(120, 3600, 7800, 1095));
    option(Option6, Frame2, "Option6",
           QStringLiteral("Export files to &individual sheets and name sheets by file"),
           twipsRect(240, 650, 5775, 255));
    option(Option5, Frame2, "Option5", QStringLiteral("Export files to a si&ngle sheet"),
           twipsRect(240, 300, 5655, 255));

    // Right of the two options, where the frame stood empty.
    OptionsButton = new QPushButton(QStringLiteral("A&ll Options..."), Frame2);
    OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
    OptionsButton->setGeometry(twipsRect(6060, 300, 1620, 405));
    connect(OptionsButton, &QPushButton::clicked, this, &Form1::openMoreOptions);
    // This call only touches OptionsButton, so it can run as soon as that button exists.
    showMoreChoices();

    frame(Frame1, "Frame1", QStringLiteral("Output Options"), twipsRect(120, 4770, 7800, 2175));
    option(Option7, Frame1, "Option7",
           QStringLiteral("Create a new column in Excel for every ta&b in text file"),
           twipsRect(240, 1700, 5115, 255));
    option(Option1, Frame1, "Option1",
           QStringLiteral("&Do not create new columns in Excel by specific character"),
           twipsRect(240, 300, 5655, 255));
    option(Option2, Frame1, "Option2",
           QStringLiteral("Create a new column in Excel for every spac&e in text file"),
           twipsRect(240, 650, 5415, 255));
    option(Option3, Frame1, "Option3",
           QStringLiteral("Create a new column in Excel for every c&omma in text file"),
           twipsRect(240, 1000, 5415, 255));
    option(Option4, Frame1, "Option4",
           QStringLiteral("Create a new column in Excel for every &X in text file:"),
           twipsRect(240, 1350, 4755, 255));
    Text1 = new QLineEdit(QStringLiteral("Text1"), Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(5160, 1320, 1935, 330));
    // This lifts the QLineEdit default limit of 32767 characters, so the separator text may be of
    // any length.
    Text1->setMaxLength(std::numeric_limits<int>::max());

    ListView1 = new FileListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(120, 120, 7800, 1575));
    ListView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                         "Move | line to right and out of window to reveal full names."));
    ListView1->setAcceptDrops(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipsRect(120, 7590, 7800, 405));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setFormat(QStringLiteral("Progress Bar"));

    // Not one of the designed controls: it lies over the right end of the progress bar, and only
    // while a run works, so that nothing of the layout moves.
    StopButton = new QPushButton(QStringLiteral("Sto&p"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    // The left edge is 6660 twips, so the button's right edge meets the progress bar's at 7920.
    StopButton->setGeometry(twipsRect(120 + 7800 - 1260, 7590, 1260, 405));
    StopButton->setToolTip(
        QStringLiteral("Stop the export after the document in hand (Esc); what was exported so "
                       "far is kept"));
    StopButton->hide();
    connect(StopButton, &QPushButton::clicked, this, &Form1::stopExport);
    // The shortcut covers the whole window; stopExport does nothing unless a run is busy.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Form1::stopExport);

    push(PushButton1, "PushButton1", QStringLiteral("&Add Word File(s)"), twipsRect(120, 1800, 3840, 405));
    push(PushButton4, "PushButton4", QStringLiteral("Add All File(s) In &Folder"),
         twipsRect(4080, 1800, 3840, 405));
    push(PushButton2, "PushButton2", QStringLiteral("&Start Exporting"), twipsRect(120, 7070, 7800, 405));
    push(PushButton5, "PushButton5", QStringLiteral("&Clear List"), twipsRect(120, 2310, 3840, 405));
    push(PushButton6, "PushButton6", QStringLiteral("Load Sa&mple/Example Files"),
         twipsRect(4080, 2310, 3840, 405));

    // Starting choices: no splitting of text into columns, and every file exported to a single
    // sheet.
    Option1->setChecked(true);
    Option5->setChecked(true);
    makeOptionGroupOneTabStop(Frame1);
    makeOptionGroupOneTabStop(Frame2);

    // Tab order as the controls stand on the screen, top to bottom and left to right (the text
    // of "every X" right after its option); frames and the progress bar take no focus. The
    // controls added to the designed ones come after them, so the designed order stays whole.
    const QList<QWidget*> order{ListView1, PushButton1, PushButton4, PushButton5, PushButton6,   Check3,
                                Check4,    Option5,     Option6,     Option1,     Option2,       Option3,
                                Option4,   Text1,       Option7,     PushButton2, OptionsButton, StopButton};
    // Each call places a control right after the one before it, so the whole list becomes one
    // chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(Check3, &QCheckBox::clicked, this, &Form1::Check3_Click);
    connect(Check4, &QCheckBox::clicked, this, &Form1::Check4_Click);

    // Hover handlers: every control that has one reports its mouse moves here.
    const QList<QWidget*> hovered{
        Frame1,      Frame2,      Frame3,      Option1,     Option2,     Option3,
        Option4,     Option5,     Option6,     Option7,     Check3,      Check4,
        PushButton1, PushButton2, PushButton4, PushButton5, PushButton6, ListView1->viewport()};
    // For the file list it is the viewport that receives mouse events, since the list scrolls its
    // contents.
    for (QWidget* w : hovered) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // The window itself is filtered too, so a move over empty space brings back the default
    // pointer.
    installEventFilter(this);
}

void Form1::Form_Load() {
    tabvance::StepTrap trap = trapFor(QStringLiteral("Form_Load"));
    const QString folder = m_env.appFolder;
    const QString skin = folder + QStringLiteral("/x/o.cjs");
    const QString hand = folder + QStringLiteral("/HAND-M.CUR");

    // Each step's number is handed to the trap and goes with a failure to the error box. applySkin
    // throws when the file cannot be read, and that throw happens inside this step.
    trap.step(100, [&] {
        if (QFileInfo(skin).isFile())
            applySkin(skin);
    });
    bool handPresent = false;
    trap.step(104, [&] { handPresent = tabvance::PathExists(hand); });
    // If step 104 fails, handPresent stays false and the pointer is not loaded.
    if (handPresent)
        trap.step(106, [&] { loadHandPointer(hand); });
    trap.step(108, [&] { drawHomePage(); });
    recordSampleSnapshot(trap); // step 5: lines 108 and 124
    trap.step(126, [&] {
        setWindowTitle(kProductTitle);
        setWindowIcon(QIcon(QStringLiteral(":/tabvance/tabvance.png")));
        m_shortTitle = shortApplicationTitle(kProductTitle);
    });
    trap.step(128, [&] {
        ListView1->setColumnCount(1);
        ListView1->setHeaderLabels({QStringLiteral(" Word File(s)")});
    });
    // 7000 twips give a first column 466 pixels wide.
    trap.step(130, [&] { ListView1->header()->resizeSection(0, twips(7000)); });
    // This step comes last because the check can end the process.
    trap.step(132, [&] { CheckWordAvailable(); });
}

tabvance::ReportFailure Form1::errorBoxReport() {
    // The box is reached through m_env.dialogs when a failure is reported, not when the trap is
    // built.
    return [this](const tabvance::Failure& failure) {
        ReportApplicationError(*m_env.dialogs, failure.location, failure.description, failure.step);
    };
}

tabvance::StepTrap Form1::trapFor(const QString& routine) {
    return tabvance::StepTrap(form1Location(routine), errorBoxReport());
}

void Form1::reportUnexpected(const QString& routine, const QString& description) {
    // Step 0 stands for a handler that has no numbered steps.
    ReportApplicationError(*m_env.dialogs, form1Location(routine), description, 0);
}

void Form1::applySkin(const QString& skinPath) {
    QFile file(skinPath);
    if (!file.open(QIODevice::ReadOnly))
        throw tabvance::Error("The skin file " + skinPath.toStdString() +
                              " cannot be read: " + file.errorString().toStdString());
    const QString sheet = QString::fromUtf8(file.readAll());
    // The window and the controls that share its background take the button-face colour.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QList<QWidget*> skinned{this,    Frame1,  Frame2,  Frame3,  Check3,  Check4, Option1,
                                  Option2, Option3, Option4, Option5, Option6, Option7};
    for (QWidget* w : skinned) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, face);
        w->setPalette(p);
    }
    setStyleSheet(sheet);
}

void Form1::loadHandPointer(const QString& cursorPath) {
    QPixmap image;
    // Whether the file is readable is decided by QPixmap alone; the header is read only for the
    // hot spot, and if the file then fails to open, the hot spot stays at (0, 0).
    if (!image.load(cursorPath))
        throw tabvance::Error("The pointer file " + cursorPath.toStdString() + " is not a readable image");
    QFile file(cursorPath);
    QPoint hotSpot;
    if (file.open(QIODevice::ReadOnly))
        hotSpot = cursorHotSpot(file.read(kCursorHeaderBytes));
    // A damaged entry that points outside the image leaves the top-left corner.
    if (!image.rect().contains(hotSpot))
        hotSpot = {};
    m_handCursor = QCursor(image, hotSpot.x(), hotSpot.y());
    // This flag is set only after a successful load; without it, setMousePointer falls back to
    // Qt's pointing-hand shape.
    m_hasHandImage = true;
}

void Form1::drawHomePage() {
    // A draw in [0, 1) becomes a whole number from 1 to 100, and only 7 opens the home page; for
    // example 0.065 becomes 6.5, truncated to 6, plus one gives 7.
    const int draw = static_cast<int>(m_env.homePageDraw() * 100) + 1;
    if (draw == 7)
        m_env.openUrl(QUrl(QStringLiteral(TABVANCE_HOMEPAGE_URL)));
}

// m_pointer is stored before the cursor changes, so the event filter sees the hourglass at once.
void Form1::setMousePointer(tabvance::MousePointerState state) {
    m_pointer = state;
    switch (state) {
        case PointerHourglass:
            setCursor(Qt::WaitCursor);
            break;
        case PointerCustom:
            setCursor(m_hasHandImage ? m_handCursor : QCursor(Qt::PointingHandCursor));
            break;
        default:
            // unsetCursor lets the window show its parent's cursor or the platform default.
            unsetCursor();
            break;
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // A move that a child ignored reaches its parent too; only the control under the pointer acts.
    const auto propagated = [&] {
        const auto* move = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The event is already known to be a mouse move, and its position is in the watched
        // widget's coordinates; a child under that point means the move came up from that child.
        return widget && widget->childAt(move->position().toPoint()) != nullptr;
    };
    // The type test comes first, so the cast inside propagated is only made for mouse moves.
    if (event->type() == QEvent::MouseMove && m_pointer != PointerHourglass && !propagated()) {
        // Only the check boxes and the five push buttons get the hand pointer; the frames,
        // options, file list and window get the default. The pointer is set only when the wanted
        // one differs from the current one.
        const bool hand = watched == Check3 || watched == Check4 || watched == PushButton1 ||
                          watched == PushButton2 || watched == PushButton4 || watched == PushButton5 ||
                          watched == PushButton6;
        const tabvance::MousePointerState wanted = hand ? PointerCustom : PointerDefault;
        if (m_pointer != wanted)
            setMousePointer(wanted);
    }
    return QWidget::eventFilter(watched, event);
}

tabvance::ExportChoices Form1::exportOptions() const {
    // The panel's values overwrite those fields of the kept choices. For Option4 the text of Text1
    // is taken as it stands, even when it is empty.
    tabvance::ExportChoices options = m_moreChoices;
    options.tablesOnly = Check3->isChecked();
    options.form = Check4->isChecked();
    options.singleSheet = Option5->isChecked();
    options.perFile = Option6->isChecked();
    if (Option2->isChecked()) {
        options.split = true;
        options.splitText = QStringLiteral(" ");
    } else if (Option3->isChecked()) {
        options.split = true;
        options.splitText = QStringLiteral(",");
    } else if (Option4->isChecked()) {
        options.split = true;
        options.splitText = Text1->text();
    } else if (Option7->isChecked()) {
        options.split = true;
        options.splitText = QStringLiteral("\t");
    }
    return tabvance::applicableChoices(options);
}

MoreOptionsDialog* Form1::moreOptionsDialog() const { return m_moreOptions; }

void Form1::openMoreOptions() {
    // Only one dialog exists at a time: the QPointer becomes null once WA_DeleteOnClose has
    // deleted a closed dialog, so the next call builds a new one.
    if (m_moreOptions) {
        m_moreOptions->raise();
        m_moreOptions->activateWindow();
        return;
    }
    m_moreOptions = new MoreOptionsDialog(m_moreChoices, this);
    m_moreOptions->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_moreOptions, &QDialog::accepted, this, [this] {
        m_moreOptions->applyTo(m_moreChoices);
        showMoreChoices();
    });
    // open() returns at once and shows the dialog window-modal.
    m_moreOptions->open();
}

void Form1::showMoreChoices() {
    const int count = MoreOptionsDialog::chosenCount(m_moreChoices);
    // For example, three chosen give "A&ll Options (3)..." and a tooltip ending in "; 3 chosen";
    // none gives the plain caption.
    OptionsButton->setText(count ? QStringLiteral("A&ll Options (%1)...").arg(count)
                                 : QStringLiteral("A&ll Options..."));
    OptionsButton->setToolTip(
        QStringLiteral("Which tables are taken, merged cells, a file-name column, text boxes, notes, headers "
                       "and footers, the language of numbers and dates (Alt+L)") +
        (count ? QStringLiteral("; %1 chosen").arg(count) : QString()));
}

void Form1::lockOptions(bool locked) {
    // Disabling a frame also disables everything inside it, OptionsButton among them.
    for (QWidget* w :
         {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2), static_cast<QWidget*>(Frame3)})
        w->setEnabled(!locked);
    if (m_moreOptions)
        m_moreOptions->setEnabled(!locked);
}

void Form1::Check3_Click() {
    // Checking Check3 disables the five column-splitting options and Check4; Option5 and Option6
    // stay enabled.
    const bool enable = !Check3->isChecked();
    for (QRadioButton* option : {Option1, Option2, Option3, Option4, Option7})
        option->setEnabled(enable);
    Check4->setEnabled(enable); // tables or forms, not both
}

// The form layout is one list on one sheet, its values typed: the other choices do not apply.
void Form1::Check4_Click() {
    const bool form = Check4->isChecked();
    Check3->setEnabled(!form);
    for (QRadioButton* option : {Option5, Option6})
        option->setEnabled(!form);
    for (QRadioButton* option : {Option1, Option2, Option3, Option4, Option7})
        option->setEnabled(!form && !Check3->isChecked());
}

void Form1::showEvent(QShowEvent* event) {
    // The window is centred only on its first show, so a window that is hidden and shown again
    // keeps the place the user gave it; frameGeometry includes the title bar. With no primary
    // screen, the window is not moved.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen* screen = QApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void Form1::Form_Unload() {
    // Workbooks already handed to the user are the user's: they stay open, and the process ends
    // when the last of them closes. Otherwise the process ends at once, whatever is running.
    if (WorkbookWindow::openCount() == 0) {
        m_env.endProcess(0);
        return;
    }
    // The flag keeps reportRun from opening a report for a window that is already closed.
    m_unloaded = true;
    hide();
}
