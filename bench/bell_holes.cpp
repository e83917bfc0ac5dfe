// Holes inside bells: the same short WAV file rung in turn by the program's sound service and by
// a plain player (paplay, a fresh stream per bell, its default buffer), each bell's sound on the
// sink's monitor searched for a run of near-zero samples of 1 ms or more. A hole the plain
// player meets as often as the program is the server's. Where the program's stream ran dry is
// counted from the sound thread's own log lines, its debug lines included: inside the sound
// (a hole of its own), in front of it or after it (none heard).
// Usage: bench_bell_holes [--bells N] FILE.wav  (N bells per player, default 200; runs on the
// sound server's sink "bell"). BENCH_VERBOSE=1 lists every hole and shows the sound thread's
// debug lines.
#include "MonitorRecorder.h"
#include "PulseWaveService.h"
#include "RealNow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Where the program's stream ran dry, by the sound thread's log (which it writes from its own
// thread): inside its sound, in front of it, after it.
std::atomic<int> g_dryInside{0}, g_dryInFront{0}, g_dryAfter{0};
QtMessageHandler g_previous = nullptr;
bool g_verbose = false;

void CountDry(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    bool known = true;
    if (message.startsWith(QStringLiteral("the stream ran dry inside its sound")))
        ++g_dryInside;
    else if (message.startsWith(QStringLiteral("the stream ran dry in front of its sound")))
        ++g_dryInFront;
    else if (message.startsWith(QStringLiteral("the stream ran dry after its sound")))
        ++g_dryAfter;
    else
        known = false;
    // The debug lines were turned on for the count; shown as before, they would bury the rest.
    const bool soundDebug =
        type == QtDebugMsg && context.category && qstrcmp(context.category, "morvando.sound") == 0;
    if (g_previous &&
        (!soundDebug || g_verbose || (!known && message.contains(QStringLiteral("ran dry")))))
        g_previous(type, context, message);
}

// When a bell was rung: its sound on the monitor is what arrived between the two.
struct Ring
{
    double from;
    double to;
    bool plain; // paplay's, else the program's
};

struct Tally
{
    int bells = 0, heard = 0, holes = 0;
    double longestMs = 0;
};

struct Counts
{
    Tally program, plain;
    double shortestSilenceMs = -1; // between one bell's sound and the next's; -1 with none
};

// Each bell's sound is searched whole, from the first loud sample that arrived while it was rung
// to the last: a hole longer than the recorder's gap between sounds splits it in two there, and
// is still this bell's. Consecutive bells' sounds must stay apart on the monitor, or one would
// be taken for part of the other: the shortest silence between them tells how far they are.
Counts Count(const std::vector<Ring>& rings, const std::vector<MonitorRecorder::Onset>& sounds,
             const MonitorRecorder& recorder)
{
    constexpr int NearZero = 328; // 1 % of full scale
    constexpr std::size_t Hole = MonitorRecorder::Rate / 1000;
    Counts counts;
    std::optional<std::size_t> previousEnd;
    for (const Ring& ring : rings) {
        Tally& tally = ring.plain ? counts.plain : counts.program;
        ++tally.bells;
        const auto first = std::find_if(sounds.begin(), sounds.end(),
                                        [&](const auto& s) { return s.at >= ring.from; });
        const auto end =
            std::find_if(first, sounds.end(), [&](const auto& s) { return s.at >= ring.to; });
        if (first == end)
            continue;
        ++tally.heard;
        const MonitorRecorder::Onset& last = *(end - 1);
        const MonitorRecorder::Onset whole{first->at, first->sample,
                                           last.sample + last.frames - first->sample};
        if (previousEnd) {
            const double silenceMs =
                1000.0 * static_cast<double>(whole.sample - *previousEnd) / MonitorRecorder::Rate;
            if (counts.shortestSilenceMs < 0 || silenceMs < counts.shortestSilenceMs)
                counts.shortestSilenceMs = silenceMs;
        }
        previousEnd = whole.sample + whole.frames;
        const std::size_t longest = recorder.LongestHole(whole, NearZero);
        if (longest >= Hole) {
            ++tally.holes;
            const double ms = 1000.0 * static_cast<double>(longest) / MonitorRecorder::Rate;
            tally.longestMs = std::max(tally.longestMs, ms);
            if (g_verbose)
                std::printf("%s: bell at %.3f, a hole of %.1f ms\n",
                            ring.plain ? "plain" : "program", ring.from, ms);
        }
    }
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int bells = 200;
    QString path;
    const QStringList args = application.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--bells") && i + 1 < args.size())
            bells = args[++i].toInt();
        else
            path = args[i];
    }
    if (path.isEmpty() || bells <= 0) {
        std::fprintf(stderr, "usage: %s [--bells N] FILE.wav\n", argv[0]);
        return 2;
    }
    g_verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");
    // Where the stream ran dry in front of its sound or after it is told at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("morvando.sound.debug=true"));
    g_previous = qInstallMessageHandler(CountDry);

    MonitorRecorder recorder("bell.monitor");
    std::string error;
    if (!recorder.Start(error)) {
        std::fprintf(stderr, "cannot record bell.monitor: %s\n", error.c_str());
        return 1;
    }
    PulseWaveService service;
    MciDeviceId id = 0;
    if (service.open(path, id) != MciOk) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    RunFor(2000); // the recorder's small blocks take over from the idle sink's large ones

    // Each player's bell is rung once the other's has ended (the program's stream drained,
    // paplay exited: its last sample has been played) and a pause has passed. The sounds must
    // stay apart on the monitor by more than the recorder's 50 ms between sounds, or two bells
    // would be taken for one with a hole; the pause keeps them so even when the server is held
    // up for a while in it (the sink does not render meanwhile, and the silence heard is that
    // much shorter). A bell's sound is what arrived from its start to the next bell's.
    constexpr int PauseMs = 150;
    const double started = RealNow();
    std::vector<Ring> rings;
    int failed = 0; // the program's bells that did not end as played to their end
    for (int bell = 0; bell < bells; ++bell) {
        // The program's bell, as the player rings it: from the start, to its end.
        std::optional<MciResult> ended;
        if (bell > 0 && service.seekToStart(id) != MciOk)
            return 1;
        const double from = RealNow();
        if (service.play(id, [&ended](MciResult result) { ended = result; }) != MciOk)
            return 1;
        while (!ended && RealNow() < from + 5)
            RunFor(5);
        if (ended != MciOk)
            ++failed;
        rings.push_back({from, 0, false});
        RunFor(PauseMs);
        // The plain player's, a stream of its own from start to drain.
        const double plainFrom = RealNow();
        QProcess::execute(QStringLiteral("paplay"),
                          {QStringLiteral("-d"), QStringLiteral("bell"), path});
        rings.push_back({plainFrom, 0, true});
        RunFor(PauseMs);
    }
    RunFor(300);
    const double took = RealNow() - started;
    recorder.Stop();
    static_cast<void>(service.close(id));
    for (std::size_t i = 0; i < rings.size(); ++i)
        rings[i].to = i + 1 < rings.size() ? rings[i + 1].from : RealNow();

    const Counts counts = Count(rings, recorder.Onsets(3000), recorder);
    const Tally& p = counts.program;
    const Tally& q = counts.plain;
    std::printf("program: %d bells, %d heard, %d with a hole of 1 ms or more (longest %.1f ms); "
                "%d not played to their end\n",
                p.bells, p.heard, p.holes, p.longestMs, failed);
    std::printf("  its stream ran dry (its log): inside a sound %d times, in front of one %d, "
                "after one %d\n",
                g_dryInside.load(), g_dryInFront.load(), g_dryAfter.load());
    std::printf("plain player (paplay): %d bells, %d heard, %d with a hole (longest %.1f ms)\n",
                q.bells, q.heard, q.holes, q.longestMs);
    std::printf("%d bells per player in %.0f s; the shortest silence between two bells' sounds "
                "%.0f ms\n",
                bells, took, counts.shortestSilenceMs);
    std::printf("RESULT holes %d %d %d %.1f %d %d %d %d %.1f %d %d %.0f\n", p.bells, p.heard,
                p.holes, p.longestMs, g_dryInside.load(), q.bells, q.heard, q.holes, q.longestMs,
                g_dryInFront.load(), g_dryAfter.load(), counts.shortestSilenceMs);
    return 0;
}
