/*
 * Checks TMediaPlayer against a fake multimedia service that records the calls it receives and
 * returns whatever result a test sets. The tests compare that record with the player's own state,
 * so they cover both what the service is asked and what the player reports afterwards. A failed
 * Open and a Play without a device raise EMCIDeviceError, while a refused Close or Play only sets
 * Error.
 */
#include "TMediaPlayer.h"
#include "FakeMultimediaService.h"
#include "MCIDeviceError.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MediaPlayerTest : public ::testing::Test
{
protected:
    // Clears the record after opening, so a test sees only the calls that its own steps cause.
    void openPlayer()
    {
        player.FileName = QStringLiteral("/bells/ring.wav");
        player.Open();
        fake.calls.clear();
    }

    // The order of these members matters: they are destroyed in reverse, so the player goes first,
    // while the service it closes its device on and its owner still exist.
    QObject owner;
    FakeMultimediaService fake;
    TMediaPlayer player{&owner, &fake};
};

TEST_F(MediaPlayerTest, NothingIsOpenedAtConstruction)
{
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(MediaPlayerTest, RewindsOnlyWhenTheSoundHasReachedItsEnd)
{
    openPlayer();
    EXPECT_TRUE(player.IsOpen());

    player.Play();
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("status"), QStringLiteral("play")}));
    EXPECT_TRUE(player.Playing());

    // Still sounding half way: no rewind and no restart.
    fake.position = 400;
    fake.calls.clear();
    player.Play();
    // Play reaches the service again while the sound is running, but playsStarted stays at 1, so
    // the sound goes on undisturbed.
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("status"), QStringLiteral("play")}));
    EXPECT_EQ(fake.playsStarted, 1);

    fake.finish();
    EXPECT_FALSE(player.Playing());
    fake.calls.clear();
    player.Play();
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("status"), QStringLiteral("seek"),
                                       QStringLiteral("play")}));
    EXPECT_EQ(fake.playsStarted, 2);
    EXPECT_EQ(player.Error(), MciOk);

    // Without AutoRewind a finished sound is not sought back.
    fake.finish();
    player.AutoRewind = false;
    fake.calls.clear();
    player.Play();
    // With AutoRewind off the position is not needed, so even the status query is gone.
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("play")}));
}

TEST_F(MediaPlayerTest, FailedOpenRaisesTheServiceTextAndLeavesThePlayerClosed)
{
    fake.openResult = MciNotWave;
    player.FileName = QStringLiteral("/bells/broken.wav");
    try {
        player.Open();
        FAIL() << "Open did not raise";
    } catch (const EMCIDeviceError& error) {
        // The text comes from the fake, which shows that the player passes on the service's
        // wording.
        EXPECT_STREQ(error.what(), "fake text 4");
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Error(), MciNotWave);
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("open /bells/broken.wav")}));
}

// Here the player supplies the text itself and raises before the service is asked anything.
TEST_F(MediaPlayerTest, PlayWhenClosedRaisesNoDeviceOpen)
{
    try {
        player.Play();
        FAIL() << "Play did not raise";
    } catch (const EMCIDeviceError& error) {
        EXPECT_STREQ(error.what(), "No MCI device open");
    }
    EXPECT_TRUE(fake.calls.isEmpty());
}

// A refused Close keeps the device id, because the service still holds that device. The next Open
// must therefore close it before opening the other file, or two devices would stay open.
TEST_F(MediaPlayerTest, RefusedCloseKeepsThePlayerOpenAndTheNextOpenClosesFirst)
{
    openPlayer();
    const MciDeviceId first = player.DeviceID();
    fake.closeResult = MciInvalidDevice;
    EXPECT_NO_THROW(player.Close());
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceID(), first);
    EXPECT_EQ(player.Error(), MciInvalidDevice);

    fake.closeResult = MciOk;
    fake.calls.clear();
    player.FileName = QStringLiteral("/bells/other.wav");
    player.Open();
    EXPECT_EQ(fake.calls, QStringList({QStringLiteral("close %1").arg(first),
                                       QStringLiteral("open /bells/other.wav")}));
    EXPECT_NE(player.DeviceID(), first);
    EXPECT_EQ(fake.openDevices, std::set<MciDeviceId>{player.DeviceID()});

    player.Close();
    EXPECT_FALSE(player.IsOpen());
    fake.calls.clear();
    player.Close(); // closed: nothing reaches the service
    EXPECT_TRUE(fake.calls.isEmpty());
}

// Three refused plays in a row call OnPlayError once, though Error is set all the same. The later
// run, after a successful play and with another code, adds one more report for its two failures.
TEST_F(MediaPlayerTest, RefusedPlayIsReportedOncePerRunOfFailures)
{
    QStringList reported;
    player.OnPlayError = [&reported](const QString& text) { reported << text; };
    openPlayer();

    fake.playResult = MciNoSoundServer;
    EXPECT_NO_THROW(player.Play());
    player.Play();
    player.Play();
    EXPECT_EQ(reported, QStringList({QStringLiteral("fake text 6")}));
    EXPECT_EQ(player.Error(), MciNoSoundServer);
    EXPECT_FALSE(player.Playing());

    fake.playResult = MciOk;
    player.Play();
    EXPECT_EQ(player.Error(), MciOk);
    fake.finish();

    fake.playResult = MciPlaybackFailed;
    player.Play();
    player.Play();
    EXPECT_EQ(reported,
              QStringList({QStringLiteral("fake text 6"), QStringLiteral("fake text 7")}));
}

// The fake is declared outside both blocks so that it outlives the players and can be inspected,
// or can send its notice, after they are gone.
TEST(MediaPlayerLifetimeTest, DestructionClosesAndALateNoticeIsHarmless)
{
    FakeMultimediaService fake;
    {
        QObject owner;
        auto* player = new TMediaPlayer(&owner, &fake); // owned by the window, like the program's
        player->FileName = QStringLiteral("/bells/ring.wav");
        player->Open();
        player->Play();
        EXPECT_EQ(fake.openDevices.size(), 1u);
    }
    // Nothing called Close, so the empty set shows that destroying the owner destroyed the player
    // and its destructor closed the device.
    EXPECT_TRUE(fake.openDevices.empty());

    // A device that refused to close still holds the notice of a player that is gone.
    fake.closeResult = MciInvalidDevice;
    {
        TMediaPlayer player(nullptr, &fake);
        player.FileName = QStringLiteral("/bells/ring.wav");
        player.Open();
        player.Play();
    }
    // There is no expectation to check here; the test passes if the notice arrives without
    // reaching into the destroyed player.
    fake.finish();
}

} // namespace
