#pragma once

#include <iostream>
#include <string>

/** The check programs' count of passed and failed checks. Each failure is
    printed as it happens, and report() ends the run with "N passed, M failed". */
class Tally
{
public:
    void pass() noexcept { ++numPassed; }

    void fail (const std::string& what)
    {
        ++numFailed;
        std::cout << "FAILED: " << what << std::endl;
    }

    /** Counts the check; prints `what` when `condition` is false. Returns `condition`. */
    bool expect (bool condition, const std::string& what)
    {
        if (condition)
            pass();
        else
            fail (what);

        return condition;
    }

    int getNumPassed() const noexcept { return numPassed; }
    int getNumFailed() const noexcept { return numFailed; }

    /** Prints "N passed, M failed" and returns the process exit status: 0 when nothing failed. */
    int report() const
    {
        std::cout << numPassed << " passed, " << numFailed << " failed" << std::endl;
        return numFailed == 0 ? 0 : 1;
    }

private:
    int numPassed = 0, numFailed = 0;
};
