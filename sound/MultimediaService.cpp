// The multimedia service's texts, and what a service that cannot time a play does.
#include "MultimediaService.h"

// A service that cannot time a play ahead or tell when it was heard plays each sound when it is
// called.
void IMultimediaService::cue(MciDeviceId, MciHeardAt) {}

// The default cue() readies nothing, so there is never a cue to call back: false tells the caller
// that nothing was heard or will be.
bool IMultimediaService::withdrawCue(MciDeviceId)
{
    return false;
}

// Drops the callback without storing it, so under this default heard never runs and no caller may
// depend on it.
void IMultimediaService::tellHeard(MciDeviceId, MciPlayHeard) {}

// MciResult has a fixed 32-bit type, so a number outside the enumerators, such as 99, can arrive
// here; it falls to default and still yields a text, never an empty string.
QString IMultimediaService::errorText(MciResult code) const
{
    switch (code) {
    case MciOk:
        return QStringLiteral("The sound was handled without an error.");
    case MciFileNotFound:
        return QStringLiteral("The sound file was not found.");
    case MciCannotRead:
        return QStringLiteral("The sound file cannot be read: access to it is denied.");
    case MciUnsupportedType:
        return QStringLiteral("Cannot play this type of file: only WAV sound files can be used.");
    case MciNotWave:
        return QStringLiteral("The file is not a WAV sound file or it is damaged.");
    case MciBadEncoding:
        return QStringLiteral("This kind of WAV file cannot be played.");
    case MciNoSoundServer:
        return QStringLiteral(
            "The sound server of the desktop is not running, so the bell cannot sound.");
    case MciPlaybackFailed:
        return QStringLiteral("The sound server stopped or refused to play the sound.");
    case MciInvalidDevice:
        return QStringLiteral("The sound file is not open.");
    case MciOutOfMemory:
        return QStringLiteral("There is not enough memory to play the sound.");
    case MciOutputNotPlaying:
        return QStringLiteral("The sound output does not play: the bells cannot be heard.");
    // The limits are spelled out in the text, so a change to the ones that are enforced has to be
    // made here too.
    case MciTooLong:
        return QStringLiteral(
            "The sound is too long for a bell: at most 5 minutes, at up to 48 kHz stereo.");
    default:
        return QStringLiteral("Unknown error code");
    }
}

// Without a default label, a state added to OutputState has to be given its own case here and in
// OutputNote, or it passes as nothing wrong.
QString OutputWarning(OutputState state)
{
    switch (state) {
    case OutputState::SinkMuted:
        return QStringLiteral("The sound output is muted: the bells will not be heard.");
    case OutputState::SinkSilent:
        return QStringLiteral("The sound output's volume is at 0 %: the bells will not be heard.");
    case OutputState::StreamMuted:
        return QStringLiteral("Morvando's sound is muted in the desktop's volume settings: the "
                              "bells will not be heard.");
    case OutputState::StreamSilent:
        return QStringLiteral("Morvando's sound is at 0 % in the desktop's volume settings: the "
                              "bells will not be heard.");
    // Unknown is treated like Audible: without an answer from the server there is no ground for a
    // warning, and the empty string means "nothing to tell".
    case OutputState::Unknown:
    case OutputState::Audible:
        break;
    }
    return {};
}

QString OutputNote(const SoundOutput& output)
{
    // Keeps the sentence whole when the server gave no name: SinkSilent with sink "hall" gives
    // "(sink hall at 0 %)", with an empty sink "(the output at 0 %)".
    const QString sink = output.sink.isEmpty() ? QStringLiteral("the output")
                                               : QStringLiteral("sink ") + output.sink;
    switch (output.state) {
    case OutputState::SinkMuted:
        return QStringLiteral("into a muted output (%1 muted)").arg(sink);
    case OutputState::SinkSilent:
        // Only %1 is a place marker for arg(); the later % has no digit after it and stays as
        // text.
        return QStringLiteral("into a silent output (%1 at 0 %)").arg(sink);
    case OutputState::StreamMuted:
        return QStringLiteral("into a muted output (the bell's own stream muted)");
    case OutputState::StreamSilent:
        return QStringLiteral("into a silent output (the bell's own stream at 0 %)");
    case OutputState::Unknown:
    case OutputState::Audible:
        break;
    }
    return {};
}
