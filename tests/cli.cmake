# zaliv-cli's habits as a command-line tool, through the real executable.
zaliv_add_test(cli_tests
  SOURCES cli_test.cpp
  LIBS Qt6::Core)
add_dependencies(cli_tests zaliv-cli)
target_compile_definitions(cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
