#pragma once

#include "Clock.h"
#include "FakeMultimediaService.h"
#include "FormatSettings.h"
#include "IClock.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QStringList>

#include <gtest/gtest.h>

class FakeClock : public IClock
{
public:
    QDateTime time = QDateTime(QDate(2026, 9, 1), QTime(7, 59, 58));
    QDateTime now() const override { return time; }
    void set(int h, int m, int s) { time.setTime(QTime(h, m, s)); }
};

// The four windows as the program creates them, with a fake clock, a fake sound service and
// the error box replaced by a list of the messages it would have shown.
class FormsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClock(&clock);
        app = new TApplication;
        app->Initialize();
        app->ErrorBoxHook = [this](const QString& text) { errors << text; };
        app->CreateForm(Form1);
        app->CreateForm(Form2, &sound);
        app->CreateForm(Form3);
        app->CreateForm(Form4);
    }
    void TearDown() override
    {
        delete app;
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
        SetClock(nullptr);
    }

    FakeClock clock;
    FakeMultimediaService sound;
    TApplication* app = nullptr;
    QStringList errors;
};
