# The writer against dd: bench/write_bench.sh runs it (include this file from bench/CMakeLists.txt).
add_executable(zaliv_write_bench write_bench.cpp)
target_link_libraries(zaliv_write_bench PRIVATE zaliv_device)
zaliv_warnings(zaliv_write_bench)
