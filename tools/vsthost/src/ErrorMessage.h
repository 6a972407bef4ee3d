#pragma once

#include <string>
#include <utility>

namespace vsthost
{

/** Hands `text` to a caller that asked for the reason of a failure: the
    library's calls take an optional `std::string* errorMessage`. */
inline void setError (std::string* errorMessage, std::string text)
{
    if (errorMessage != nullptr)
        *errorMessage = std::move (text);
}

} // namespace vsthost
