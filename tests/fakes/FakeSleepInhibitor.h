#pragma once

#include "SleepInhibitor.h"

#include <QString>
#include <QStringList>

// Notes what the program asks of the desktop; a test answers through `answer`.
class FakeSleepInhibitor : public ISleepInhibitor
{
public:
    void Inhibit(const QString& reason, KeeperChanged onKeeper) override
    {
        calls << QStringLiteral("Inhibit ") + reason;
        answer = std::move(onKeeper);
    }
    void Release() override
    {
        calls << QStringLiteral("Release");
        answer = nullptr;
    }

    QStringList calls;
    KeeperChanged answer;
};
