# The floor program of the export benchmark (bench/run-benchmarks.sh): unzip, parse, write.
add_executable(bench_floor ${CMAKE_CURRENT_SOURCE_DIR}/floor.cpp)
target_link_libraries(bench_floor PRIVATE tabvance_options pugixml::pugixml libzip::zip PkgConfig::XLSXWRITER)
set_target_properties(bench_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TABVANCE_RUNTIME_DIR}")
