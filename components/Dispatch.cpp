#include "Dispatch.h"

#include "BellLog.h"
#include "TApplication.h"

#include <QString>

#include <exception>

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // Without an application object (a tool or a test) there is no box: the log has it.
        if (Application)
            Application->ShowException(e);
        else
            BellLog::Failure(QString::fromUtf8(e.what()));
    }
}
