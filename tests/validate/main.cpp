// kalvane_validate PLUGIN [--strictness N] [--seed S] [--known-failure CASE ...] [--case CASE ...]
//
// The host-level validator as a program of its own (the same cases as
// `vsthost validate`), for CTest on Linux and, cross-built, under Wine.

#include "ValidateMain.h"

#include <cstdio>

int main (int argc, char** argv)
{
    const auto status = validate::runValidateCommand (argc - 1, argv + 1);

    if (status == 2)
        std::fputs ("usage: kalvane_validate PLUGIN [--strictness 1..10] [--seed S] [--known-failure CASE ...] [--case CASE ...]\n", stderr);

    return status;
}
