# Hostile input and faults: the regressions the fuzz targets found, and the fault paths of building
# and writing an image.
zaliv_add_test(fuzz_regression_tests
  SOURCES fuzz_regressions_test.cpp
  LIBS zaliv_device)

# The fault paths of "Записать": the image builder and the writer together over file-backed cards.
zaliv_add_test(fault_path_tests
  SOURCES support/gui_test_main.cpp faults_test.cpp
  LIBS zaliv_image zaliv_device)

# The same through the window: device changes during the build, a link where the temporary image goes.
zaliv_add_window_test(fault_window_tests
  SOURCES faults_window_test.cpp)

# Pipes, sockets and devices where zaliv-cli reads a file: refused at once by every reader.
zaliv_add_test(input_file_cli_tests
  SOURCES input_files_cli_test.cpp
  LIBS Qt6::Core)
target_compile_definitions(input_file_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(input_file_cli_tests zaliv-cli)

# The same in the window: adding, lists, zaliv.inf, "Сохранить образ".
zaliv_add_window_test(input_file_window_tests SOURCES input_files_window_test.cpp)

# zaliv-cli build and write stopped by INT, TERM and HUP.
zaliv_add_test(signal_cli_tests
  SOURCES signals_cli_test.cpp
  LIBS Qt6::Core)
target_compile_definitions(signal_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(signal_cli_tests zaliv-cli)
