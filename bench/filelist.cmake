# The folder scan over a large tree: speed, and how long the window goes without a yield.
add_executable(bench_filelist ${CMAKE_CURRENT_LIST_DIR}/bench_filelist.cpp)
target_link_libraries(bench_filelist PRIVATE tabvance_options tabvance_filelist benchmark::benchmark)
