#pragma once

#include "Clock.h"
#include "FakeClockSync.h"
#include "FakeMultimediaService.h"
#include "FakeSleepInhibitor.h"
#include "FormatSettings.h"
#include "MultimediaService.h"
#include "SteppedClock.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TMaskEdit.h"
#include "TTimer.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The four windows as the program creates them, on the given sound service, a stepped clock,
// and stand-ins for the desktop's inhibitor (unless systemInhibitor) and the clock's
// synchronisation. With hookErrors the error box becomes a list of the messages it would have
// shown; with fixedTimeFormat the windows are made under a 24-hour, leading-zero, ':' time format.
class ProgramFixture
{
public:
    ProgramFixture() = default;
    ProgramFixture(IMultimediaService* sound, bool hookErrors) { Open(sound, hookErrors, true); }
    ~ProgramFixture() { Close(); }
    Q_DISABLE_COPY_MOVE(ProgramFixture)

    void Open(IMultimediaService* sound, bool hookErrors, bool fixedTimeFormat,
              bool systemInhibitor = false)
    {
        if (fixedTimeFormat) {
            TFormatSettings fs;
            SetFormatSettings(fs); // 24-hour, leading zero, ':'
            m_fixedTimeFormat = true;
        }
        SetClock(&clock);
        app = new TApplication;
        app->Initialize();
        if (hookErrors)
            app->ErrorBoxHook = [this](const QString& text) { errors << text; };
        app->CreateForm(Form1);
        app->CreateForm(Form2, sound, systemInhibitor ? nullptr : &inhibitor, &clockSync);
        app->CreateForm(Form3);
        app->CreateForm(Form4);
    }
    void Close()
    {
        if (!app)
            return;
        delete app;
        app = nullptr;
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
        SetClock(nullptr);
        if (m_fixedTimeFormat)
            ResetFormatSettings();
        m_fixedTimeFormat = false;
    }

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

    // Picks an empty "bell.wav" from a folder of the fixture's own, as above.
    void ChooseBell()
    {
        ASSERT_TRUE(m_bellFolder.isValid());
        const QString path = m_bellFolder.filePath(QStringLiteral("bell.wav"));
        QFile bell(path);
        ASSERT_TRUE(bell.open(QIODevice::WriteOnly));
        bell.close();
        ChooseSound(path);
    }

    void Start() { Form2->BitBtn3->click(); }

    SteppedClock clock;
    FakeSleepInhibitor inhibitor;
    FakeClockSync clockSync;
    QStringList errors;
    TApplication* app = nullptr;

private:
    bool m_fixedTimeFormat = false;
    QTemporaryDir m_bellFolder;
};

// The windows for a GoogleTest fixture: a fake sound service, the clock two seconds before the
// first bell, the error box hooked, and the time format the system's.
class FormsFixture : public ::testing::Test, public ProgramFixture
{
protected:
    void SetUp() override
    {
        clock.set(7, 59, 58);
        Open(&sound, true, false);
    }
    void TearDown() override { Close(); }

    FakeMultimediaService sound;
};
