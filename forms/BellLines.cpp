#include "BellLines.h"

#include "BellLog.h"
#include "Clock.h"

#include <algorithm>

namespace {

// A report is a line's when the bell was heard from this long before its second (a cued bell
// is heard before the tick that plays it) to this long after its Play call.
constexpr std::int64_t HeardBeforeSecondUsecs = 300000;
constexpr auto HeardAfterPlay = std::chrono::milliseconds(800);
constexpr std::size_t ReportsKept = 4;

} // namespace

void BellLines::Rung(int entry, int dueSecond, const QTime& called, const QString& note,
                     bool afterPlaying)
{
    const Line line{entry, dueSecond, called, note, afterPlaying, SteadyNow()};
    // The report may have come first: a cued bell is heard at its second, before its tick. A
    // bell whose Play let a sound still playing play on started nothing: the report of that
    // sound (a preview begun just before the second) is not its own.
    for (const MciHeardAt heard : afterPlaying ? std::vector<MciHeardAt>{} : m_reports) {
        if (Matches(line, heard)) {
            Write(line, heard);
            return;
        }
    }
    m_waiting.push_back(line);
}

void BellLines::Heard(MciHeardAt at)
{
    // Every bell of one Play shares its report; one that matches no line is kept for a while.
    const auto matched = std::erase_if(m_waiting, [at](const Line& line) {
        if (line.afterPlaying || !Matches(line, at))
            return false;
        Write(line, at);
        return true;
    });
    if (matched == 0) {
        if (m_reports.size() == ReportsKept)
            m_reports.erase(m_reports.begin());
        m_reports.push_back(at);
    }
}

void BellLines::PlayFailed(const QString& why)
{
    // The error box's sentence, as the reason in a line.
    QString reason = why;
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    for (const Line& line : m_waiting)
        WriteUnheard(line, reason);
    m_waiting.clear();
}

void BellLines::Expire()
{
    const std::chrono::steady_clock::time_point now = SteadyNow();
    std::erase_if(m_reports, [now](MciHeardAt heard) { return now - heard > ReportWait; });
    std::erase_if(m_waiting, [now](const Line& line) {
        if (now - line.at < ReportWait)
            return false;
        WriteUnheard(line, line.afterPlaying
                               ? QStringLiteral("the previous sound was still playing")
                               : QStringLiteral("the sound server did not report it"));
        return true;
    });
}

bool BellLines::Matches(const Line& line, MciHeardAt heard)
{
    return MicrosecondsFromSecondAt(heard, line.dueSecond) >= -HeardBeforeSecondUsecs &&
           heard - line.at <= HeardAfterPlay;
}

void BellLines::Write(const Line& line, MciHeardAt heard)
{
    const double heardMs =
        static_cast<double>(MicrosecondsFromSecondAt(heard, line.dueSecond)) / 1000.0;
    if (line.note.isEmpty())
        BellLog::Rung(line.entry, line.dueSecond, line.called, heardMs);
    else // played, into silence
        BellLog::NotHeard(line.entry, line.dueSecond, line.called,
                          QStringLiteral("it played ") + line.note, heardMs);
}

void BellLines::WriteUnheard(const Line& line, const QString& why)
{
    BellLog::NotHeard(line.entry, line.dueSecond, line.called, why);
}
