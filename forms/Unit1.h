#pragma once

#include "Events.h"
#include "TForm.h"

class TPanel;
class TBitBtn;

// The welcome window: the application's main form, "OK" leads on, "Chiqish" ends the program.
class TForm1 : public TForm
{
public:
    explicit TForm1(QWidget* owner);

    TPanel* Panel1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;

    void BitBtn1Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
};

extern TForm1* Form1;
