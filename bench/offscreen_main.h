#pragma once
// The main function of the benchmarks that draw: Qt's offscreen platform (no
// display needed) and a QGuiApplication for the fonts, then Google
// Benchmark with the command line.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

inline int RunOffscreenBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
