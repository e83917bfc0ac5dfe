// The media player's error, raised with the multimedia service's text.
#pragma once

#include <stdexcept>

// The media player's error: a failed open (the service's text) or "No MCI device open".
class EMCIDeviceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
