# The fault benchmarks (bench/run-faults.sh): the longest wait between the window's event
# passes during an export, with or without the real workbook window (--window).
if(TABVANCE_GUI)
    add_executable(bench_event_gaps ${CMAKE_CURRENT_SOURCE_DIR}/event_gaps.cpp)
    target_link_libraries(bench_event_gaps PRIVATE tabvance_options tabvance_app_lib)
    set_target_properties(bench_event_gaps PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TABVANCE_RUNTIME_DIR}")
endif()
