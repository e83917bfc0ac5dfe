// Holes inside bells: the same short WAV file rung in turn by the program's sound service and by
// a plain player (paplay, a fresh stream per bell, its default buffer), each bell's sound on the
// sink's monitor searched for a run of near-zero samples of 1 ms or more. A hole the plain
// player meets as often as the program is the server's; the program's stream running dry is
// counted from its own log line.
// Usage: bench_bell_holes [--bells N] FILE.wav  (N bells per player, default 200; runs on the
// sound server's sink "bell"). BENCH_VERBOSE=1 lists every hole.
#include "MonitorRecorder.h"
#include "PulseWaveService.h"
#include "RealNow.h"

#include <QCoreApplication>
#include <QEventLoop>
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

std::atomic<int> g_dry{0}; // the program's stream ran dry inside its sound
QtMessageHandler g_previous = nullptr;

void CountDry(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("the stream ran dry inside")))
        ++g_dry;
    if (g_previous)
        g_previous(type, context, message);
}

// When a bell was rung: its sound on the monitor is the one that arrived between the two.
struct Ring
{
    double from;
    double to;
};

struct Tally
{
    int bells = 0, heard = 0, holes = 0;
    double longestMs = 0;
};

Tally Count(const char* player, const std::vector<Ring>& rings,
            const std::vector<MonitorRecorder::Onset>& sounds, const MonitorRecorder& recorder)
{
    constexpr int NearZero = 328; // 1 % of full scale
    constexpr std::size_t Hole = MonitorRecorder::Rate / 1000;
    Tally tally;
    for (const Ring& ring : rings) {
        ++tally.bells;
        const auto sound = std::find_if(sounds.begin(), sounds.end(), [&](const auto& s) {
            return s.at >= ring.from && s.at < ring.to;
        });
        if (sound == sounds.end())
            continue;
        ++tally.heard;
        const std::size_t longest = recorder.LongestHole(*sound, NearZero);
        if (longest >= Hole) {
            ++tally.holes;
            const double ms = 1000.0 * static_cast<double>(longest) / MonitorRecorder::Rate;
            tally.longestMs = std::max(tally.longestMs, ms);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::printf("%s: bell at %.3f, a hole of %.1f ms\n", player, ring.from, ms);
        }
    }
    return tally;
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

    std::vector<Ring> program, plain;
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
        program.push_back({from, RealNow() + 0.1});
        RunFor(250);
        // The plain player's, a stream of its own from start to drain.
        const double plainFrom = RealNow();
        QProcess::execute(QStringLiteral("paplay"),
                          {QStringLiteral("-d"), QStringLiteral("bell"), path});
        plain.push_back({plainFrom, RealNow() + 0.1});
        RunFor(250);
    }
    RunFor(300);
    recorder.Stop();
    static_cast<void>(service.close(id));

    const std::vector<MonitorRecorder::Onset> sounds = recorder.Onsets(3000);
    const Tally p = Count("program", program, sounds, recorder);
    const Tally q = Count("plain", plain, sounds, recorder);
    std::printf("program: %d bells, %d heard, %d with a hole of 1 ms or more (longest %.1f ms); "
                "its stream ran dry inside a sound %d times\n",
                p.bells, p.heard, p.holes, p.longestMs, g_dry.load());
    std::printf("plain player (paplay): %d bells, %d heard, %d with a hole (longest %.1f ms)\n",
                q.bells, q.heard, q.holes, q.longestMs);
    std::printf("RESULT holes %d %d %d %.1f %d %d %d %d %.1f\n", p.bells, p.heard, p.holes,
                p.longestMs, g_dry.load(), q.bells, q.heard, q.holes, q.longestMs);
    return 0;
}
