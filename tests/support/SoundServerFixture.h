#pragma once

#include "PrivateSoundServer.h"
#include "ProgramFixture.h"
#include "WaveFixtures.h"

#include "PulseWaveService.h"
#include "TMediaPlayer.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <memory>

// The four windows on the real sound service and a sound server of the test's own, with a tone
// ("ring.wav", toneSeconds of 0.5 amplitude) chosen in the sound chooser. SetUp writes the tone
// (into folder, or a temporary one when that is empty) and starts the server; the test's own
// SetUp may then prepare the server before OpenProgram makes the windows and ChooseRing chooses
// the tone.
class SoundServerFixture : public ::testing::Test
{
protected:
    explicit SoundServerFixture(double toneSeconds) : m_toneSeconds(toneSeconds) {}

    void SetUp() override
    {
        if (!PrivateSoundServer::Available())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(temp.isValid());
        ring = QDir(folder.isEmpty() ? temp.path() : folder).filePath(QStringLiteral("ring.wav"));
        ASSERT_TRUE(wavefixtures::writeTone(ring, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {0.5},
                                            m_toneSeconds));
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        program.reset();
        service.reset();
    }
    // Whether SetUp got as far as the running server.
    bool Prepared() const { return !IsSkipped() && !HasFatalFailure(); }

    // The windows on the sound service of the server, the error box hooked.
    void OpenProgram()
    {
        service = std::make_unique<PulseWaveService>(server.Address());
        program = std::make_unique<ProgramFixture>(service.get(), true);
    }
    // The tone chosen as the operator does; returns once its preview has ended.
    void ChooseRing()
    {
        program->ChooseSound(ring);
        ASSERT_TRUE(QTest::qWaitFor([] { return !Form2->MediaPlayer1->Playing(); }, 5000));
    }

    QTemporaryDir temp;
    QString folder; // of the tone; the temporary folder when empty
    QString ring;
    PrivateSoundServer server;
    std::unique_ptr<PulseWaveService> service;
    std::unique_ptr<ProgramFixture> program;

private:
    double m_toneSeconds;
};
