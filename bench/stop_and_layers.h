// Reports of `make bench` beside the speed table: how soon a stopped run
// returns, and the memory a context keeps per execution that makes a result
// layer.
#ifndef QFJS_BENCH_STOP_AND_LAYERS_H
#define QFJS_BENCH_STOP_AND_LAYERS_H

namespace qfjs_bench {

// Prints the time from QFJS_Terminate to the return of QFJS_FilterExecute
// while the script runs a loop, host calls, a promise job, a ResultPicture
// getter, System.Execute of a long sleep, and file calls.
void ReportStopTimes();

// Prints the resident memory a long-lived context gains per execution whose
// script recreates a 1000 x 1000 result layer.
void ReportResultLayerMemory();

}  // namespace qfjs_bench

#endif
