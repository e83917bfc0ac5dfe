#pragma once

#include "Events.h"
#include "TForm.h"

class TPanel;
class TLabel;
class TImage;

// The about window: who made the program and how to reach them. The web and messaging links
// open in the desktop's browser; the pointer passing over a link turns it red for good.
class TForm3 : public TForm
{
public:
    explicit TForm3(QWidget* owner);

    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label8 = nullptr;
    TImage* Image3 = nullptr;
    TImage* Image4 = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label14 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label12 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label11 = nullptr;

    void Label10Click(TObject* Sender);
    void Label12Click(TObject* Sender);
    void Label10MouseMove(TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Label12MouseMove(TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_picturesShown = false;
};

extern TForm3* Form3;
