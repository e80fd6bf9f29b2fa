connector_benchmark(bench_toml SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/toml_bench.cpp" LIBS connector_toml)
