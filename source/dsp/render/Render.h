#pragma once

/*  The per-sample path of KalvaneDsp: process(), computeCellGain() and the
    VU step, in the files of this folder:

    - InstructionSet.h: what the compilation may use (SSE2, AVX2 with FMA);
    - Tables.h: the curve tables and the entry points shared by both compilations;
    - Math.h: constants and the small helpers (curve lookups, the exponential,
      the input screen, the transformer step);
    - CellStep.h: the side chain and the cell network, one oversampled step;
    - Fir.h: the interpolator and decimator kernels;
    - BlockRenderer.h: the block loop that pipelines them.

    Included by KalvaneDspProcess.cpp (baseline instruction set) and by
    KalvaneDspProcessAvx2.cpp (the same code compiled for AVX2 with FMA,
    picked at run time). Everything here except the curve tables and the
    entry points has internal linkage, so that the two compilations never
    share a function; the helpers it shares with the rest of the model
    (firstOrder(), secondOrder(), flushSubnormal(), VuFilter::step()) are
    defined before the AVX2 compilation selects its instruction set, so any
    out-of-line copy of them is baseline code in both. Each lane of the vector code performs the same
    operations in the same order as the plain code; the AVX2 compilation also
    fuses multiply-adds, so the two agree within rounding.
*/

#include "render/InstructionSet.h"
#include "render/Tables.h"
#include "render/Math.h"
#include "render/CellStep.h"
#include "render/Fir.h"
#include "render/BlockRenderer.h"
