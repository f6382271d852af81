# Workbook engine: text import, paste and .xlsx writing speed, memory of a full-size sheet.
add_executable(bench_workbook ${CMAKE_CURRENT_SOURCE_DIR}/bench_workbook.cpp)
target_link_libraries(bench_workbook PRIVATE tabvance_options tabvance_workbook benchmark::benchmark)
