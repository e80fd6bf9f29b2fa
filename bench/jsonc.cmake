connector_benchmark(bench_jsonc SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/jsonc_bench.cpp" LIBS connector_jsonc)
