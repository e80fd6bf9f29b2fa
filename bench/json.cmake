connector_benchmark(bench_json SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cpp" LIBS connector_json)
