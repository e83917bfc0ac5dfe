// Resident memory of the real windows before and after a day of clock and scheduler ticks: a
// fake clock steps through 00:00:00..23:59:59 and each second gets a clock tick and a scheduler
// tick, as fast as they go, with the window shown and repainted; the sound service plays
// nothing. Usage: bench_day_memory DIR  (DIR holds one WAV file).
#include "Clock.h"
#include "FakeMultimediaService.h"
#include "ResidentMemory.h"
#include "SteppedClock.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TTimer.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR-WITH-ONE-WAV\n", argv[0]);
        return 2;
    }
    SteppedClock clock(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    SetClock(&clock);
    FakeMultimediaService sound; // plays nothing
    sound.logCalls = false;
    auto* application = new TApplication;
    application->Initialize();
    int errors = 0;
    application->ErrorBoxHook = [&errors](const QString&) { ++errors; };
    application->CreateForm(Form1);
    application->CreateForm(Form2, &sound);
    application->CreateForm(Form3);
    application->CreateForm(Form4);
    Form2->Show();
    Form4->DirectoryListBox1->SetDirectory(QString::fromLocal8Bit(argv[1]));
    Form4->FileListBox1->SetItemIndex(0);
    Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    Form2->BitBtn3Click(Form2->BitBtn3);
    RunFor(1000);
    const long before = ResidentKiB();

    QElapsedTimer elapsed;
    elapsed.start();
    const QDateTime midnight = clock.time;
    for (int second = 0; second < 86400; ++second) {
        clock.time = midnight.addSecs(second);
        Form2->Timer1->Tick();
        Form2->Timer2->Tick();
        if (second % 100 == 0)
            QCoreApplication::processEvents();
    }
    const qint64 ms = elapsed.elapsed();
    RunFor(1000);
    const long after = ResidentKiB();
    std::printf("RESULT day %ld %ld %d %d %lld\n", before, after, sound.plays - 1, errors,
                static_cast<long long>(ms));

    delete application;
    SetClock(nullptr);
    return 0;
}
