#include "Dispatch.h"

#include "BellLog.h"
#include "ControlHost.h"

#include <QString>

#include <exception>

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // Without a host (a tool or a test) there is no box: the log has it.
        const QString message = QString::fromUtf8(e.what());
        if (ControlHost* host = ControlHost::Current())
            host->ShowErrorMessage(message);
        else
            BellLog::Failure(message);
    }
}
