#pragma once

#include "TForm.h"

// The about window: who made the program and how to reach them.
class TForm3 : public TForm
{
public:
    explicit TForm3(QWidget* owner);
};

extern TForm3* Form3;
