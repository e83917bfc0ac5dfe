// Dates the sounds played on a sink, for the end-to-end tests: records the sink's monitor and
// plays the reference's clicks (half past every second) on the same sink, until SIGTERM or
// SIGINT. Prints "ready" once both run (the clicks start a second or two later), and at the end
// one line per sound that is not a click, in the recording's order:
//   sound ARRIVED HEARD SECONDS
// ARRIVED when its first sample reached the recorder and HEARD when it was heard, dated against
// the clicks beside it ("nan" when none dates it), both seconds since the epoch; SECONDS how long
// it sounded; a sound ends after GAP seconds of silence (default 0.05: a network transport may
// leave short gaps inside a sound and needs a longer one). The server is the client library's
// default (PULSE_SERVER).
// With PROBE_SINK of PROBE_SERVER, a second player clicks there a quarter of a second before every
// second (away from the bells and from the clicks on SINK), placed by that server's timing
// reports as a bell is, and one line more is printed per click it placed:
//   placed AT
// AT when that server's reports say the click was heard. Where PROBE_SINK's sound ends up on
// SINK (a tunnel to it), its clicks are among the sounds, and each one's HEARD less its AT is
// how far the reports of PROBE_SINK are off.
// Usage: morvando_bell_dates SINK [GAP [PROBE_SERVER PROBE_SINK]]
#include "BellDating.h"
#include "MonitorRecorder.h"
#include "ReferencePlayer.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s SINK [GAP [PROBE_SERVER PROBE_SINK]]\n", argv[0]);
        return 2;
    }
    const double gap = argc >= 3 ? std::atof(argv[2]) : 0.05;
    // Taken by sigwait below: blocked before the recorder's and the player's threads start.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const std::string sink = argv[1];
    MonitorRecorder recorder(sink + ".monitor");
    ReferencePlayer reference(sink);
    std::string error;
    if (!recorder.Start(error)) {
        std::fprintf(stderr, "cannot record %s.monitor: %s\n", sink.c_str(), error.c_str());
        return 1;
    }
    if (!reference.Start(error)) {
        std::fprintf(stderr, "cannot play the reference on %s: %s\n", sink.c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<ReferencePlayer> probe;
    if (argc == 5) {
        probe = std::make_unique<ReferencePlayer>(argv[4], argv[3], 0.75);
        if (!probe->Start(error)) {
            std::fprintf(stderr, "cannot play the probe on %s of %s: %s\n", argv[4], argv[3],
                         error.c_str());
            return 1;
        }
        probe->StartClicks();
    }
    reference.StartClicks();
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    recorder.Stop();
    reference.Stop();
    if (probe)
        probe->Stop();
    const dating::Recording recording = dating::Collect(recorder, reference, 3000, gap);
    for (const dating::Onset& sound : recording.sounds) {
        double heard = NAN;
        double spread = 0;
        if (!dating::ReferenceTime(recording, sound.sample, heard, spread))
            heard = NAN;
        std::printf("sound %.4f %.4f %.3f\n", sound.at, heard,
                    static_cast<double>(sound.frames) / MonitorRecorder::Rate);
    }
    if (probe)
        for (const double at : probe->ClickTimes())
            if (!std::isnan(at))
                std::printf("placed %.4f\n", at);
    std::fprintf(stderr, "%zu clicks, %zu steps of the server's timeline\n",
                 recording.clicks.size(), recording.steps.size());
    return 0;
}
