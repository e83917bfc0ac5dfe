// The about window: its controls as laid out, the pictures read by Qt's JPEG reader, the links
// and what the window shows when rendered.

#include "AboutTexts.h"
#include "Colors.h"
#include "JpegPicture.h"
#include "TApplication.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPanel.h"
#include "Unit3.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QImageWriter>
#include <QMouseEvent>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// One application object for the whole run, as the program has.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    // GoogleTest runs this once before the first test, so the application object exists before a
    // fixture builds a window. Qt allows no widget without one.
    void SetUp() override
    {
        m_app = new TApplication;
        m_app->Initialize();
    }
    // Runs after the last test. By then each fixture has deleted its window, so no widget of
    // theirs outlives the application object.
    void TearDown() override { delete m_app; }

private:
    TApplication* m_app = nullptr;
};
// The variable is there so that its initialiser runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it, so nothing here may
// delete it too.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// A fresh window per test, not registered with the application, so closing it only hides it.
class AboutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Control and the tests reach the window through this global pointer, so it has to be set
        // before they run. The window gets no parent here, which leaves deleting it to TearDown.
        Form3 = new TForm3(nullptr);
        Form3->Show(); // the pictures are decoded at the first showing
    }
    void TearDown() override
    {
        delete Form3;
        // Cleared so that no stale pointer to the deleted window remains between tests. The next
        // SetUp fills it again.
        Form3 = nullptr;
    }
};

// Searches all descendants of the window by object name and gives nullptr if none matches, so a
// caller checks the result before using it. The window is not its own descendant: asking for
// "Form3" does not find it.
QWidget* Control(const char* name)
{
    return Form3->findChild<QWidget*>(QString::fromLatin1(name));
}

// Delivers one mouse event straight to the widget, without the real pointer. The point lies 2
// pixels in from the widget's top-left corner, so the widget has to be larger than that for the
// event to fall inside it.
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF pos(2, 2);
    // The two button arguments differ in meaning: the first is the button that caused the event,
    // the second the buttons held down after it. A press therefore has the button in both, a
    // release just in the first, and a move in neither.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    // sendEvent handles the event before it returns, so a test can check the effect on the next
    // line. It takes no ownership, which is why the event may live on the stack.
    QCoreApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget)
{
    SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton);
}

// No button is held during this move, and Qt passes such a move on just to widgets that have mouse
// tracking switched on. A label that changes colour here therefore has tracking enabled as well as
// a handler.
void MoveOver(QWidget* widget)
{
    SendMouse(widget, QEvent::MouseMove, Qt::NoButton);
}

// ---------------------------------------------------------------------------------------------
// Layout

enum class Sizing
{
    Fixed,    // exactly the size given
    AutoSize, // the label fits its text
    Wrapped,  // the label keeps its width and grows to hold every line
};

// The expected state of one control. Two tests read the rows: one compares the properties, the
// other takes the order of rows with the same parent as the stacking order. A new row must
// therefore stand where its control is created among its siblings.
struct ControlRow
{
    const char* name;
    const char* parent;
    int left, top, width, height;
    Sizing sizing;
    const char* text; // nullptr: not a label
    const char* family;
    int pixelSize;
    bool bold;
    QColor colour;
    bool hand;
    // Kept apart from `hand` because the two can differ: Label7 shows the hand cursor but has
    // neither a click nor a move handler.
    bool link; // reacts to clicks and to the pointer
};

// Panels and pictures have exactly the size given; a label sizes itself to its text in whatever
// face stands in for the designed one, so of its designed size only a wrapped width is held.
// clang-format off
const ControlRow kControls[] = {
    // name      parent    left top  width height sizing            text                          family                size bold colour  hand   link
    {"Panel1",  "Form3",     0,   0, 617, 569, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Image1",  "Panel1",    0,  21, 617, 604, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Image2",  "Panel1",    0,   0, 617, 166, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Label1",  "Panel1",  454, 518, 140,  35, Sizing::AutoSize, "16.09.2018",                 "Comic Sans MS",      24, true,  clAqua, false, false},
    {"Label2",  "Panel1",   30, 143,  98,  23, Sizing::AutoSize, "Dasturchi:",                 "Tahoma",             19, true,  clAqua, false, false},
    {"Label3",  "Panel1",   30, 292, 104,  23, Sizing::AutoSize, "O'qituvchi:",                "Tahoma",             19, true,  clAqua, false, false},
    {"Label4",  "Panel1",  134, 143, 314,  46, Sizing::Wrapped,  AboutTexts::DeveloperAbout,   "Tahoma",             19, true,  clWhite, false, false},
    {"Label5",  "Panel1",  134, 195, 283,  48, Sizing::Wrapped,  AboutTexts::DeveloperName,    "Lucida Calligraphy", 19, true,  clWhite, false, false},
    {"Label6",  "Panel1",  140, 367, 252,  48, Sizing::Wrapped,  AboutTexts::TeacherName,      "Lucida Calligraphy", 19, true,  clWhite, false, false},
    {"Label8",  "Panel1",  140, 292, 314,  69, Sizing::Wrapped,  AboutTexts::TeacherAbout,     "Tahoma",             19, true,  clWhite, false, false},
    {"Image3",  "Panel1",  454, 147, 109, 139, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Image4",  "Panel1",  454, 300, 126, 145, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Panel2",  "Panel1",   30, 437, 408, 116, Sizing::Fixed,    nullptr,                      nullptr,               0, false, {},     false, false},
    {"Label9",  "Panel2",    9,  16,  58,  26, Sizing::AutoSize, "e-mail:",                    "Comic Sans MS",      19, false, clAqua, false, false},
    {"Label14", "Panel2",   10,  76,  88,  26, Sizing::AutoSize, "Telegram:",                  "Comic Sans MS",      19, false, clAqua, false, false},
    {"Label10", "Panel2",  104,  80, 124,  26, Sizing::AutoSize, "@example_handle",            "Comic Sans MS",      19, false, clLime, true,  true},
    {"Label12", "Panel2",  104,  48, 265,  26, Sizing::AutoSize, "http://school1.example.org", "Comic Sans MS",      19, false, clLime, true,  true},
    {"Label7",  "Panel2",  106,  16, 274,  26, Sizing::AutoSize, "info@school1.example.org",   "Comic Sans MS",      19, false, clLime, true,  false},
    {"Label11", "Panel2",    9,  48,  85,  26, Sizing::AutoSize, "Web-sayt",                   "Comic Sans MS",      19, false, clAqua, false, false},
};
// clang-format on

TEST_F(AboutWindow, EveryControlHasItsPlaceTextFontAndColour)
{
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* w = Control(row.name);
        // An ASSERT ends the whole test, so the rows after a missing control are not checked. It
        // has to, since the pointer is used right below.
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(w->pos(), QPoint(row.left, row.top));
        EXPECT_EQ(w->cursor().shape(), row.hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // cursor() falls back to the parent's cursor when a widget has none of its own, so the
        // shape alone does not tell whether one was set. The attribute does.
        EXPECT_EQ(w->testAttribute(Qt::WA_SetCursor), row.hand);

        if (!row.text) {
            EXPECT_EQ(w->size(), QSize(row.width, row.height));
            continue;
        }
        auto* label = dynamic_cast<TLabel*>(w);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), QString::fromUtf8(row.text));
        // family() returns the family that was asked for, not the face Qt found for it, so this
        // holds on a machine without Tahoma or Comic Sans MS. The size checks below use the
        // metrics of the face really in use.
        EXPECT_EQ(label->font().family(), QString::fromLatin1(row.family));
        EXPECT_EQ(label->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(label->font().bold(), row.bold);
        EXPECT_EQ(label->FontColor(), row.colour);
        // Checks just whether a handler is set. What the handlers do is tested with the links
        // further down.
        EXPECT_EQ(static_cast<bool>(label->OnClick), row.link);
        EXPECT_EQ(static_cast<bool>(label->OnMouseMove), row.link);

        // Whatever face stands in for the designed one, no letter is cut off.
        const QFontMetrics fm(label->font());
        if (row.sizing == Sizing::Wrapped) {
            EXPECT_EQ(label->width(), row.width);
            // Wraps the caption at the designed width with the font in use. The height of 10000 is
            // merely room enough for the lines; the returned rectangle has the height the text
            // needs.
            const QRect needed =
                fm.boundingRect(QRect(0, 0, row.width, 10000), Qt::TextWordWrap, label->Caption());
            EXPECT_GE(label->height(), needed.height());
        } else {
            EXPECT_GE(label->width(), fm.horizontalAdvance(label->Caption()));
            EXPECT_GE(label->height(), fm.height());
        }
    }
}

// Qt draws later siblings over earlier ones, so the creation order is the stacking order.
TEST_F(AboutWindow, ControlsAreStackedInCreationOrder)
{
    for (const char* parent : {"Form3", "Panel1", "Panel2"}) {
        SCOPED_TRACE(parent);
        QStringList expected;
        for (const ControlRow& row : kControls)
            if (QLatin1String(row.parent) == QLatin1String(parent))
                expected << QString::fromLatin1(row.name);
        // The window itself needs its own branch because Control looks among its descendants.
        QWidget* p = QLatin1String(parent) == QLatin1String("Form3") ? Form3 : Control(parent);
        QStringList actual;
        // children() also holds objects that are not widgets, which would otherwise show up as
        // extra entries in the list.
        for (QObject* child : p->children())
            if (child->isWidgetType())
                actual << child->objectName();
        // Comparing whole lists checks more than the order: a child widget missing from the table,
        // or one without its expected name, fails here too.
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(AboutWindow, NamesStandOnTwoLinesAndNoTextRunsIntoTheNext)
{
    for (TLabel* name : {Form3->Label5, Form3->Label6}) {
        SCOPED_TRACE(name->objectName().toStdString());
        EXPECT_EQ(name->Caption().count(QLatin1Char('\n')), 1);
        // One line break means two lines, so a label lower than two font heights would cut off the
        // second.
        EXPECT_GE(name->height(), 2 * QFontMetrics(name->font()).height());
    }
    // Description above name, for the developer and for the teacher.
    EXPECT_LE(Form3->Label4->geometry().bottom(), Form3->Label5->y());
    // With the designed heights Label8 covers rows 292 to 360 and Label6 starts at 367. A
    // substitute face with taller lines uses up the rows between them.
    EXPECT_LE(Form3->Label8->geometry().bottom(), Form3->Label6->y());
    // The descriptions end before the portraits.
    EXPECT_LE(Form3->Label4->geometry().right(), Form3->Image3->x());
    // This one is tight: Label8 starts at 140 and is 314 wide, so its last column is 453, and
    // Image4 starts at 454.
    EXPECT_LE(Form3->Label8->geometry().right(), Form3->Image4->x());
    // Every contact line stays inside the panel's inner bevel (2 + 2 + 2 px).
    const QRect inner = Form3->Panel2->rect().adjusted(6, 6, -6, -6);
    // For the panel of 408 by 116 the inner rectangle runs from 6 to 401 across and from 6 to 109
    // down. These labels size themselves to their text, so a wide substitute face is what could
    // push one over the edge.
    for (TLabel* label : {Form3->Label9, Form3->Label14, Form3->Label10, Form3->Label12,
                          Form3->Label7, Form3->Label11}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(inner.contains(label->geometry()));
    }
}

TEST_F(AboutWindow, IsASizeableHelpWindowWhoseSizeTheFrameCannotChange)
{
    EXPECT_EQ(Form3->windowTitle(), QStringLiteral("Help"));
    const Qt::WindowFlags flags = Form3->windowFlags();
    for (const Qt::WindowType hint :
         {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    EXPECT_EQ(Form3->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Form3->font().pixelSize(), 11);
    EXPECT_EQ(Form3->palette().color(QPalette::Window), clBtnFace());
    EXPECT_FALSE(Form3->Panel1->PaintsColor());
    EXPECT_FALSE(Form3->Panel2->PaintsColor());

    const QList<QSize> sizes = Form3->windowIcon().availableSizes();
    for (const int side : {16, 24, 32, 48})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;

    Form3->Show();
    // Asks for a size the window must not take. Events are processed before the check so that a
    // resize arriving through the event loop would show up as well.
    Form3->resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form3->size(), QSize(617, 569));
    EXPECT_EQ(Form3->Panel1->geometry(), QRect(0, 0, 617, 569));
}

// ---------------------------------------------------------------------------------------------
// Links

// Stands in for the desktop's opener: collects every address handed to it.
class OpenedAddresses : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by the slot's name given as text, so `open` has to stay a slot taking a
    // QUrl. Renaming it would still compile, and the addresses would no longer arrive. Other
    // schemes than these two are not caught.
    OpenedAddresses()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The handlers are global and point at this object, so they are removed before it goes.
    // Otherwise a later opening of an address would call into a destroyed object.
    ~OpenedAddresses() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QStringList list;

public slots:
    void open(const QUrl& url) { list << url.toString(); }
};

TEST_F(AboutWindow, EachClickOnALinkOpensItsAddress)
{
    // Has to exist before the first click; without it the click would go to the desktop's real
    // opener.
    OpenedAddresses opened;
    Form3->Show();
    Click(Form3->Label12);
    Click(Form3->Label12);
    Click(Form3->Label10);
    Click(Form3->Label7); // looks like a link, opens nothing
    Click(Form3->Label9);
    const QString web = QStringLiteral("http://school1.example.org");
    const QString messenger = QStringLiteral("https://t.me/example_handle");
    // The list keeps repeats and order, so it shows that two clicks open the address twice and
    // that Label7 and Label9 added nothing. Label10 opens a full address that differs from its
    // caption.
    EXPECT_EQ(opened.list, (QStringList{web, web, messenger}));

    // A link turned red still opens.
    MoveOver(Form3->Label10);
    Click(Form3->Label10);
    EXPECT_EQ(opened.list.size(), 4);
    EXPECT_EQ(opened.list.last(), messenger);
}

TEST_F(AboutWindow, ALinkTurnsRedUnderThePointerAndStaysRedAcrossHideAndShow)
{
    Form3->Show();
    MoveOver(Form3->Label12);
    EXPECT_EQ(Form3->Label12->FontColor(), clRed);
    EXPECT_EQ(Form3->Label10->FontColor(), clLime);

    // Leaving the link, moving elsewhere or over the e-mail address turns nothing back.
    for (QWidget* elsewhere :
         {static_cast<QWidget*>(Form3->Panel1), static_cast<QWidget*>(Form3->Panel2),
          static_cast<QWidget*>(Form3->Label7)})
        MoveOver(elsewhere);
    // Sent by hand because MoveOver delivers just moves: Qt is not told that the pointer left
    // Label12.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Form3->Label12, &leave);
    EXPECT_EQ(Form3->Label12->FontColor(), clRed);
    EXPECT_EQ(Form3->Label7->FontColor(), clLime);

    // The close box only hides the window; reopened, the colours are as they were.
    Form3->close();
    EXPECT_FALSE(Form3->isVisible());
    Form3->Show();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(Form3->Label12->FontColor(), clRed);
    EXPECT_EQ(Form3->Label10->FontColor(), clLime);

    // The second link turns red without giving the first its old colour back, so both are red at
    // the end.
    MoveOver(Form3->Label10);
    EXPECT_EQ(Form3->Label10->FontColor(), clRed);
    EXPECT_EQ(Form3->Label12->FontColor(), clRed);
}

// ---------------------------------------------------------------------------------------------
// Pictures

struct PictureRow
{
    // One picture and the control that shows it. The control is a pointer to member because the
    // rows are built before a window exists; the test applies it to its own Form3. Width and
    // height are the picture's own, not the control's: the background is 1100 by 690 in a control
    // of 617 by 604.
    const char* resource;
    TImage* TForm3::*control;
    int width, height;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one AboutWindow already has.
class AboutPicture : public AboutWindow, public ::testing::WithParamInterface<PictureRow>
{
};

TEST_P(AboutPicture, DecodesAtItsOwnSizeIntoItsControl)
{
    const PictureRow& row = GetParam();
    const QString path = QString::fromLatin1(row.resource);
    // Checked first so that a picture left out of the resources is told apart from one that fails
    // to decode.
    ASSERT_TRUE(QFile::exists(path)) << row.resource << " is missing from the resources";
    const JpegPicture picture = JpegPicture::Load(path);
    ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    EXPECT_EQ(picture.image.size(), QSize(row.width, row.height));
    EXPECT_EQ((Form3->*row.control)->Picture().size(), QSize(row.width, row.height));
}

INSTANTIATE_TEST_SUITE_P(
    Resources, AboutPicture,
    ::testing::Values(PictureRow{":/pictures/background.jpg", &TForm3::Image1, 1100, 690},
                      PictureRow{":/pictures/banner.jpg", &TForm3::Image2, 628, 130},
                      PictureRow{":/pictures/portrait1.jpg", &TForm3::Image3, 100, 134},
                      PictureRow{":/pictures/portrait2.jpg", &TForm3::Image4, 100, 134}),
    [](const ::testing::TestParamInfo<PictureRow>& info) { return std::to_string(info.index); });

// Encodes a test picture: red 200 and a gradient in green and blue, or a grey of 200.
QByteArray EncodeJpeg(int width, int height, bool grey = false, bool progressive = false)
{
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    // The corner pixel has green 40 and blue 80. Green rises by 3 per column and 5 per row and
    // starts again from 0 past 255: at column 0, row 44 it is 260 - 256 = 4. The corner lies far
    // from such a jump, so it suits a comparison after lossy compression.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(
                x, y,
                grey ? QColor(200, 200, 200)
                     : QColor(200, (x * 3 + y * 5 + 40) % 256, (x * 3 + y * 5 + 80) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // High quality keeps the compression loss small, which the tolerance of 6 in the decode test
    // relies on.
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QByteArray Png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

QByteArray Colour()
{
    // EncodeJpeg needs a size, while the case table takes functions without parameters, so the
    // usual sample gets one of its own.
    return EncodeJpeg(64, 48);
}

// Where the first frame header keeps its height and width.
qsizetype FrameSizeOffset(const QByteArray& jpeg)
{
    // C0 marks a baseline frame and C2 a progressive one. After the two marker bytes come two
    // bytes of length and one of sample precision, so the height starts 5 bytes from the marker.
    for (const char sof : {'\xC0', '\xC2'}) {
        const qsizetype at = jpeg.indexOf(QByteArray("\xFF", 1) + sof);
        if (at >= 0)
            return at + 5;
    }
    return -1;
}

// Changes the declared size and leaves the picture data as it was. The array is passed by value,
// so the caller's bytes stay intact. It must contain a frame header, since the offset is used
// without a check for -1.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height)
{
    const qsizetype at = FrameSizeOffset(jpeg);
    // Height comes before width, each with its high byte first. A width of 8193 is 0x2001 and is
    // stored as 20 01.
    jpeg[at] = static_cast<char>(height >> 8);
    jpeg[at + 1] = static_cast<char>(height & 0xFF);
    jpeg[at + 2] = static_cast<char>(width >> 8);
    jpeg[at + 3] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// Cut inside the compressed picture data, after every header.
QByteArray TruncatedInScan(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // Keeps everything up to the scan marker and half of what follows. With the marker at 600 in a
    // file of 1400 bytes, 600 + 400 = 1000 bytes remain.
    return jpeg.left(scan + (jpeg.size() - scan) / 2);
}

struct DecodeCase
{
    const char* what;
    // A function rather than finished bytes, so the picture is encoded inside the loop and a
    // failure in the encoder is reported under its case's name.
    std::function<QByteArray()> bytes;
    QSize size; // empty: the decode fails
    const char* messagePart = "";
};

TEST(JpegPictureDecode, AcceptsColourAndGreyAndRefusesEverythingElseWithAReason)
{
    // The limit is tested from both sides: MaxSide itself is accepted and 8193 refused. The second
    // is a written-out number, so it has to change along with MaxSide. The oversized cases are
    // small files with a changed header, so no huge picture is ever encoded.
    const DecodeCase cases[] = {
        {"colour", Colour, {64, 48}},
        {"progressive colour", [] { return EncodeJpeg(33, 17, false, true); }, {33, 17}},
        {"grey", [] { return EncodeJpeg(20, 10, true); }, {20, 10}},
        {"empty", [] { return QByteArray(); }, {}},
        {"not a JPEG", [] { return QByteArray("not a picture at all"); }, {}, "Not a JPEG"},
        {"a PNG, which Qt could read", Png, {}, "Not a JPEG"},
        {"only the start marker", [] { return QByteArray("\xFF\xD8", 2); }, {}},
        {"cut inside the headers", [] { return Colour().left(200); }, {}},
        {"cut inside the picture data", [] { return TruncatedInScan(Colour()); }, {}},
        {"absurd dimensions",
         [] { return WithFrameSize(Colour(), 60000, 60000); },
         {},
         "dimensions"},
        {"as wide as allowed",
         [] { return EncodeJpeg(JpegPicture::MaxSide, 2); },
         {JpegPicture::MaxSide, 2}},
        {"one pixel too wide", [] { return WithFrameSize(Colour(), 8193, 48); }, {}, "dimensions"},
        {"zero height", [] { return WithFrameSize(Colour(), 64, 0); }, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegPicture picture = JpegPicture::Decode(c.bytes());
        // A case written with {} gets a default QSize, which counts as empty and so stands for an
        // expected failure.
        if (c.size.isEmpty()) {
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_FALSE(picture.error.isEmpty());
            EXPECT_TRUE(picture.error.contains(QString::fromLatin1(c.messagePart)))
                << picture.error.toStdString();
            continue;
        }
        EXPECT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
        // Has to stop the test on a mismatch, because the pixel is read next.
        ASSERT_EQ(picture.image.size(), c.size);
        const QColor first = picture.image.pixelColor(0, 0);
        // The case is picked by its description. Renaming "grey" in the table would send it to the
        // colour checks, where green 200 against 40 fails.
        if (QLatin1String(c.what) == QLatin1String("grey")) {
            EXPECT_EQ(first.red(), first.green());
            EXPECT_EQ(first.green(), first.blue());
            EXPECT_NEAR(first.red(), 200, 6);
        } else {
            // Red is 200 everywhere; green and blue follow the gradient from 40 and 80.
            EXPECT_NEAR(first.red(), 200, 6);
            EXPECT_NEAR(first.green(), 40, 6);
            EXPECT_NEAR(first.blue(), 80, 6);
        }
    }
}

TEST(JpegPictureLoad, AnUnreadablePictureIsReportedInOneLineAndGivesNoImage)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are on disk before the path is used
    // for loading.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {QStringLiteral(":/pictures/no-such-picture.jpg"), "cannot be read"},
        {write("cut.jpg", TruncatedInScan(Colour())), "premature end"},
        {write("png.jpg", Png()), "Not a JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ::testing::internal::CaptureStderr();
        const QImage image = LoadPictureOrReport(c.path);
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(image.isNull());
        const std::string start =
            "morvando.pictures: the picture '" + c.path.toStdString() + "' cannot be shown: ";
        // A backward search starting at position 0 can match nowhere but there, so this tests that
        // the output begins with `start`.
        EXPECT_EQ(out.rfind(start, 0), 0u) << out;
        // The search begins after the prefix, so words that happen to stand in the path cannot
        // pass for the reason.
        EXPECT_NE(out.find(c.reason, start.size()), std::string::npos) << out;
        // Only this line: the reader's own warnings are its reason, not lines of their own.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }

    // Once a picture has been read, other messages reach stderr as before.
    ::testing::internal::CaptureStderr();
    (void)JpegPicture::Decode(TruncatedInScan(Colour()));
    // The comparison is with the whole output. It fails if reading the picture left Qt's messages
    // diverted, and also if the decode itself printed something.
    qWarning("after the picture");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after the picture\n");
}

// ---------------------------------------------------------------------------------------------
// What the window shows

TEST_F(AboutWindow, RenderedWindowShowsThePicturesUncutAtTheirPlacesWithLabelsOverThem)
{
    const JpegPicture background = JpegPicture::Load(QStringLiteral(":/pictures/background.jpg"));
    const JpegPicture banner = JpegPicture::Load(QStringLiteral(":/pictures/banner.jpg"));
    const JpegPicture portrait = JpegPicture::Load(QStringLiteral(":/pictures/portrait1.jpg"));
    ASSERT_FALSE(background.image.isNull() || banner.image.isNull() || portrait.image.isNull())
        << "a picture is missing from the resources";
    // grab() paints the window and its children into a pixmap, so other windows on the screen do
    // not matter. The fixed format gives each pixel full opacity for the comparisons.
    const QImage shot = Form3->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Also makes sure that one picture pixel is one window unit, on which the coordinates below
    // depend.
    ASSERT_EQ(shot.size(), QSize(617, 569));

    // What lies under the labels: the banner over the background, both from the panel's corner.
    const auto under = [&](int x, int y) {
        // The banner is 130 rows high in a control of 166, so the background shows from row 130
        // on. The background's control starts at 21: window row 140 is picture row 119.
        return y < banner.image.height() ? banner.image.pixelColor(x, y)
                                         : background.image.pixelColor(x, y - 21);
    };
    // Sums are written as control position plus offset. The portrait is 100 wide in a control of
    // 109, so offset 105 lies beside it and shows the background. The contact panel starts at row
    // 437: offsets 0, 2 and 4 fall on the outer bevel, the gap and the inner bevel, and 115 is its
    // last row.
    const struct
    {
        const char* where;
        QPoint at;
        QColor expected;
    } points[] = {
        {"banner, top-left corner", {0, 0}, banner.image.pixelColor(0, 0)},
        {"banner, middle", {300, 60}, banner.image.pixelColor(300, 60)},
        {"background below the banner", {10, 140}, background.image.pixelColor(10, 119)},
        {"background, bottom-left corner", {0, 568}, background.image.pixelColor(0, 547)},
        {"background, bottom-right corner", {616, 568}, background.image.pixelColor(616, 547)},
        {"background beside the portraits", {600, 400}, background.image.pixelColor(600, 379)},
        {"portrait, drawn from its corner",
         {454 + 50, 147 + 67},
         portrait.image.pixelColor(50, 67)},
        {"beside the portrait, in its control", {454 + 105, 147 + 5}, under(559, 152)},
        {"contact panel, outer bevel", {30 + 20, 437}, clBtnHighlight()},
        {"contact panel, between the bevels", {30 + 20, 437 + 2}, under(50, 439)},
        {"contact panel, inner bevel", {30 + 20, 437 + 4}, clBtnShadow()},
        {"contact panel, inside", {30 + 20, 437 + 8}, under(50, 445)},
        {"contact panel, outer bevel bottom", {30 + 20, 437 + 115}, clBtnShadow()},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(shot.pixelColor(p.at).rgb(), p.expected.rgb());
    }
    // The points above are compared with the picture files themselves and would agree with a light
    // background too. This one demands a dark background in its own right.
    const QColor dark = shot.pixelColor(600, 400);
    EXPECT_LT(dark.lightness(), 100);

    // A label paints its letters in its colour and nothing between them.
    for (TLabel* label : {Form3->Label1, Form3->Label2, Form3->Label12}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // Label12 lies inside Panel2, so its own position is not its place in the shot: 30 + 104 =
        // 134 across and 437 + 48 = 485 down.
        const QRect r(label->mapTo(Form3, QPoint(0, 0)), label->size());
        int letters = 0;
        int picture = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds 1 for a pixel in exactly the label's colour. Smoothed edges of letters
                // match neither the colour nor the picture, so the two counts need not add up to
                // the area.
                letters += c == label->FontColor();
                picture += c == under(x, y);
            }
        }
        EXPECT_GT(letters, 10);
        // A label that filled its background would leave almost no picture pixels. For Label1 at
        // its designed 140 by 35 the count must exceed 4900 / 3 = 1633.
        EXPECT_GT(picture, r.width() * r.height() / 3);
    }
}

} // namespace

#include "AboutTest.moc"
