// Bell timing on the real windows, the real timers and the real sound service: for each bell,
// the delay from the turn of its second to the player's Play call and to its first sample on
// the sink's monitor, and the bells missed or rung twice. The same bells are then rung by a
// naive design (two free-running 1000 ms timers and a check of the clock field's second only).
// Usage: bench_bell_timing DIR  (DIR holds one short WAV file; runs on a display with the
// sound server's sink "bell"). BENCH_VERBOSE=1 also lists every Play call and onset.
#include "BellScheduler.h"
#include "MonitorRecorder.h"
#include "PulseWaveService.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TSoundChooser.h"
#include "TTimer.h"
#include "TimeFormat.h"
#include "TimeParse.h"
#include "TimedMultimediaService.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int SecondsPerDay = 86400;
// Batches of 24 bells per design: BENCH_BATCHES, 5 by default.
int BatchesPerDesign()
{
    const int batches = qEnvironmentVariableIntValue("BENCH_BATCHES");
    return batches > 0 ? batches : 5;
}

struct Bell
{
    int compared = 0;     // scheduler ticks that compared this second
    double playAt = NAN;  // real time of the first Play call for it
    double heardAt = NAN; // real time of its first sample on the monitor
};

using Bells = std::map<qint64, Bell>; // by the epoch second the bell is due

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void RunUntil(double epoch)
{
    const double left = epoch - RealNow();
    if (left > 0)
        RunFor(static_cast<int>(left * 1000));
}

// The epoch second of a second of today's clock (the one nearest to now).
qint64 EpochOf(int secondOfDay)
{
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    qint64 epoch = midnight + secondOfDay;
    const qint64 now = static_cast<qint64>(RealNow());
    if (epoch - now > SecondsPerDay / 2)
        epoch -= SecondsPerDay;
    else if (now - epoch > SecondsPerDay / 2)
        epoch += SecondsPerDay;
    return epoch;
}

// Notes which seconds a scheduler tick compared and when it played.
void Record(Bells& bells, const std::vector<int>& comparedSeconds, const std::vector<double>& plays,
            std::size_t firstPlay)
{
    for (const int second : comparedSeconds) {
        const auto bell = bells.find(EpochOf(second));
        if (bell == bells.end())
            continue;
        ++bell->second.compared;
        if (firstPlay < plays.size() && std::isnan(bell->second.playAt))
            bell->second.playAt = plays[firstPlay];
    }
}

// The seconds the product's scheduler compared in a tick, from its last second before and after.
std::vector<int> ComparedSeconds(std::optional<int> before, std::optional<int> after)
{
    if (!after)
        return {};
    if (!before)
        return {*after};
    const int delta = ((*after - *before) % SecondsPerDay + SecondsPerDay) % SecondsPerDay;
    if (delta > BellScheduler::MaxCatchUpSeconds)
        return {*after};
    std::vector<int> seconds;
    for (int i = 1; i <= delta; ++i)
        seconds.push_back((*before + i) % SecondsPerDay);
    return seconds;
}

// Sets the 24 entries to 24 consecutive seconds starting 3 s from now; returns their bells.
Bells SetBatch()
{
    Bells bells;
    const qint64 base = static_cast<qint64>(RealNow()) + 3;
    for (int n = 1; n <= 24; ++n) {
        const qint64 at = base + n - 1;
        Form4->Entry(n)->SetText(TimeToStr24(QDateTime::fromSecsSinceEpoch(at)));
        bells[at] = Bell{};
    }
    return bells;
}

void RunBatches(Bells& all, Bells*& current)
{
    for (int b = 0; b < BatchesPerDesign(); ++b) {
        Bells batch = SetBatch();
        current = &batch;
        RunUntil(static_cast<double>(batch.rbegin()->first) + 1.5);
        current = nullptr;
        all.insert(batch.begin(), batch.end());
    }
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

struct Summary
{
    int bells = 0, missed = 0, doubled = 0, heard = 0;
    double playMedian = NAN, playP99 = NAN, playMax = NAN;
    double heardMedian = NAN, heardP99 = NAN, heardMax = NAN;
};

Summary Summarise(const Bells& bells, const std::vector<double>& onsets)
{
    Summary s;
    std::vector<double> play, heard;
    for (const auto& [second, bell] : bells) {
        ++s.bells;
        if (bell.compared == 0 || std::isnan(bell.playAt)) {
            ++s.missed;
            continue;
        }
        if (bell.compared > 1)
            ++s.doubled;
        play.push_back((bell.playAt - static_cast<double>(second)) * 1000);
        const auto onset = std::lower_bound(onsets.begin(), onsets.end(), bell.playAt - 0.002);
        if (onset != onsets.end() && *onset < bell.playAt + 0.5) {
            heard.push_back((*onset - static_cast<double>(second)) * 1000);
            ++s.heard;
        }
    }
    s.playMedian = Percentile(play, 0.5);
    s.playP99 = Percentile(play, 0.99);
    s.playMax = Percentile(play, 1.0);
    s.heardMedian = Percentile(heard, 0.5);
    s.heardP99 = Percentile(heard, 0.99);
    s.heardMax = Percentile(heard, 1.0);
    return s;
}

void Print(const char* design, const Summary& s)
{
    std::printf("%s\n", design);
    std::printf("  bells %d, missed %d, doubled %d, heard %d\n", s.bells, s.missed, s.doubled,
                s.heard);
    std::printf("  Play call after the second, ms:  median %7.1f  p99 %7.1f  max %7.1f\n",
                s.playMedian, s.playP99, s.playMax);
    std::printf("  first sample heard after, ms:   median %7.1f  p99 %7.1f  max %7.1f\n",
                s.heardMedian, s.heardP99, s.heardMax);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR-WITH-ONE-WAV\n", argv[0]);
        return 2;
    }
    const QString soundDir = QString::fromLocal8Bit(argv[1]);

    MonitorRecorder recorder("bell.monitor");
    std::string error;
    if (!recorder.Start(error)) {
        std::fprintf(stderr, "cannot record bell.monitor: %s\n", error.c_str());
        return 1;
    }
    PulseWaveService pulse;
    TimedMultimediaService timed(pulse);

    auto* application = new TApplication;
    application->Initialize();
    application->ErrorBoxHook = [](const QString& text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    };
    application->CreateForm(Form1);
    application->CreateForm(Form2, &timed);
    application->CreateForm(Form3);
    application->CreateForm(Form4);
    Form2->Show();

    // The sound, chosen as the operator does; its preview plays.
    Form4->DirectoryListBox1->SetDirectory(soundDir);
    Form4->FileListBox1->SetItemIndex(0);
    Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    RunFor(1500);

    // The product: its own timers and scheduler, watched from around the scheduler's handler.
    Bells* current = nullptr;
    Form2->Timer2->OnTimer = [&](TObject* sender) {
        const std::optional<int> before = Form2->Scheduler().lastSecond();
        const std::size_t firstPlay = timed.Plays().size();
        Form2->Timer2Timer(sender);
        if (current)
            Record(*current, ComparedSeconds(before, Form2->Scheduler().lastSecond()),
                   timed.Plays(), firstPlay);
    };
    Form2->BitBtn3Click(Form2->BitBtn3);
    Bells product;
    RunBatches(product, current);

    // The naive design: both timers free-running from arbitrary points of the second, and a
    // check of the clock field's current second only.
    Form2->Timer2->SetEnabled(false);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> phase(0, 999);
    RunFor(phase(random));
    Form2->Timer1->AlignToSecond(-1, {});
    Form2->Timer2->AlignToSecond(-1, {});
    const int clockPhase = static_cast<int>(std::fmod(RealNow(), 1.0) * 1000);
    RunFor(phase(random));
    const int checkPhase = static_cast<int>(std::fmod(RealNow(), 1.0) * 1000);
    Form2->Timer2->OnTimer = [&](TObject*) {
        const QString clockText = Form2->MaskEdit1->Text();
        const std::size_t firstPlay = timed.Plays().size();
        for (int n = 1; n <= 24; ++n) {
            if (Form4->Entry(n)->Text() == clockText) {
                Form2->MediaPlayer1->Play();
                Form2->Label2->SetCaption(n % 2 ? QStringLiteral("Dars")
                                                : QStringLiteral("Morvando"));
            }
        }
        if (current)
            Record(*current, {StrToTime(clockText).msecsSinceStartOfDay() / 1000}, timed.Plays(),
                   firstPlay);
    };
    Form2->Timer2->SetEnabled(true);
    Bells naive;
    RunBatches(naive, current);
    Form2->Timer1->SetEnabled(false);
    Form2->Timer2->SetEnabled(false);
    RunFor(500);
    recorder.Stop();

    const std::vector<double> onsets = recorder.Onsets(3000);
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
        for (const double at : onsets)
            std::printf("onset %.3f\n", at);
        for (const double at : timed.Plays())
            std::printf("play %.3f\n", at);
    }
    const Summary s = Summarise(product, onsets);
    const Summary n = Summarise(naive, onsets);
    Print("Product: ticks locked to the turn of the second, every second since the last compared",
          s);
    std::printf("\n");
    char naiveTitle[160];
    std::snprintf(naiveTitle, sizeof naiveTitle,
                  "Naive: free-running 1000 ms timers (clock at %d ms, check at %d ms of the "
                  "second), the current second only",
                  clockPhase, checkPhase);
    Print(naiveTitle, n);
    std::printf("RESULT product %d %d %d %d %.1f %.1f %.1f %.1f %.1f %.1f\n", s.bells, s.missed,
                s.doubled, s.heard, s.playMedian, s.playP99, s.playMax, s.heardMedian, s.heardP99,
                s.heardMax);
    std::printf("RESULT naive %d %d %d %d %.1f %.1f %.1f %.1f %.1f %.1f\n", n.bells, n.missed,
                n.doubled, n.heard, n.playMedian, n.playP99, n.playMax, n.heardMedian, n.heardP99,
                n.heardMax);

    delete application;
    return 0;
}
