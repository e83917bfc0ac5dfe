#pragma once

#include <stdexcept>

// A text that does not name a time of day ("'%s' is not a valid time").
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A changed time field left with an empty required position.
class EDBEditError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
