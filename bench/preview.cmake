connector_benchmark(bench_preview SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/preview_bench.cpp" LIBS connector_lib)
target_compile_definitions(bench_preview PRIVATE CONNECTOR_SHARED_TESTDATA="${CONNECTOR_SHARED_TESTDATA}")
