// Checks the embedded asset sets as a Windows build compiled them, without
// JUCE: every entry is found by its name and by a name with the same hash, and
// its bytes are exactly those of the file it was made from.
//
//     kalvane_assetcheck --shared <folder>... --product <folder>...
//
// The folders hold each set's files (for the maker's set, resources/shared and
// the build's copied fonts). Prints one line per failure and then
// "N passed, N failed"; exits non-zero on failure.

#include "BinaryData.h"
#include "SharedBinaryData.h"
#include "Tally.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct AssetSet
{
    const char* name;
    const char* (*getNamedResource) (const char*, int&);
    const char* const* namedResourceList;
    const char* const* resourceFileNames;
    int namedResourceListSize;
    std::vector<std::string> folders;
};

Tally tally;

bool readFile (const std::vector<std::string>& folders, const std::string& fileName, std::string& bytes)
{
    for (const auto& folder : folders)
    {
        std::ifstream in (folder + "/" + fileName, std::ios::binary);

        if (in)
        {
            bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
            return true;
        }
    }

    return false;
}

// Raising one byte by 1 and lowering the next by 31 keeps h = 31 h + b.
std::string collidingName (std::string name)
{
    for (auto i = name.size() - 1; i > 0; --i)
    {
        if (name[i - 1] < '~' && name[i] - 31 >= ' ')
        {
            name[i - 1] = static_cast<char> (name[i - 1] + 1);
            name[i] = static_cast<char> (name[i] - 31);
            break;
        }
    }

    return name;
}

void check (const AssetSet& set)
{
    tally.expect (!set.folders.empty(), std::string (set.name) + ": no folders given");

    for (int i = 0; i < set.namedResourceListSize; ++i)
    {
        const std::string entry = set.namedResourceList[i];
        const std::string what = std::string (set.name) + "::" + entry;

        int size = -1;
        const auto* data = set.getNamedResource (entry.c_str(), size);

        std::string file;
        tally.expect (readFile (set.folders, set.resourceFileNames[i], file), what + ": " + set.resourceFileNames[i] + " not found");
        tally.expect (data != nullptr && size == static_cast<int> (file.size())
                          && std::memcmp (data, file.data(), file.size()) == 0,
                      what + ": bytes differ from " + set.resourceFileNames[i]);

        int otherSize = -1;
        const auto other = collidingName (entry);
        tally.expect (other != entry && set.getNamedResource (other.c_str(), otherSize) == data && otherSize == size,
                      what + ": not found by " + other);
    }

    int size = -1;
    tally.expect (set.getNamedResource (nullptr, size) == nullptr && size == 0, std::string (set.name) + ": null name");
    size = -1;
    tally.expect (set.getNamedResource ("", size) == nullptr && size == 0, std::string (set.name) + ": empty name");
}
} // namespace

int main (int argc, char** argv)
{
    AssetSet shared{"SharedBinaryData", SharedBinaryData::getNamedResource, SharedBinaryData::namedResourceList, SharedBinaryData::resourceFileNames, SharedBinaryData::namedResourceListSize, {}};
    AssetSet product{"BinaryData", BinaryData::getNamedResource, BinaryData::namedResourceList, BinaryData::resourceFileNames, BinaryData::namedResourceListSize, {}};

    AssetSet* current = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--shared")
            current = &shared;
        else if (arg == "--product")
            current = &product;
        else if (current != nullptr)
            current->folders.push_back (arg);
        else
        {
            std::fprintf (stderr, "usage: kalvane_assetcheck --shared <folder>... --product <folder>...\n");
            return 2;
        }
    }

    check (shared);
    check (product);

    int size = -1;
    tally.expect (BinaryData::getNamedResource ("banner_png", size) == nullptr && size == 0, "BinaryData finds banner_png");

    return tally.report();
}
