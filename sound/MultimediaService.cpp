#include "MultimediaService.h"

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
    case MciTooLong:
        return QStringLiteral(
            "The sound is too long for a bell: at most 5 minutes, at up to 48 kHz stereo.");
    default:
        return QStringLiteral("Unknown error code");
    }
}
