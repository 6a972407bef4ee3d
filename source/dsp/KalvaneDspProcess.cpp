#include "KalvaneDsp.h"

namespace ORV
{

// Interim pass-through so that the library links; the signal path follows.
void KalvaneDsp::process (int numSamples, const float* const* inputs, float* const* outputs)
{
    for (int c = 0; c < numMainOutputs; ++c)
        if (outputs[c] != inputs[mainInputChannel[c]])
            for (int i = 0; i < numSamples; ++i)
                outputs[c][i] = inputs[mainInputChannel[c]][i];
}

void KalvaneDsp::process (int numSamples, const double* const* inputs, double* const* outputs)
{
    for (int c = 0; c < numMainOutputs; ++c)
        if (outputs[c] != inputs[mainInputChannel[c]])
            for (int i = 0; i < numSamples; ++i)
                outputs[c][i] = inputs[mainInputChannel[c]][i];
}

double KalvaneDsp::computeCellGain (double)
{
    return restCellGain;
}

} // namespace ORV
