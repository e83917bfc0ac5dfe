// The sound server lost or hung between bells and the chosen WAV file changed on disk, through
// the real windows and the real sound service on a private server.
#include "PreciseWait.h"
#include "SoundServerFixture.h"
#include "StallProbe.h"
#include "WaveFixtures.h"

#include "PulseWaveService.h"
#include "TBitBtn.h"
#include "TLabel.h"
#include "TMediaPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

using namespace wavefixtures;

namespace {

constexpr double ToneSeconds = 0.6;
// The most a bell's tick may hold the window thread, the play of the bell included.
constexpr qint64 HeldMs = 100;

bool WriteRing(const QString& path, double seconds = ToneSeconds)
{
    return writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, seconds);
}

class SoundFaultsTest : public SoundServerFixture
{
protected:
    SoundFaultsTest() : SoundServerFixture(ToneSeconds) {}

    void SetUp() override
    {
        SoundServerFixture::SetUp();
        if (!Prepared())
            return;
        OpenProgram();
        ASSERT_NO_FATAL_FAILURE(ChooseRing());
        program->Second(7, 59, 59);
        program->Start();
    }

    // A bell at h:m:s. Returns how long the tick held the program, in ms.
    qint64 Bell(int h, int m, int s)
    {
        program->Second(h, m, s - 1);
        QElapsedTimer held;
        held.start();
        program->Second(h, m, s);
        const qint64 ms = held.elapsed();
        QCoreApplication::processEvents(); // the queued error box, if any
        return ms;
    }

    // Waits until the bell just rung has ended; false when it did not within ms.
    bool Ended(int ms = 6000)
    {
        return QTest::qWaitFor([] { return !Form2->MediaPlayer1->Playing(); }, ms);
    }

    // How long the sound of the bell just rung went on, in seconds (-1: it did not end); waited
    // for precisely, since the wait is the measure.
    double SoundSeconds()
    {
        QElapsedTimer clock;
        clock.start();
        if (!waitPrecisely([] { return !Form2->MediaPlayer1->Playing(); }, 6000))
            return -1;
        return double(clock.elapsed()) / 1000.0;
    }
};

TEST_F(SoundFaultsTest, ServerKilledBetweenBellsIsReportedOnceAndTheBellsComeBack)
{
    EXPECT_LT(Bell(8, 0, 0), HeldMs);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);

    server.Kill();
    EXPECT_LT(Bell(8, 45, 0), HeldMs); // nothing waits for the lost server
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando")); // the status still changes
    ASSERT_TRUE(Ended(2500));
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciNoSoundServer);
    EXPECT_LT(Bell(8, 50, 0), HeldMs);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
    ASSERT_TRUE(Ended(2500));
    QCoreApplication::processEvents();
    const QStringList once = {TApplication::BoxText(service->errorText(MciNoSoundServer))};
    EXPECT_EQ(program->errors, once);

    ASSERT_TRUE(server.Start());
    EXPECT_LT(Bell(9, 35, 0), HeldMs);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_EQ(program->errors, once);

    // A new run of failures is reported again.
    server.Kill();
    Bell(9, 40, 0);
    ASSERT_TRUE(Ended(2500));
    QCoreApplication::processEvents();
    EXPECT_EQ(program->errors.size(), 2);
}

// The server stopped (SIGSTOP): its socket still accepts, it never answers. The windows go on
// while a bell comes due and while the service gives the server up; the failure is reported
// once; once the server runs again the next bell is heard.
TEST_F(SoundFaultsTest, AHungServerNeverStallsTheWindowsAndTheNextBellAfterItIsHeard)
{
    EXPECT_LT(Bell(8, 0, 0), HeldMs);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);

    server.Pause();
    {
        StallProbe probe;
        ASSERT_TRUE(probe.watchesTheEventLoop());
        // The test waits in the event loop, which the probe leaves out: all it counts is the
        // program's.
        waitPrecisely([] { return false; }, 100);
        program->Second(8, 44, 59);
        QTimer::singleShot(20, [this] { program->Second(8, 45, 0); });
        // Past the bell, the service giving the server up, and the error box's notice.
        waitPrecisely([this] { return !program->errors.isEmpty(); }, 5000);
        waitPrecisely([] { return false; }, 200);
        EXPECT_LE(probe.longestHeldMs(), 20.0) << probe.describe();
    }
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando"));
    EXPECT_FALSE(Form2->MediaPlayer1->Playing());
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciNoSoundServer);
    const QStringList once = {TApplication::BoxText(service->errorText(MciNoSoundServer))};
    EXPECT_EQ(program->errors, once);

    server.Resume();
    QTest::qWait(200); // time for the server to catch up; nothing outside shows when
    EXPECT_LT(Bell(8, 50, 0), HeldMs);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_EQ(program->errors, once);
}

struct FileFault
{
    const char* name;
    std::function<bool(const QString& path)> apply;
    MciResult chosenAgain;     // what a new double-click on the file then gives
    double againSeconds = 0.0; // and how long its preview sounds, when it opens
    bool onStick = false;      // the file lies on a removable medium, and the medium is pulled
};

void PrintTo(const FileFault& c, std::ostream* os)
{
    *os << c.name;
}

bool Truncate(const QString& path, qint64 size)
{
    return QFile::resize(path, size);
}

const FileFault FileFaults[] = {
    {"Deleted", [](const QString& p) { return QFile::remove(p); }, MciFileNotFound},
    {"ReplacedByRename",
     [](const QString& p) {
         const QString other = p + QStringLiteral(".new.wav");
         return WriteRing(other, 0.2) && ::rename(QFile::encodeName(other).constData(),
                                                  QFile::encodeName(p).constData()) == 0;
     },
     MciOk, 0.2},
    {"RewrittenInPlace", [](const QString& p) { return WriteRing(p, 0.3); }, MciOk, 0.3},
    {"TruncatedToHalf", [](const QString& p) { return Truncate(p, 44 + 44100 * 2 * 3 / 10); },
     MciOk, 0.3},
    {"TruncatedToTheHeader", [](const QString& p) { return Truncate(p, 44); }, MciNotWave},
    {"Emptied", [](const QString& p) { return Truncate(p, 0); }, MciNotWave},
    // A plain unmount, as the desktop does before a stick is pulled: it fails while the program
    // holds the file open.
    {"StickPulled",
     [](const QString& p) {
         return ::umount2(QFile::encodeName(QFileInfo(p).absolutePath()).constData(), 0) == 0;
     },
     MciFileNotFound, 0.0, true},
};

class FileFaultTest : public SoundFaultsTest, public ::testing::WithParamInterface<FileFault>
{
protected:
    void SetUp() override
    {
        if (GetParam().onStick) {
            ASSERT_TRUE(temp.isValid());
            folder = QDir(temp.path()).filePath(QStringLiteral("stick"));
            ASSERT_TRUE(QDir().mkpath(folder));
            if (::mount("morvando-stick", QFile::encodeName(folder).constData(), "tmpfs",
                        MS_NOSUID | MS_NODEV, "size=4m") != 0)
                GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
        }
        SoundFaultsTest::SetUp();
    }
    void TearDown() override
    {
        SoundFaultsTest::TearDown();
        if (!folder.isEmpty()) // still mounted when the test failed before the pull
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
};

// The sound was taken into memory when it was chosen: whatever becomes of the file afterwards,
// every bell plays it whole and nothing is reported. A new double-click chooses again from what
// is there now.
TEST_P(FileFaultTest, TheBellsGoOnWithTheSoundAsChosen)
{
    const FileFault& c = GetParam();
    EXPECT_LT(Bell(8, 0, 0), HeldMs);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);

    ASSERT_TRUE(c.apply(ring)) << std::strerror(errno);
    for (const int minute : {45, 50}) {
        EXPECT_LT(Bell(8, minute, 0), HeldMs);
        const double heard = SoundSeconds();
        EXPECT_GE(heard, ToneSeconds * 0.9) << "8:" << minute;
        EXPECT_LE(heard, ToneSeconds + 0.4) << "8:" << minute; // -1 when it never ended
        EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk) << "8:" << minute;
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(program->errors.isEmpty()) << program->errors.join(u'\n').toStdString();
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));

    // The file list still shows the file as it was when chosen.
    Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    if (c.chosenAgain == MciOk) {
        EXPECT_TRUE(program->errors.isEmpty()) << program->errors.join(u'\n').toStdString();
        // A new device, whose first stream is made while the preview waits (0.1 s measured on a
        // busy PipeWire): still well short of the sound first chosen.
        const double heard = SoundSeconds();
        EXPECT_GE(heard, c.againSeconds * 0.8);
        EXPECT_LE(heard, c.againSeconds + 0.2);
        EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    } else {
        EXPECT_EQ(program->errors,
                  QStringList({TApplication::BoxText(service->errorText(c.chosenAgain))}));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(FileFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A file deleted and then chosen again: the open fails with a clear message, nothing else.
TEST_F(SoundFaultsTest, ADeletedFileChosenAgainIsReportedClearly)
{
    ASSERT_TRUE(QFile::remove(ring));
    Dispatch([] { Form4->FileListBox1DblClick(Form4->FileListBox1); });
    ASSERT_EQ(program->errors.size(), 1);
    EXPECT_EQ(program->errors.front(), TApplication::BoxText(service->errorText(MciFileNotFound)));
    EXPECT_LT(Bell(8, 0, 0), HeldMs); // no sound is open: reported, not hung
    EXPECT_EQ(program->errors.size(), 2);
}

} // namespace
