#pragma once

#include "FakeMultimediaService.h"

#include <QString>
#include <QStringList>

#include <functional>

// The scripted service that also notes, at every play, what the main window's clock showed;
// each sound ends by itself before the next play, as a short bell does.
class RecordingService : public FakeMultimediaService
{
public:
    std::function<QString()> clockText;
    QStringList playedAt;

    MciResult play(MciDeviceId id, MciPlayEnd onEnd) override
    {
        if (sounding)
            finish();
        playedAt << (clockText ? clockText() : QString());
        return FakeMultimediaService::play(id, std::move(onEnd));
    }
};
