// Bell timing on the real windows, the real timers and the real sound service: for each bell,
// the delay from the turn of its second to the player's Play call and to its first sample on
// the sink's monitor, and the bells missed or rung twice. The same bells are then rung by a
// naive design (two free-running 1000 ms timers and a check of the clock field's second only).
// The first sample is dated twice: by when it reached the recorder (which adds the server's
// delivery: up to a 5.3 ms period on PipeWire), and against a reference player on the same sink,
// by its distance in samples from the reference's clicks beside it (see ReferencePlayer).
// Usage: bench_bell_timing [--busy N] [--hiccup MS] [--hang SECONDS] [--no-cue] DIR  (DIR holds one
// short WAV file; runs on a display with the sound server's sink "bell"). BENCH_VERBOSE=1 also
// lists every Play call and onset.
//   --no-cue       the bells are not readied a second ahead: each sound starts at its Play call,
//                  as the program did before it placed the first sample on the second (the
//                  naive design is left out).
//   --busy N       N processes spinning at normal priority while the product's bells ring (the
//                  naive design is left out): bell timing on a machine kept fully busy.
//   --hiccup MS    the sound server is stopped (SIGSTOP) for MS at a random point of the quarter
//                  second before each bell (the naive design is left out): a server held up
//                  while a bell is placed, as an idle virtual machine's scheduling does now and
//                  then.
//   --hang SECONDS the sound server is stopped (SIGSTOP) for SECONDS while a bell comes due every
//                  second: the longest stall of the window thread, the failures reported, and
//                  when the first bell after it runs again (SIGCONT) is heard.
#include "BellDating.h"
#include "BellScheduler.h"
#include "MonitorRecorder.h"
#include "PulseWaveService.h"
#include "ReferencePlayer.h"
#include "SoundServerProcess.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TLabel.h"
#include "TMaskEdit.h"
#include "TMediaPlayer.h"
#include "TTimer.h"
#include "TimeFormat.h"
#include "TimeParse.h"
#include "TimedMultimediaService.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

using dating::Click;
using dating::Onset;
using dating::Recording;
using dating::ReferenceTime;

struct Summary
{
    int bells = 0, missed = 0, doubled = 0, heard = 0;
    double playMedian = NAN, playP99 = NAN, playMax = NAN;
    double heardMedian = NAN, heardP99 = NAN, heardMax = NAN;
    double errorP99 = NAN; // |heard - second|: early counts as much as late
    // The same dated against the reference player, and how far its two clicks beside a bell
    // disagreed at most.
    int referenced = 0;
    double refMedian = NAN, refP99 = NAN, refMax = NAN, refErrorP99 = NAN, refSpread = NAN;
};

Summary Summarise(const Bells& bells, const Recording& recording)
{
    Summary s;
    const std::vector<Onset>& onsets = recording.sounds;
    std::vector<double> play, heard, error, ref, refError, spreads;
    for (const auto& [second, bell] : bells) {
        ++s.bells;
        if (bell.compared == 0 || std::isnan(bell.playAt)) {
            ++s.missed;
            continue;
        }
        if (bell.compared > 1)
            ++s.doubled;
        play.push_back((bell.playAt - static_cast<double>(second)) * 1000);
        // A bell readied ahead is heard at its second, before the Play call that takes it up;
        // one played late is looked for from shortly before its Play call.
        const double from = std::max(static_cast<double>(second), bell.playAt) - 0.1;
        const auto onset = std::lower_bound(onsets.begin(), onsets.end(), from,
                                            [](const Onset& o, double t) { return o.at < t; });
        if (onset != onsets.end() && onset->at < bell.playAt + 0.5) {
            heard.push_back((onset->at - static_cast<double>(second)) * 1000);
            error.push_back(std::fabs(heard.back()));
            ++s.heard;
            double at = 0, spread = 0;
            if (ReferenceTime(recording, onset->sample, at, spread)) {
                ref.push_back((at - static_cast<double>(second)) * 1000);
                refError.push_back(std::fabs(ref.back()));
                spreads.push_back(spread * 1000);
                ++s.referenced;
                if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                    std::printf("bell %lld: heard %+.1f ms, against the reference %+.2f ms\n",
                                static_cast<long long>(second), heard.back(), ref.back());
            }
        }
    }
    s.refMedian = Percentile(ref, 0.5);
    s.refP99 = Percentile(ref, 0.99);
    s.refMax = Percentile(ref, 1.0);
    s.refErrorP99 = Percentile(refError, 0.99);
    s.refSpread = Percentile(spreads, 1.0);
    s.playMedian = Percentile(play, 0.5);
    s.playP99 = Percentile(play, 0.99);
    s.playMax = Percentile(play, 1.0);
    s.heardMedian = Percentile(heard, 0.5);
    s.heardP99 = Percentile(heard, 0.99);
    s.heardMax = Percentile(heard, 1.0);
    s.errorP99 = Percentile(error, 0.99);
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
    std::printf("  heard, |error| from the second, ms:          p99 %7.1f\n", s.errorP99);
    if (s.referenced == 0)
        return;
    std::printf("  against the reference player (%d bells dated; its clicks beside a bell agree "
                "to %.2f ms):\n",
                s.referenced, s.refSpread);
    std::printf("    first sample heard after, ms: median %7.1f  p99 %7.1f  max %7.1f\n",
                s.refMedian, s.refP99, s.refMax);
    std::printf("    heard, |error| from the second, ms:        p99 %7.1f\n", s.refErrorP99);
}

// The fields of a RESULT line after its label.
void PrintResult(const char* label, const Summary& s)
{
    std::printf("RESULT %s %d %d %d %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f "
                "%.2f %d\n",
                label, s.bells, s.missed, s.doubled, s.heard, s.playMedian, s.playP99, s.playMax,
                s.heardMedian, s.heardP99, s.heardMax, s.errorP99, s.refMedian, s.refP99, s.refMax,
                s.refErrorP99, s.refSpread, s.referenced);
}

// Processes that spin at normal priority until they are killed.
std::vector<pid_t> StartBusyLoops(int count)
{
    std::vector<pid_t> loops;
    for (int n = 0; n < count; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            std::atomic<unsigned long> spin = 0;
            for (;;)
                spin.fetch_add(1, std::memory_order_relaxed);
        }
        if (pid > 0)
            loops.push_back(pid);
    }
    return loops;
}

void StopBusyLoops(const std::vector<pid_t>& loops)
{
    for (const pid_t pid : loops) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Holds the sound server up (SIGSTOP, then SIGCONT) for a few milliseconds at a random point of
// the quarter second before every second, from its own thread, until it is destroyed.
class ServerHiccups
{
public:
    ServerHiccups(pid_t server, int ms) : m_thread([this, server, ms] { Run(server, ms); }) {}
    ~ServerHiccups()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    ServerHiccups(const ServerHiccups&) = delete;
    ServerHiccups& operator=(const ServerHiccups&) = delete;

private:
    void Run(pid_t server, int ms)
    {
        std::mt19937 random(std::random_device{}());
        std::uniform_real_distribution<double> before(0.04, 0.22);
        std::unique_lock lock(m_mutex);
        // Once before each second, the next one a hold has not come before yet.
        for (double second = std::floor(RealNow()) + 1;; second += 1) {
            const double now = RealNow();
            const double at = second - before(random);
            if (at < now + 0.01)
                continue;
            if (m_wake.wait_for(lock, std::chrono::duration<double>(at - now),
                                [this] { return m_stop; }))
                return;
            kill(server, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(server, SIGCONT);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: it runs once the rest is made
};

// The window thread's time spent waiting for a processor so far, in seconds.
double WaitedForACpu()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e9 : 0;
}

// The longest gaps between the ticks of a 10 ms timer on the window thread, as they are and
// less the time the thread waited for a processor.
struct StallProbe
{
    QTimer timer;
    QElapsedTimer since;
    double waited = 0;
    double longestGap = 0;
    double longestHeld = 0;

    void Start()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const double nowWaited = WaitedForACpu();
            const double gap = double(since.nsecsElapsed()) / 1e6;
            since.restart();
            longestGap = std::max(longestGap, gap);
            longestHeld = std::max(longestHeld, gap - (nowWaited - waited) * 1000);
            waited = nowWaited;
        });
        waited = WaitedForACpu();
        since.start();
        timer.start();
    }
};

struct HangResult
{
    double normalGap = NAN, normalHeld = NAN; // while the server answers, for comparison
    double longestGap = NAN, longestHeld = NAN;
    int bells = 0, reported = 0;
    double firstHeardAfter = NAN; // ms after the second of the first bell due after SIGCONT
    // Sounds heard after SIGCONT before that bell: bells called while the server was stopped
    // and played late once it ran again; the latest of them, in ms after its own second.
    int lateBells = 0;
    double latestLateMs = NAN;
};

// A batch of bells, one a second; the server stopped after the third for `seconds`.
HangResult RunHang(int seconds, const int& errors, MonitorRecorder& recorder)
{
    HangResult result;
    const pid_t server = SoundServerProcess();
    if (server <= 0) {
        std::fprintf(stderr, "cannot find the sound server's process\n");
        return result;
    }
    const qint64 base = static_cast<qint64>(RealNow()) + 3;
    const int count = std::min(24, seconds + 6);
    for (int n = 1; n <= 24; ++n) {
        const qint64 at = n <= count ? base + n - 1 : base + SecondsPerDay / 2; // the rest: later
        Form4->Entry(n)->SetText(TimeToStr24(QDateTime::fromSecsSinceEpoch(at)));
    }
    {
        StallProbe normal;
        normal.Start();
        RunUntil(static_cast<double>(base) + 2.5);
        result.normalGap = normal.longestGap;
        result.normalHeld = normal.longestHeld;
    }
    const int errorsBefore = errors;
    StallProbe probe;
    probe.Start();
    kill(server, SIGSTOP);
    RunUntil(static_cast<double>(base) + 2.5 + seconds);
    kill(server, SIGCONT);
    probe.timer.stop();
    const double resumed = RealNow();
    RunUntil(static_cast<double>(base + count) + 1.5);
    result.longestGap = probe.longestGap;
    result.longestHeld = probe.longestHeld;
    result.bells = seconds;
    result.reported = errors - errorsBefore;
    const double firstDue = std::ceil(resumed);
    // A bell is heard on its second give or take the recorder's own delivery, some milliseconds
    // either way on the monitor; one heard more than 50 ms before the first second due is an
    // earlier bell, played late.
    constexpr double Delivery = 0.05;
    for (const Onset& onset : recorder.Onsets(3000)) {
        if (onset.at >= resumed && onset.at < firstDue - Delivery) {
            ++result.lateBells;
            result.latestLateMs = (onset.at - std::floor(onset.at)) * 1000;
        }
        if (onset.at >= firstDue - Delivery) {
            result.firstHeardAfter = (onset.at - firstDue) * 1000;
            break;
        }
    }
    return result;
}

void PrintVerbose(const Recording& recording, const TimedMultimediaService& timed)
{
    if (!qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        return;
    for (const Onset& onset : recording.sounds)
        std::printf("onset %.3f\n", onset.at);
    for (const Click& click : recording.clicks)
        std::printf("click %.4f at sample %zu, reached the recorder %+.1f ms after\n", click.heard,
                    click.sample, (click.arrived - click.heard) * 1000);
    for (const double at : timed.Plays())
        std::printf("play %.3f\n", at);
}

// Stops both timers and the reference, lets the last sound reach the recorder, and returns
// what it heard.
Recording StopAndCollect(MonitorRecorder& recorder, ReferencePlayer& reference,
                         const TimedMultimediaService& timed)
{
    Form2->Timer1->SetEnabled(false);
    Form2->Timer2->SetEnabled(false);
    RunFor(500);
    recorder.Stop();
    reference.Stop();
    Recording recording = dating::Collect(recorder, reference, 3000);
    PrintVerbose(recording, timed);
    return recording;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    int busy = 0;
    int hangSeconds = 0;
    int hiccupMs = 0;
    bool cues = true;
    QString soundDir;
    bool wrong = false;
    const QStringList args = qtApplication.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--busy") && i + 1 < args.size())
            busy = args[++i].toInt();
        else if (args[i] == QStringLiteral("--hiccup") && i + 1 < args.size())
            hiccupMs = args[++i].toInt();
        else if (args[i] == QStringLiteral("--hang") && i + 1 < args.size())
            hangSeconds = args[++i].toInt();
        else if (args[i] == QStringLiteral("--no-cue"))
            cues = false;
        else if (soundDir.isEmpty() && !args[i].startsWith(u'-'))
            soundDir = args[i];
        else
            wrong = true;
    }
    if (wrong || soundDir.isEmpty() || busy < 0 || hangSeconds < 0 || hiccupMs < 0) {
        std::fprintf(stderr,
                     "usage: %s [--busy N] [--hiccup MS] [--hang SECONDS] [--no-cue] "
                     "DIR-WITH-ONE-WAV\n",
                     argv[0]);
        return 2;
    }

    MonitorRecorder recorder("bell.monitor");
    std::string error;
    if (!recorder.Start(error)) {
        std::fprintf(stderr, "cannot record bell.monitor: %s\n", error.c_str());
        return 1;
    }
    // Started seconds before its first click, so that its stream has settled by then (no
    // reference while the server is stopped: it would stop with it).
    ReferencePlayer reference("bell");
    if (hangSeconds == 0 && !reference.Start(error)) {
        std::fprintf(stderr, "cannot play the reference on bell: %s\n", error.c_str());
        return 1;
    }
    PulseWaveService pulse;
    TimedMultimediaService timed(pulse);
    timed.cues = cues;

    int errors = 0;
    auto* application = new TApplication;
    application->Initialize();
    application->ErrorBoxHook = [&errors](const QString& text) {
        ++errors;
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

    if (hangSeconds > 0) {
        Form2->BitBtn3Click(Form2->BitBtn3);
        const HangResult h = RunHang(hangSeconds, errors, recorder);
        recorder.Stop();
        std::printf("Sound server stopped (SIGSTOP) for %d s, a bell due every second\n",
                    hangSeconds);
        std::printf("  longest window-thread stall, ms: %7.1f (%.1f less waiting for a processor)\n"
                    "  the same before the stop, ms:     %7.1f (%.1f)\n",
                    h.longestGap, h.longestHeld, h.normalGap, h.normalHeld);
        std::printf("  failures reported: %d; first bell after SIGCONT heard after %.1f ms\n",
                    h.reported, h.firstHeardAfter);
        std::printf("  bells called while it was stopped and heard once it ran again: %d",
                    h.lateBells);
        if (h.lateBells > 0)
            std::printf(" (the last %.1f ms after its second)", h.latestLateMs);
        std::printf("\n");
        std::printf("RESULT hang %.1f %.1f %d %.1f %.1f %.1f %d %.1f\n", h.longestGap,
                    h.longestHeld, h.reported, h.firstHeardAfter, h.normalGap, h.normalHeld,
                    h.lateBells, h.latestLateMs);
        delete application;
        return 0;
    }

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
    reference.StartClicks();
    Form2->BitBtn3Click(Form2->BitBtn3);
    Bells product;
    const std::vector<pid_t> loops = StartBusyLoops(busy);
    {
        std::optional<ServerHiccups> hiccups;
        if (hiccupMs > 0) {
            const pid_t server = SoundServerProcess();
            if (server <= 0) {
                std::fprintf(stderr, "cannot find the sound server's process\n");
                return 1;
            }
            hiccups.emplace(server, hiccupMs);
        }
        RunBatches(product, current);
    }
    StopBusyLoops(loops);

    if (busy > 0 || !cues || hiccupMs > 0) {
        const Summary s = Summarise(product, StopAndCollect(recorder, reference, timed));
        char held[120] = "";
        if (hiccupMs > 0)
            std::snprintf(held, sizeof held,
                          ", the sound server held up %d ms in the quarter second before each bell",
                          hiccupMs);
        char title[320];
        std::snprintf(title, sizeof title, "Product%s%s%s",
                      busy > 0 ? ", with busy loops at normal priority beside it" : "", held,
                      cues ? "" : ", each sound started at its Play call (as before cues)");
        Print(title, s);
        const char* kind = busy > 0 ? (cues ? "busy" : "busy-before") : "before";
        if (hiccupMs > 0)
            kind = cues ? "hiccup" : "hiccup-before";
        PrintResult(kind, s);
        delete application;
        return 0;
    }

    // The naive design: both timers free-running from arbitrary points of the second, and a
    // check of the clock field's current second only. Its bells come at any point of a second,
    // so the reference's clicks stop.
    Form2->Timer2->SetEnabled(false);
    reference.StopClicks();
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
    const Recording recording = StopAndCollect(recorder, reference, timed);
    const Summary s = Summarise(product, recording);
    const Summary n = Summarise(naive, recording);
    Print("Product: ticks locked to the turn of the second, every second since the last compared",
          s);
    std::printf("\n");
    char naiveTitle[160];
    std::snprintf(naiveTitle, sizeof naiveTitle,
                  "Naive: free-running 1000 ms timers (clock at %d ms, check at %d ms of the "
                  "second), the current second only",
                  clockPhase, checkPhase);
    Print(naiveTitle, n);
    PrintResult("product", s);
    PrintResult("naive", n);

    delete application;
    return 0;
}
