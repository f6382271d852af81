# The document engine's package reader under libFuzzer. Build in its own folder:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTABVANCE_FUZZ=ON -DTABVANCE_SANITIZE=ON \
#       -DTABVANCE_GUI=OFF -DTABVANCE_TESTS=OFF && cmake --build build-fuzz --target fuzz_document
#   build-fuzz/fuzz/fuzz_document -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR
add_executable(fuzz_document ${CMAKE_CURRENT_LIST_DIR}/fuzz_document.cpp)
target_link_libraries(fuzz_document PRIVATE tabvance_options tabvance_document tabvance_zipbytes)
target_compile_options(fuzz_document PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_document PRIVATE -fsanitize=fuzzer)
# Coverage for the engine itself.
target_compile_options(tabvance_document PRIVATE -fsanitize=fuzzer-no-link)
