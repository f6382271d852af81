# The workbook window at scale: what opening a workbook of thousands of sheets and switching
# between them costs (bench_sheet_switching, run by hand; see docs/benchmarks.md).
if(TABVANCE_GUI)
    # QTest drives the window's keys; it is found here too when the tests are not built.
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    add_executable(bench_sheet_switching ${CMAKE_CURRENT_SOURCE_DIR}/sheet_switching.cpp)
    target_link_libraries(bench_sheet_switching PRIVATE tabvance_app_lib Qt6::Test)
    set_target_properties(bench_sheet_switching PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TABVANCE_RUNTIME_DIR}")
endif()
