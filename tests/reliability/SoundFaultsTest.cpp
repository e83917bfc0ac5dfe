// The sound server lost between bells and the chosen WAV file changed on disk, through the
// real windows and the real sound service on a private server.
#include "PrivateSoundServer.h"
#include "ProgramFixture.h"
#include "WaveFixtures.h"

#include "PulseWaveService.h"
#include "TBitBtn.h"
#include "TLabel.h"
#include "TMediaPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include <functional>

using namespace wavefixtures;

namespace {

constexpr double ToneSeconds = 0.6;

bool WriteRing(const QString& path, double seconds = ToneSeconds)
{
    return writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5}, seconds);
}

class SoundFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateSoundServer::Available())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(temp.isValid());
        ring = QDir(temp.path()).filePath(QStringLiteral("ring.wav"));
        ASSERT_TRUE(WriteRing(ring));
        ASSERT_TRUE(server.Start());
        service = std::make_unique<PulseWaveService>(server.Address());
        program = std::make_unique<ProgramFixture>(service.get(), true);
        program->ChooseSound(ring);
        ASSERT_TRUE(processUntil([] { return !Form2->MediaPlayer1->Playing(); }, 5000));
        program->Second(7, 59, 59);
        program->Start();
    }
    void TearDown() override
    {
        program.reset();
        service.reset();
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

    // How long the sound of the bell just rung went on, in seconds (-1: it did not end).
    double SoundSeconds()
    {
        QElapsedTimer clock;
        clock.start();
        if (!processUntil([] { return !Form2->MediaPlayer1->Playing(); }, 6000))
            return -1;
        return double(clock.elapsed()) / 1000.0;
    }

    QTemporaryDir temp;
    QString ring;
    PrivateSoundServer server;
    std::unique_ptr<PulseWaveService> service;
    std::unique_ptr<ProgramFixture> program;
};

TEST_F(SoundFaultsTest, ServerKilledBetweenBellsIsReportedOnceAndTheBellsComeBack)
{
    EXPECT_LT(Bell(8, 0, 0), 2000);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);

    server.Kill();
    EXPECT_LT(Bell(8, 45, 0), 2500); // nothing hangs on the lost server
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciNoSoundServer);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Morvando")); // the status still changes
    EXPECT_LT(Bell(8, 50, 0), 2500);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
    const QStringList once = {TApplication::BoxText(service->errorText(MciNoSoundServer))};
    EXPECT_EQ(program->errors, once);

    ASSERT_TRUE(server.Start());
    EXPECT_LT(Bell(9, 35, 0), 2000);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);
    EXPECT_EQ(program->errors, once);

    // A new run of failures is reported again.
    server.Kill();
    Bell(9, 40, 0);
    EXPECT_EQ(program->errors.size(), 2);
}

struct FileFault
{
    const char* name;
    std::function<bool(const QString& path)> apply;
    double minSeconds; // the next bell sounds at least this long
    double maxSeconds;
    bool reportsDamaged = false; // nothing left to play: the box says the file is damaged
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
    // The player keeps the file open: a deleted or replaced file plays as it was chosen.
    {"Deleted", [](const QString& p) { return QFile::remove(p); }, ToneSeconds * 0.8, 3.0},
    {"ReplacedByRename",
     [](const QString& p) {
         const QString other = p + QStringLiteral(".new.wav");
         return WriteRing(other, 0.2) && ::rename(QFile::encodeName(other).constData(),
                                                  QFile::encodeName(p).constData()) == 0;
     },
     ToneSeconds * 0.8, 3.0},
    // Rewritten in place with a shorter sound: what the file now holds is played.
    {"RewrittenInPlace", [](const QString& p) { return WriteRing(p, 0.3); }, 0.2, 3.0},
    {"TruncatedToHalf", [](const QString& p) { return Truncate(p, 44 + 44100 * 2 * 3 / 10); }, 0.2,
     3.0},
    {"TruncatedToTheHeader", [](const QString& p) { return Truncate(p, 44); }, -1.0, 3.0, true},
    {"Emptied", [](const QString& p) { return Truncate(p, 0); }, -1.0, 3.0, true},
};

class FileFaultTest : public SoundFaultsTest, public ::testing::WithParamInterface<FileFault>
{
};

TEST_P(FileFaultTest, TheNextBellPlaysWhatIsThereAndTheProgramGoesOn)
{
    const FileFault& c = GetParam();
    EXPECT_LT(Bell(8, 0, 0), 2000);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);

    ASSERT_TRUE(c.apply(ring));
    EXPECT_LT(Bell(8, 45, 0), 2000);
    const double heard = SoundSeconds();
    EXPECT_GE(heard, c.minSeconds);
    EXPECT_LE(heard, c.maxSeconds); // -1 when it never ended
    // Either it played or the box says why, once; the program goes on to the next bell.
    EXPECT_TRUE(Form2->MediaPlayer1->Error() == MciOk || !program->errors.isEmpty());
    EXPECT_LT(Bell(8, 50, 0), 2000);
    EXPECT_EQ(Form2->Label2->Caption(), QStringLiteral("Dars"));
    if (c.reportsDamaged) {
        ASSERT_EQ(program->errors.size(), 1);
        EXPECT_EQ(program->errors.front(), TApplication::BoxText(service->errorText(MciNotWave)));
        program->errors.clear();
    } else {
        EXPECT_GE(SoundSeconds(), 0.0);
    }

    // The file is put back in place: the next bell sounds in full again.
    ASSERT_TRUE(WriteRing(ring));
    EXPECT_LT(Bell(9, 35, 0), 2000);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);

    // Choosing the file again opens what is there now.
    program->ChooseSound(ring);
    EXPECT_EQ(Form2->MediaPlayer1->Error(), MciOk);
    EXPECT_GT(SoundSeconds(), ToneSeconds * 0.8);
    EXPECT_TRUE(program->errors.isEmpty()) << program->errors.join(u'\n').toStdString();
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
    EXPECT_LT(Bell(8, 0, 0), 2000); // no sound is open: reported, not hung
    EXPECT_EQ(program->errors.size(), 2);
}

} // namespace
