/*
 * Builds the window where the bell times are edited and the bell sound is picked, and hands the
 * picked sound to the main window. The constructor makes one field per entry of Timetable() and
 * keeps it in m_entries at the entry's number minus one, the index that all later code relies on.
 * One button unlocks the fields; the other locks them again and returns to the main window. A
 * double click on a sound file works directly on the controls of Form2, so Form2 must point to a
 * live window before that handler or the "Ok" handler runs.
 */
#include "Unit4.h"

#include "Colors.h"
#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TGroupBox.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TPanel.h"
#include "TTimer.h"
#include "Timetable.h"
#include "Unit2.h"

#include <QDir>

// Null until the code that creates the window assigns it; the constructor does not set it.
TForm4* Form4 = nullptr;

namespace {

const TFont PromptFont{.name = "Comic Sans MS", .height = 27, .bold = true, .color = clRed};
const TFont ButtonFont{.name = "Comic Sans MS", .height = 21, .bold = true, .color = clGreen};
const TFont HeadingFont{.name = "Tahoma", .height = 16, .color = clBlack};
const TFont FieldFont{.name = "Tahoma", .height = 13, .color = clLime};
const TFont ChooserFont{.name = "Tahoma", .height = 15, .color = clAqua};

// A place in pixels, relative to the group box that holds the field and not to the window. Odd
// entries stand in the left column under "Kirish", even ones in the right column under "Chiqish".
// Rows are 30 pixels apart and a field is 24 high, which leaves a gap of 6.
struct FieldPlace
{
    // There is no height here because the constructor gives every field the same one. The order of
    // the members matters, since the table below fills them by position.
    int left, top, width;
};

// Where each time field stands in its shift box, entry 1..12 and 13..24.
constexpr std::array<FieldPlace, 24> FieldPlaces{{
    {10, 61, 60},  {80, 61, 64},  {9, 91, 64},   {80, 91, 62},  {10, 121, 64}, {80, 121, 64},
    {9, 151, 64},  {80, 151, 64}, {9, 181, 62},  {80, 181, 64}, {9, 211, 64},  {80, 211, 64},
    {16, 62, 64},  {87, 62, 64},  {16, 92, 64},  {87, 92, 64},  {16, 122, 64}, {87, 122, 64},
    {16, 152, 64}, {87, 152, 64}, {16, 182, 64}, {87, 182, 64}, {16, 212, 64}, {87, 212, 64},
}};

} // namespace

TForm4::TForm4(QWidget* owner)
    : TForm(owner, {.name = "Form4",
                    .caption = " ",
                    .clientWidth = 574,
                    .clientHeight = 362,
                    .borderStyle = TBorderStyle::None})
{
    // Made first, because the labels, buttons, group boxes and choosers below take it as their
    // parent. It fills the client area, so their coordinates count from the panel's corner.
    Panel3 = new TPanel(this, {.name = "Panel3",
                               .align = TAlign::Client,
                               .color = clSkyBlue,
                               .paintsColor = true,
                               .edge = TPanelEdge::Flat,
                               .bevelOuter = TBevel::Raised,
                               .bevelInner = TBevel::Lowered,
                               .bevelWidth = 2,
                               .borderWidth = 3});
    Label5 = new TLabel(Panel3, {.name = "Label5",
                                 .left = 149,
                                 .top = 8,
                                 .width = 141,
                                 .height = 38,
                                 .caption = "Sozlash!   ",
                                 .font = PromptFont});
    Label1 = new TLabel(Panel3, {.name = "Label1",
                                 .left = 343,
                                 .top = 44,
                                 .width = 210,
                                 .height = 38,
                                 .caption = " Musiqa tanlang!",
                                 .font = PromptFont});
    BitBtn3 = new TBitBtn(Panel3, {.name = "BitBtn3",
                                   .left = 16,
                                   .top = 295,
                                   .width = 145,
                                   .height = 41,
                                   .kind = TBitBtnKind::OK,
                                   .caption = "Ok",
                                   .font = ButtonFont,
                                   .onClick = On(this, &TForm4::BitBtn3Click)});
    BitBtn1 = new TBitBtn(Panel3, {.name = "BitBtn1",
                                   .left = 175,
                                   .top = 295,
                                   .width = 152,
                                   .height = 41,
                                   .kind = TBitBtnKind::Ignore,
                                   .caption = "Taxrirlash",
                                   .font = ButtonFont,
                                   .onClick = On(this, &TForm4::BitBtn1Click)});
    GroupBox1 = new TGroupBox(
        Panel3, {.name = "GroupBox1",
                 .left = 16,
                 .top = 44,
                 .width = 153,
                 .height = 245,
                 .caption = "1-semin",
                 .font = {.name = "Tahoma", .height = 19, .bold = true, .color = clRed}});
    Label2 = new TLabel(GroupBox1, {.name = "Label2",
                                    .left = 10,
                                    .top = 36,
                                    .width = 39,
                                    .height = 19,
                                    .caption = "Kirish",
                                    .font = HeadingFont});
    Label3 = new TLabel(GroupBox1, {.name = "Label3",
                                    .left = 80,
                                    .top = 36,
                                    .width = 52,
                                    .height = 19,
                                    .caption = "Chiqish",
                                    .font = HeadingFont});
    // Unlike the first box, this one names no font colour and so takes the default of TFont.
    GroupBox2 = new TGroupBox(Panel3, {.name = "GroupBox2",
                                       .left = 175,
                                       .top = 43,
                                       .width = 162,
                                       .height = 246,
                                       .caption = "2-semin",
                                       .font = {.name = "Tahoma", .height = 21, .bold = true}});
    Label6 = new TLabel(GroupBox2, {.name = "Label6",
                                    .left = 18,
                                    .top = 37,
                                    .width = 39,
                                    .height = 19,
                                    .caption = "Kirish",
                                    .font = HeadingFont});
    Label4 = new TLabel(GroupBox2, {.name = "Label4",
                                    .left = 87,
                                    .top = 37,
                                    .width = 52,
                                    .height = 19,
                                    .caption = "Chiqish",
                                    .font = HeadingFont});
    // The number picks the place and the shift picks the box, so the two must agree in the
    // timetable: entry 13 reads index 12, which is {16, 62, 64}, and those coordinates are meant
    // for the second box. A number outside 1..24 makes at() throw instead of reading past the
    // table.
    for (const ScheduleEntry& entry : Timetable()) {
        const FieldPlace& place = FieldPlaces.at(static_cast<std::size_t>(entry.number - 1));
        // Kept in a variable of its own so that the pointer from constData() stays valid while the
        // field is constructed. Entry 13 gives "MaskEdit13".
        const QByteArray name = "MaskEdit" + QByteArray::number(entry.number);
        // The fields start disabled and show the built-in times; BitBtn1Click is what opens them
        // for editing.
        m_entries.at(static_cast<std::size_t>(entry.number - 1)) =
            new TMaskEdit(entry.shift == 1 ? GroupBox1 : GroupBox2, {.name = name.constData(),
                                                                     .left = place.left,
                                                                     .top = place.top,
                                                                     .width = place.width,
                                                                     .height = 24,
                                                                     .text = entry.builtInText,
                                                                     .font = FieldFont,
                                                                     .color = clGray,
                                                                     .enabled = false});
    }
    DriveComboBox1 = new TDriveComboBox(Panel3, {.name = "DriveComboBox1",
                                                 .left = 351,
                                                 .top = 88,
                                                 .width = 202,
                                                 .height = 24,
                                                 .font = ChooserFont,
                                                 .color = clWindowFrame()});
    // The mask limits the list to names ending in .wav. A sound is chosen by a double click; no
    // handler is attached here for a mere selection.
    FileListBox1 =
        new TFileListBox(Panel3, {.name = "FileListBox1",
                                  .left = 351,
                                  .top = 212,
                                  .width = 202,
                                  .height = 124,
                                  .font = ChooserFont,
                                  .color = clWindowFrame(),
                                  .itemHeight = 18,
                                  .mask = "*.wav",
                                  .onDblClick = On(this, &TForm4::FileListBox1DblClick)});
    DirectoryListBox1 = new TDirectoryListBox(Panel3, {.name = "DirectoryListBox1",
                                                       .left = 351,
                                                       .top = 118,
                                                       .width = 202,
                                                       .height = 88,
                                                       .font = ChooserFont,
                                                       .color = clWindowFrame(),
                                                       .itemHeight = 18});
    // The drive box, directory list and file list are tied together before the first directory is
    // set, so that this first change already finds its partners in place.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    DirectoryListBox1->FileList = FileListBox1;
    // The chooser starts at the process's working directory, the selector at its drive.
    try {
        // The working directory may be gone or unreadable, and a failure here must not keep the
        // window from being built.
        DirectoryListBox1->SetDirectory(QDir::currentPath());
    } catch (const std::exception&) {
        // This second call is not guarded: if the root fails as well, the exception leaves the
        // constructor.
        DirectoryListBox1->SetDirectory(QDir::rootPath());
    }

    // Tab order: "Ok", "Taxrirlash", the fields of the two boxes, drive, file list, directories.
    std::vector<QWidget*> order{BitBtn3, BitBtn1};
    // The fields follow in entry order, so Tab goes across a row before going down: 1, 2, then 3,
    // 4. While they are disabled, Qt passes over them.
    order.insert(order.end(), m_entries.begin(), m_entries.end());
    order.insert(order.end(), {DriveComboBox1, FileListBox1, DirectoryListBox1});
    SetTabOrder(std::move(order));
}

// Unlocks all the fields at once. They stay unlocked until "Ok" is pressed, and a second press
// changes nothing.
void TForm4::BitBtn1Click(TObject* /*Sender*/)
{
    for (TMaskEdit* field : m_entries)
        field->SetEnabled(true);
}

// Locks the fields so that the next visit starts read-only again. The text is neither checked nor
// copied here: what was typed simply stays in the fields.
void TForm4::BitBtn3Click(TObject* /*Sender*/)
{
    for (TMaskEdit* field : m_entries)
        field->SetEnabled(false);
    Close();
    // Closing this window does not by itself bring the main one back, so it is shown explicitly.
    Form2->SetVisible(true);
}

// Switches the main window's player to the chosen file and plays it as a preview. This window
// stays open, so another double click replaces the sound with a different one.
void TForm4::FileListBox1DblClick(TObject* /*Sender*/)
{
    // This is the main window's BitBtn3, not the "Ok" button of the same name in this window.
    Form2->BitBtn3->SetEnabled(true);
    // Both timers are stopped and the label hidden before the player is touched, so neither timer
    // fires on the main window while the sound is being changed.
    Form2->Timer4->SetEnabled(false);
    Form2->Timer5->SetEnabled(false);
    Form2->Label3->setVisible(false);
    // The old sound is closed before the name changes, so that Open() starts from a closed player
    // and takes up the new file.
    Form2->MediaPlayer1->Close();
    const QString fileName = FileListBox1->FileName();
    Form2->MediaPlayer1->FileName = fileName;
    Form2->MediaPlayer1->Open();
    Form2->MediaPlayer1->Play();
    // Comes last because SoundChosen() expects the new file to be open and its preview already
    // started.
    Form2->SoundChosen();
}
