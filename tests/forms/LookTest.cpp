// The welcome, main and settings windows as designed: every control's place, size, text,
// font and colour, found by its own name.
#include "Colors.h"
#include "ProgramFixture.h"

#include "TBitBtn.h"
#include "TGroupBox.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TPanel.h"

#include <QApplication>
#include <QFontInfo>

namespace {

// Checks the look of the windows against a table of expected values and against pixels of their
// rendered images. Each row of Controls names a window and a control in it; EveryControlAsDesigned
// finds the control by that name and compares whatever the row fills in, with TextOf reading the
// text from the different control classes. The other two tests cover what does not fit a row:
// window flags, panel colours, hints, default buttons and the colours really painted. No test here
// shows a window first; each looks at the windows as the fixture created them.
struct Control
{
    // A function instead of a pointer, because the table is filled before any window exists and
    // the fixture creates new windows for every test. It also tells apart controls that share a
    // name, such as BitBtn1, which all three windows have.
    QWidget* (*form)();
    const char* name;
    // A width of -1 means that only the position is checked, as for labels whose size follows from
    // their text and font.
    QRect geometry; // within the parent widget
    // Null leaves the text unchecked, as for the drive, directory and file lists.
    const char* text;
    // Null skips the whole font check, so pixels and bold count only when a face is given.
    const char* face;
    int pixels;
    bool bold;
    QColor colour; // the font colour; invalid: not checked
};

QWidget* F1()
{
    return Form1;
}
QWidget* F2()
{
    return Form2;
}
QWidget* F4()
{
    return Form4;
}

// The control classes offer their text under different names (Caption, title, Text), so each type
// is tried in turn. A widget of another type, such as TImage, gives an empty string.
QString TextOf(QWidget* w)
{
    if (auto* l = dynamic_cast<TLabel*>(w))
        return l->Caption();
    if (auto* b = dynamic_cast<TBitBtn*>(w))
        return b->Caption();
    if (auto* p = dynamic_cast<TPanel*>(w))
        return p->Caption();
    if (auto* g = dynamic_cast<TGroupBox*>(w))
        return g->title();
    if (auto* e = dynamic_cast<TMaskEdit*>(w))
        return e->Text();
    return {};
}

// Positions are given within the parent's client area: panels with a system edge (2 px)
// place their children 2 px in.
const Control Controls[] = {
    {F1, "Panel1", {0, 0, 314, 110}, "", nullptr, 0, false, {}},
    {F1, "BitBtn2", {50, 35, 98, 41}, "Chiqish", "Comic Sans MS", 19, true, clGreen},
    {F1, "BitBtn1", {170, 35, 97, 42}, "OK", "Comic Sans MS", 19, true, clGreen},
    {F2, "Panel3", {0, 0, 471, 245}, "", nullptr, 0, false, {}},
    {F2, "Label3", {67, 29, -1, -1}, "Morvandoni sozlang!", "Comic Sans MS", 27, true, clRed},
    {F2, "Panel2", {18, 81, 173, 57}, "", nullptr, 0, false, {}},
    {F2, "Label1", {9, 9, 155, 39}, " ", "Comic Sans MS", 29, true, clRed},
    {F2, "Panel4", {197, 81, 175, 57}, "", nullptr, 0, false, {}},
    {F2, "Label2", {9, 9, 157, 39}, "Morvando", "Comic Sans MS", 29, true, clRed},
    {F2, "BitBtn3", {18, 144, 145, 41}, "Boshlash", "Comic Sans MS", 21, true, clGreen},
    {F2, "BitBtn1", {18, 191, 145, 41}, "Chiqish", "Comic Sans MS", 21, true, clGreen},
    {F2, "Panel6", {393, 13, 49, 20}, "HELP", "Tahoma", 11, false, {}},
    {F2, "Panel7", {392, 39, 50, 54}, "", nullptr, 0, false, {}},
    {F2, "Image1", {1, 1, 48, 52}, "", nullptr, 0, false, {}},
    {F2, "Panel5", {363, 13, 24, 20}, "-", "Elephant", 21, false, {}},
    {F2, "MaskEdit1", {197, 144, 120, 21}, "  :  :  ", nullptr, 0, false, {}},
    {F4, "Panel3", {0, 0, 574, 362}, "", nullptr, 0, false, {}},
    {F4, "Label5", {151, 10, -1, -1}, "Sozlash!   ", "Comic Sans MS", 27, true, clRed},
    {F4, "Label1", {345, 46, -1, -1}, " Musiqa tanlang!", "Comic Sans MS", 27, true, clRed},
    {F4, "BitBtn3", {18, 297, 145, 41}, "Ok", "Comic Sans MS", 21, true, clGreen},
    {F4, "BitBtn1", {177, 297, 152, 41}, "Taxrirlash", "Comic Sans MS", 21, true, clGreen},
    {F4, "GroupBox1", {18, 46, 153, 245}, "1-semin", "Tahoma", 19, true, clRed},
    {F4, "GroupBox2", {177, 45, 162, 246}, "2-semin", "Tahoma", 21, true, {}},
    {F4, "Label2", {10, 36, -1, -1}, "Kirish", "Tahoma", 16, false, clBlack},
    {F4, "Label3", {80, 36, -1, -1}, "Chiqish", "Tahoma", 16, false, clBlack},
    {F4, "Label6", {18, 37, -1, -1}, "Kirish", "Tahoma", 16, false, clBlack},
    {F4, "Label4", {87, 37, -1, -1}, "Chiqish", "Tahoma", 16, false, clBlack},
    {F4, "MaskEdit1", {10, 61, 60, 24}, "08:00:00", "Tahoma", 13, false, {}},
    {F4, "MaskEdit4", {80, 91, 62, 24}, "09:35:00", "Tahoma", 13, false, {}},
    {F4, "MaskEdit13", {16, 62, 64, 24}, "13:00:00", "Tahoma", 13, false, {}},
    {F4, "MaskEdit24", {87, 212, 64, 24}, "17:55:00", "Tahoma", 13, false, {}},
    {F4, "DriveComboBox1", {353, 90, 202, 24}, nullptr, "Tahoma", 15, false, {}},
    {F4, "DirectoryListBox1", {353, 120, 202, 88}, nullptr, "Tahoma", 15, false, {}},
    {F4, "FileListBox1", {353, 214, 202, 124}, nullptr, "Tahoma", 15, false, {}},
};

} // namespace

using LookTest = FormsFixture;

TEST_F(LookTest, EveryControlAsDesigned)
{
    for (const Control& c : Controls) {
        SCOPED_TRACE(c.name);
        // findChild searches all levels, so a control inside a panel or group box is found from
        // its window. The geometry compared below is still relative to the direct parent.
        auto* w = c.form()->findChild<QWidget*>(QString::fromLatin1(c.name));
        // The pointer is used in the checks below, so a missing control ends the test at this row;
        // the other mismatches are reported and the loop goes on.
        ASSERT_NE(w, nullptr);
        const QRect g = w->geometry();
        EXPECT_EQ(g.topLeft(), c.geometry.topLeft());
        if (c.geometry.width() >= 0) {
            EXPECT_EQ(g.size(), c.geometry.size());
        }
        if (c.text) {
            EXPECT_EQ(TextOf(w), QString::fromLatin1(c.text));
        }
        if (c.face) {
            // font().family() is the name that was asked for, and matches even where that font is
            // not installed. QFontInfo, used below for Tahoma, tells which font is really used.
            EXPECT_EQ(w->font().family(), QString::fromLatin1(c.face));
            // pixelSize() is -1 for a font sized in points, so this also shows that the size was
            // set in pixels.
            EXPECT_EQ(w->font().pixelSize(), c.pixels);
            EXPECT_EQ(w->font().bold(), c.bold);
            // The stand-in actually drawn: Tahoma itself from fonts-wine.
            if (QLatin1String(c.face) == QLatin1String("Tahoma")) {
                EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("Tahoma"));
            }
        }
        if (c.colour.isValid()) {
            if (auto* l = dynamic_cast<TLabel*>(w)) {
                EXPECT_EQ(l->FontColor(), c.colour);
            }
            if (auto* gb = dynamic_cast<TGroupBox*>(w)) {
                EXPECT_EQ(gb->FontColor(), c.colour);
            }
        }
    }
}

TEST_F(LookTest, WindowsAndTheirColours)
{
    EXPECT_EQ(Form1->size(), QSize(314, 110));
    EXPECT_EQ(Form2->size(), QSize(471, 245));
    EXPECT_EQ(Form4->size(), QSize(574, 362));
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Morvando  v.3.3"));
    EXPECT_TRUE(Form1->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Form4->windowFlags() & Qt::FramelessWindowHint);
    // The hint combines the minimize and maximize bits, so this fails if either button is present.
    EXPECT_FALSE(Form2->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(Form2->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Form1->palette().color(QPalette::Window), clAqua);
    EXPECT_EQ(Form2->Panel3->Color(), clSkyBlue);
    EXPECT_EQ(Form2->Panel2->Color(), clLime);
    EXPECT_EQ(Form2->Panel5->Color(), clRed);
    EXPECT_EQ(Form2->Panel6->Color(), clSilver);
    // A panel that paints no colour lets what is behind it show through; PaintedColoursAtPixels
    // checks the result for both of these panels.
    EXPECT_FALSE(Form2->Panel7->PaintsColor());
    EXPECT_FALSE(Form1->Panel1->PaintsColor());
    EXPECT_EQ(Form2->Panel6->toolTip(), QStringLiteral("Dasturchi haqida ma'lumot"));
    EXPECT_EQ(Form2->Image1->toolTip(), QStringLiteral("Ridirovani sozlash"));
    EXPECT_EQ(Form2->Panel5->toolTip(), QStringLiteral("Svernut"));
    EXPECT_EQ(Form2->Image1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(Form2->BitBtn3->Enabled());
    // isVisibleTo tells whether the field would appear once Form2 is shown. isVisible() would be
    // false for any child of a hidden window and prove nothing.
    EXPECT_FALSE(Form2->MaskEdit1->isVisibleTo(Form2));
    // The default button is set even though BitBtn3 starts disabled, as the check above shows.
    EXPECT_EQ(Form2->DefaultButton(), Form2->BitBtn3);
    EXPECT_EQ(Form4->DefaultButton(), Form4->BitBtn3);
    EXPECT_EQ(Form1->DefaultButton(), Form1->BitBtn1);
}

TEST_F(LookTest, PaintedColoursAtPixels)
{
    // grab() renders the widget with its children into a pixmap, even when the window is not on
    // the screen. Pixel coordinates are those of the window, so a control's own offset has to be
    // added to reach a point inside it.
    const QImage main = Form2->grab().toImage();
    // QColor built from a pixel value ignores its alpha, so only red, green and blue are compared.
    EXPECT_EQ(QColor(main.pixel(12, 12)), clSkyBlue);
    EXPECT_EQ(QColor(main.pixel(100, 125)), clLime);   // inside Panel2, below the time
    // Panel5 starts at (363, 13), so this is its point (3, 17), just inside the left edge.
    EXPECT_EQ(QColor(main.pixel(366, 30)), clRed);     // "-"
    EXPECT_EQ(QColor(main.pixel(396, 16)), clSilver);  // "HELP"
    EXPECT_EQ(QColor(main.pixel(440, 90)), clSkyBlue); // Panel7 shows the sky blue
    const QImage welcome = Form1->grab().toImage();
    // Panel1 covers the whole window but paints no colour, so the aqua seen here is the window's
    // own. The point lies above and to the left of both buttons, which start at y 35.
    EXPECT_EQ(QColor(welcome.pixel(20, 20)), clAqua);
    const QImage settings = Form4->grab().toImage();
    EXPECT_EQ(QColor(settings.pixel(12, 12)), clSkyBlue);
    // GroupBox1 starts at (18, 46), so this is its point (75, 50): right of the first column of
    // fields, which ends at x 69, and left of the second, which starts at x 80. The box itself
    // shows there, not a field.
    EXPECT_EQ(QColor(settings.pixel(93, 96)), clSkyBlue); // inside the first shift box
}
