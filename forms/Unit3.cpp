#include "Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* owner)
    : TForm(owner, {.name = "Form3",
                    .caption = "Help",
                    .clientWidth = 617,
                    .clientHeight = 569,
                    .borderStyle = TBorderStyle::Sizeable,
                    .autoSize = true,
                    .iconResource = ":/icons/help-48.png"})
{
}
