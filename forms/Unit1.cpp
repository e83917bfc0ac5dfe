/*
 * Builds a small borderless window with two buttons and handles their clicks: BitBtn1 goes on to
 * Form2 and hides this form, BitBtn2 closes it. The constructor makes the panel first because both
 * buttons are given it, then binds each click to its method through On.
 */
#include "Unit1.h"

#include "Colors.h"
#include "TBitBtn.h"
#include "TPanel.h"
#include "Unit2.h"

TForm1* Form1 = nullptr;

namespace {
const TFont ButtonFont{.name = "Comic Sans MS", .height = 19, .bold = true, .color = clGreen};
}

TForm1::TForm1(QWidget* owner)
    : TForm(owner, {.name = "Form1",
                    .caption = "Morvando  v.3.3",
                    .clientWidth = 314,
                    .clientHeight = 110,
                    .borderStyle = TBorderStyle::None,
                    .color = clAqua,
                    .iconResource = ":/icons/morvando-48.png"})
{
    Panel1 = new TPanel(this, {.name = "Panel1",
                               .align = TAlign::Client,
                               .edge = TPanelEdge::ClientEdge,
                               .bevelOuter = TBevel::Raised,
                               .bevelInner = TBevel::Lowered,
                               .bevelWidth = 2,
                               .borderWidth = 3});
    // The buttons span 48 to 146 and 168 to 265, leaving 22 between them; a wider caption or font
    // has to fit within these fixed sizes.
    BitBtn2 = new TBitBtn(Panel1, {.name = "BitBtn2",
                                   .left = 48,
                                   .top = 33,
                                   .width = 98,
                                   .height = 41,
                                   .kind = TBitBtnKind::Ignore,
                                   .caption = "Chiqish",
                                   .font = ButtonFont,
                                   .onClick = On(this, &TForm1::BitBtn2Click)});
    BitBtn1 = new TBitBtn(Panel1, {.name = "BitBtn1",
                                   .left = 168,
                                   .top = 33,
                                   .width = 97,
                                   .height = 42,
                                   .kind = TBitBtnKind::OK,
                                   .font = ButtonFont,
                                   .onClick = On(this, &TForm1::BitBtn1Click)});
    // BitBtn1 comes first in the tab order although it is created second and stands to the right.
    SetTabOrder({BitBtn1, BitBtn2});
}

void TForm1::BitBtn1Click(TObject* /*Sender*/)
{
    // Form2 must already point to a form, as it is used unchecked. It is shown before this one is
    // hidden, and this form is kept, not closed.
    Form2->Show();
    SetVisible(false);
}

void TForm1::BitBtn2Click(TObject* /*Sender*/)
{
    Close();
}
