connector_benchmark(patch_json SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/patch_json.cpp" LIBS connector_patch)
