#pragma once

#include "Clock.h"
#include "FormatSettings.h"
#include "IClock.h"
#include "MultimediaService.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TMaskEdit.h"
#include "TSoundChooser.h"
#include "TTimer.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QStringList>

#include <gtest/gtest.h>

// The wall clock the windows read; a test moves it as it likes, jumps included.
class SteppedClock : public IClock
{
public:
    QDateTime time = QDateTime(QDate(2026, 9, 1), QTime(7, 0, 0));
    QDateTime now() const override { return time; }
    void set(int h, int m, int s) { time.setTime(QTime(h, m, s)); }
};

// The four windows as the program creates them, on the given sound service and a stepped
// clock. With hookErrors the error box becomes a list of the messages it would have shown.
class ProgramFixture
{
public:
    ProgramFixture(IMultimediaService* sound, bool hookErrors)
    {
        TFormatSettings fs;
        SetFormatSettings(fs); // 24-hour, leading zero, ':'
        SetClock(&clock);
        m_app = new TApplication;
        m_app->Initialize();
        if (hookErrors)
            m_app->ErrorBoxHook = [this](const QString& text) { errors << text; };
        m_app->CreateForm(Form1);
        m_app->CreateForm(Form2, sound);
        m_app->CreateForm(Form3);
        m_app->CreateForm(Form4);
    }
    ~ProgramFixture()
    {
        delete m_app;
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
        SetClock(nullptr);
        ResetFormatSettings();
    }
    Q_DISABLE_COPY_MOVE(ProgramFixture)

    // One second of the program at the clock's time: the clock tick, then the scheduler tick.
    void Tick()
    {
        Form2->Timer1->Tick();
        if (Form2->Timer2->Enabled())
            Form2->Timer2->Tick();
    }
    void Second(int h, int m, int s)
    {
        clock.set(h, m, s);
        Tick();
    }

    // Picks the WAV file in the sound chooser as the operator does (its preview plays).
    void ChooseSound(const QString& path)
    {
        const QFileInfo file(path);
        Form4->DirectoryListBox1->SetDirectory(file.absolutePath());
        const QList<QListWidgetItem*> found =
            Form4->FileListBox1->findItems(file.fileName(), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << path.toStdString();
        Form4->FileListBox1->SetItemIndex(Form4->FileListBox1->row(found.front()));
        Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    }

    void Start() { Form2->BitBtn3->click(); }

    SteppedClock clock;
    QStringList errors;

private:
    TApplication* m_app = nullptr;
};
