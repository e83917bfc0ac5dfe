/*
 * Lays out the about window and answers its two links. The constructor places all the labels and
 * empty picture controls, and the pictures are loaded into them at the first show event, not
 * before. A click on a link label hands a fixed address to the desktop, while a mouse move over it
 * changes its colour. The order in which the controls are created is also the order in which they
 * lie over each other.
 */
#include "Unit3.h"

#include "AboutTexts.h"
#include "Colors.h"
#include "ControlProps.h"
#include "JpegPicture.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPanel.h"

#include <QDesktopServices>
#include <QIcon>
#include <QUrl>

// Left null by the constructor; Form2's Panel6Click uses it unchecked, so it has to be set before
// the user can reach the help button.
TForm3* Form3 = nullptr;

namespace {

// Label3 takes its font from here, while Label2 spells out the same values itself, so a new look
// for the headings has to be entered in both places.
const TFont Heading{.name = "Tahoma", .height = 19, .bold = true, .color = clAqua};
const TFont About{.name = "Tahoma", .height = 19, .bold = true, .color = clWhite};
const TFont Name{.name = "Lucida Calligraphy", .height = 19, .bold = true, .color = clWhite};
const TFont ContactHeading{.name = "Comic Sans MS", .height = 19, .color = clAqua};
const TFont ContactLink{.name = "Comic Sans MS", .height = 19, .color = clLime};

// The help sign at every size the desktop may ask for.
QIcon HelpIcon()
{
    // Each size adds its own file: 16 gives ":/icons/help-16.png" at 16 by 16. The icon then holds
    // four drawings and Qt picks the one that fits, so a size added to the list needs a resource
    // of that name.
    QIcon icon;
    for (const int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/icons/help-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The image control has to exist already, so this is called from showEvent, after the constructor
// has made all four. The resource path is plain Latin-1 text.
void ShowPicture(TImage* image, const char* resource)
{
    image->SetPicture(LoadPictureOrReport(QString::fromLatin1(resource)));
}

// The address must carry its scheme, because the scheme decides which program the desktop starts
// for it.
void OpenAddress(const char* address)
{
    // The desktop's opener takes the address as it is; no command line is built.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(address)));
}

} // namespace

// Makes the controls from back to front, since in Qt a later child lies over an earlier one.
// Positions count from the parent: Panel1 for most of them, Panel2 for the contact lines.
TForm3::TForm3(QWidget* owner)
    : TForm(owner, {.name = "Form3",
                    .caption = "Help",
                    .clientWidth = 617,
                    .clientHeight = 569,
                    .borderStyle = TBorderStyle::Sizeable,
                    .font = {.name = "Tahoma", .height = 11}})
{
    setWindowIcon(HelpIcon());

    // The two large pictures cover the panel completely; everything else lies on them.
    Panel1 = new TPanel(this, {.name = "Panel1",
                               .left = 0,
                               .top = 0,
                               .width = 617,
                               .height = 569,
                               .paintsColor = false,
                               .bevelOuter = TBevel::Raised,
                               .bevelWidth = 1});
    // Reaches from 21 to 625, past the panel's bottom edge at 569, so the lowest 56 rows are cut
    // off by the panel.
    Image1 =
        new TImage(Panel1, {.name = "Image1", .left = 0, .top = 21, .width = 617, .height = 604});
    // Covers 0 to 166 and so overlaps Image1 between 21 and 166. Being made second, it lies on top
    // there; swapping the two would hide most of the banner.
    Image2 =
        new TImage(Panel1, {.name = "Image2", .left = 0, .top = 0, .width = 617, .height = 166});
    Label1 = new TLabel(
        Panel1, {.name = "Label1",
                 .left = 454,
                 .top = 518,
                 .width = 140,
                 .height = 35,
                 .caption = AboutTexts::Date,
                 .font = {.name = "Comic Sans MS", .height = 24, .bold = true, .color = clAqua}});
    Label2 = new TLabel(Panel1,
                        {.name = "Label2",
                         .left = 30,
                         .top = 143,
                         .width = 98,
                         .height = 23,
                         .caption = AboutTexts::DeveloperHeading,
                         .font = {.name = "Tahoma", .height = 19, .bold = true, .color = clAqua}});
    Label3 = new TLabel(Panel1, {.name = "Label3",
                                 .left = 30,
                                 .top = 292,
                                 .width = 104,
                                 .height = 23,
                                 .caption = AboutTexts::TeacherHeading,
                                 .font = Heading});
    // A line of this font takes 23, the height of the heading beside it, so 46 leaves room for two
    // wrapped lines. Label8 has 69, which makes three.
    Label4 = new TLabel(Panel1, {.name = "Label4",
                                 .left = 134,
                                 .top = 143,
                                 .width = 314,
                                 .height = 46,
                                 .caption = AboutTexts::DeveloperAbout,
                                 .font = About,
                                 .wordWrap = true});
    // Stands 6 below the text above it: 143 + 46 + 6 = 195. Label6 follows Label8 in the same way,
    // 292 + 69 + 6 = 367. If one of those texts gets another line, the name under it has to move
    // down.
    Label5 = new TLabel(Panel1, {.name = "Label5",
                                 .left = 134,
                                 .top = 195,
                                 .width = 283,
                                 .height = 48,
                                 .caption = AboutTexts::DeveloperName,
                                 .font = Name,
                                 .wordWrap = true});
    Label6 = new TLabel(Panel1, {.name = "Label6",
                                 .left = 140,
                                 .top = 367,
                                 .width = 252,
                                 .height = 48,
                                 .caption = AboutTexts::TeacherName,
                                 .font = Name,
                                 .wordWrap = true});
    Label8 = new TLabel(Panel1, {.name = "Label8",
                                 .left = 140,
                                 .top = 292,
                                 .width = 314,
                                 .height = 69,
                                 .caption = AboutTexts::TeacherAbout,
                                 .font = About,
                                 .wordWrap = true});
    // Begins at 454, just right of the wrapped texts, which end at 134 + 314 = 448; widening those
    // texts would run them under the picture. The control stays empty until the window is first
    // shown.
    Image3 = new TImage(Panel1,
                        {.name = "Image3", .left = 454, .top = 147, .width = 109, .height = 139});
    Image4 = new TImage(Panel1,
                        {.name = "Image4", .left = 454, .top = 300, .width = 126, .height = 145});
    // The contact panel: two bevels and no fill, so the background shows inside.
    Panel2 = new TPanel(Panel1, {.name = "Panel2",
                                 .left = 30,
                                 .top = 437,
                                 .width = 408,
                                 .height = 116,
                                 .paintsColor = false,
                                 .bevelOuter = TBevel::Raised,
                                 .bevelInner = TBevel::Lowered,
                                 .bevelWidth = 2,
                                 .borderWidth = 2});
    // Inside Panel2 the count starts again at that panel's corner: 9, 16 here is 39, 453 on
    // Panel1. Moving Panel2 therefore moves the whole contact block.
    Label9 = new TLabel(Panel2, {.name = "Label9",
                                 .left = 9,
                                 .top = 16,
                                 .width = 58,
                                 .height = 26,
                                 .caption = AboutTexts::EmailHeading,
                                 .font = ContactHeading});
    Label14 = new TLabel(Panel2, {.name = "Label14",
                                  .left = 10,
                                  .top = 76,
                                  .width = 88,
                                  .height = 26,
                                  .caption = AboutTexts::TelegramHeading,
                                  .font = ContactHeading});
    // The caption is the text to be read, while the address that opens is a separate constant used
    // in Label10Click. The label starts lime like the other links, and the mouse-move handler
    // changes that.
    Label10 = new TLabel(Panel2, {.name = "Label10",
                                  .left = 104,
                                  .top = 80,
                                  .width = 124,
                                  .height = 26,
                                  .caption = AboutTexts::TelegramLink,
                                  .font = ContactLink,
                                  .cursor = TCursor::HandPoint,
                                  .onClick = On(this, &TForm3::Label10Click),
                                  .onMouseMove = OnMouseMove(this, &TForm3::Label10MouseMove)});
    Label12 = new TLabel(Panel2, {.name = "Label12",
                                  .left = 104,
                                  .top = 48,
                                  .width = 265,
                                  .height = 26,
                                  .caption = AboutTexts::WebSite,
                                  .font = ContactLink,
                                  .cursor = TCursor::HandPoint,
                                  .onClick = On(this, &TForm3::Label12Click),
                                  .onMouseMove = OnMouseMove(this, &TForm3::Label12MouseMove)});
    // The e-mail address only looks like a link.
    Label7 = new TLabel(Panel2, {.name = "Label7",
                                 .left = 106,
                                 .top = 16,
                                 .width = 274,
                                 .height = 26,
                                 .caption = AboutTexts::Email,
                                 .font = ContactLink,
                                 .cursor = TCursor::HandPoint});
    // Shares the top of 48 with Label12, whose heading it is, so the two have to be moved
    // together.
    Label11 = new TLabel(Panel2, {.name = "Label11",
                                  .left = 9,
                                  .top = 48,
                                  .width = 85,
                                  .height = 26,
                                  .caption = AboutTexts::WebHeading,
                                  .font = ContactHeading});
}

// Opens TelegramUrl, not the caption TelegramLink. Both constants have to be changed when the
// contact changes, or the label would show one address and open another.
void TForm3::Label10Click(TObject* /*Sender*/)
{
    OpenAddress(AboutTexts::TelegramUrl);
}

// The same split holds here: WebSite is shown and WebSiteUrl is opened.
void TForm3::Label12Click(TObject* /*Sender*/)
{
    OpenAddress(AboutTexts::WebSiteUrl);
}

// Runs again for every further move over the label and then sets the colour it already has, so no
// state has to be kept.
void TForm3::Label10MouseMove(TObject* /*Sender*/, Qt::KeyboardModifiers /*Shift*/, int /*X*/,
                              int /*Y*/)
{
    Label10->SetFontColor(clRed);
}

// Works on its own label only: passing over one link leaves the colour of the other as it was.
void TForm3::Label12MouseMove(TObject* /*Sender*/, Qt::KeyboardModifiers /*Shift*/, int /*X*/,
                              int /*Y*/)
{
    Label12->SetFontColor(clRed);
}

// The pictures are decoded once, when the window is first shown: most runs never open it. A
// picture that cannot be read leaves its control empty.
void TForm3::showEvent(QShowEvent* event)
{
    // A show event also comes each time the window is opened again or restored, so the flag is
    // needed. It is set before loading: a picture that fails is not tried again at the next
    // showing, and a show event that arrives during the loading does not start a second round.
    if (!m_picturesShown) {
        m_picturesShown = true;
        ShowPicture(Image1, ":/pictures/background.jpg");
        ShowPicture(Image2, ":/pictures/banner.jpg");
        ShowPicture(Image3, ":/pictures/portrait1.jpg");
        ShowPicture(Image4, ":/pictures/portrait2.jpg");
    }
    // The base class gets the event on every showing, with the pictures already in their controls
    // the first time, so the window does not appear without them.
    TForm::showEvent(event);
}
