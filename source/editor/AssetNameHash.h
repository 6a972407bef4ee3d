#pragma once

/** The 32-bit hash under which an embedded asset set looks up its entries by name.

    h starts at 0 and takes, for each byte up to the terminating zero, h = 31 h + b,
    with b the byte read as a signed 8-bit value and the arithmetic wrapping modulo
    2^32; the result is read as a signed 32-bit number. The asset generator
    (cmake/GenerateAssetSet.cmake) computes the same hash for the switch of each
    set's lookup, and the generated code checks the two agree at compile time.

    Usable in constant expressions; any thread. The name must not be null.
*/
namespace ORV
{
constexpr int hashAssetName (const char* name) noexcept
{
    unsigned int h = 0;

    for (; *name != 0; ++name)
        h = 31u * h + static_cast<unsigned int> (static_cast<signed char> (*name));

    // Two's complement reading; a plain cast would be implementation-defined before C++20.
    return h < 0x80000000u ? static_cast<int> (h) : -static_cast<int> (~h) - 1;
}
} // namespace ORV
