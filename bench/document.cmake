# Reading speed of the document engine on generated documents.
add_executable(bench_document ${CMAKE_CURRENT_LIST_DIR}/bench_document.cpp)
target_link_libraries(bench_document PRIVATE tabvance_options tabvance_document tabvance_zipbytes benchmark::benchmark)
