#pragma once

#include "FormatSettings.h"

#include <QString>
#include <QTime>

// Parses a time of day as the locale allows; raises EConvertError "'%s' is not a valid time".
QTime StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
